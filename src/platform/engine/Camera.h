// The orthographic world camera: frames a 7.2 x 12.8 unit area centred on the origin onto the
// 720 x 1280 reference screen (origin top-left, y down).
#pragma once

#include "platform/engine/Math.h"

namespace engine {

constexpr float REFERENCE_WIDTH = 720.0f;
constexpr float REFERENCE_HEIGHT = 1280.0f;

class Camera {
public:
    float OrthographicSize() const { return halfHeight; }  // half the visible height, world units
    Vec2 Center() const { return center; }
    float PixelsPerUnit() const { return REFERENCE_HEIGHT / (2 * halfHeight); }

    Vec2 WorldToScreen(Vec3 world) const;   // reference pixels
    Vec3 ScreenToWorld(Vec2 screen) const;  // z = 0

private:
    float halfHeight = 6.4f;
    Vec2 center{0, 0};
};

}  // namespace engine
