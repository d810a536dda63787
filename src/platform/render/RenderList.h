// The frame's drawing in order: what to draw, where on the reference screen, and which touchable
// area lies on top at a point. Built from the scene each frame; knows nothing of SDL.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

class Engine;
class GameObject;
class Renderable;
class SpriteSheet;
class Camera;
struct SpriteFrame;
struct Image;

struct DrawItem {
    const Renderable* source = nullptr;
    const SpriteFrame* frame = nullptr;  // sprites only
    const Image* image = nullptr;        // pictures only
    Affine toScreen;                     // local units -> reference pixels (y down)
    Rect local;                          // the drawn area in local units
    bool drawable = false;               // false for touch areas (buttons, panels)
    bool touchable = false;
    // Below a scroll view: drawn and touched only inside `clip` (reference pixels, y down), the
    // intersection of every scroll view above it.
    bool clipped = false;
    Rect clip;
};

class RenderList {
public:
    void Build(const Engine& engine, const SpriteSheet* sheet);
    const std::vector<DrawItem>& Items() const { return items; }
    // The topmost touchable item containing `screen` (reference pixels), or null.
    const DrawItem* HitTest(Vec2 screen) const;

    static Affine WorldToScreen(const Camera& camera);
    // Bounding box in reference pixels of a local rectangle under a map.
    static Rect ScreenRect(const Affine& toScreen, Rect local);
    // The overlap of two rectangles; empty (zero size) when they do not meet.
    static Rect Intersect(Rect a, Rect b);

    struct Keyed {
        int layer, order;
        float depth;
        std::size_t seq;
        DrawItem item;
    };

private:
    std::vector<DrawItem> items;
    std::vector<Keyed> keyed;  // kept between builds so a frame allocates nothing new
};

}  // namespace engine
