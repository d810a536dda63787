// Root of a user interface: children are laid out in reference pixels (720 x 1280, origin at the
// screen centre, y up) and drawn above the world, in hierarchy order.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

class Canvas : public Component {
public:
    int sortOrder = 0;           // canvases with a higher order draw on top
    float matchWidthOrHeight = 1;  // 0 scales by width, 1 by height

    // Local position of a point given in reference pixels from the top-left corner.
    static Vec3 FromTopLeft(float x, float y) { return {x - 360.0f, 640.0f - y, 0}; }
    // Match for a screen: by width (0) when it is relatively narrower than the reference, else by height.
    static float GetMatch(float width, float height, Vec2 reference = {720, 1280}) {
        return width / reference.x < height / reference.y ? 0.0f : 1.0f;
    }

protected:
    void Awake() override;
};

}  // namespace engine
