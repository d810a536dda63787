// A vertical scroll view: a touch area that moves one child, its content, up and down under a
// finger, a fling or the mouse wheel, and clips everything below it to its rectangle.
//
// The content's origin sits on the view's top edge at offset 0 and rises with the offset: lay the
// content's children out downwards from y = 0. The view sets only the content's local y, on each
// update and at once on ScrollTo: call ScrollTo(0) after setting `content` so that the first frame
// already shows it in place.
#pragma once

#include <array>

#include "platform/engine/GameObject.h"
#include "platform/render/Renderable.h"

namespace engine {

class ScrollView : public Renderable {
public:
    Kind DrawKind() const override { return Kind::ScrollArea; }
    Vec2 size{600, 800};            // the viewport, local units, centred per pivot like Panel
    GameObject* content = nullptr;  // a child whose local y the view moves
    float contentHeight = 0;        // local units; scrolling stops at its ends
    float Offset() const { return offset; }  // 0 at the top, up to MaxOffset()
    float MaxOffset() const;                 // max(0, contentHeight - size.y)
    // Jumps to `offset` (clamped), stopping any fling, and places the content at once.
    void ScrollTo(float offset);
    Vec2 LocalSize() const override { return size; }
    // A finger drags it, or it still glides after a fling or a wheel turn.
    bool Moving() const { return dragging || gliding; }

    // --- What the touch router calls; points in reference pixels, origin top-left ---
    bool CanScroll() const { return MaxOffset() > 0; }
    void DragStart(Vec2 screen);
    void DragMove(Vec2 screen);
    void DragEnd(Vec2 screen);
    void Wheel(float notches);  // positive away from the player: towards the top

    // Reference pixels a press must travel before it becomes a scroll.
    static constexpr float DRAG_SLOP = 12;

protected:
    void Update() override;
    void OnDisable() override;

private:
    float LocalY(Vec2 screen) const;  // the point's height in the view's local units
    void Glide(float to, float seconds);
    void Place();
    GameObject* Content();

    float offset = 0;
    bool dragging = false;
    float lastY = 0;
    struct Sample {
        double time;
        float y;
    };
    std::array<Sample, 8> samples{};  // the finger's recent heights, for the fling's speed
    std::size_t sampleCount = 0;
    void AddSample(float y);
    float ReleaseSpeed() const;  // local units per second

    bool gliding = false;
    float glideFrom = 0, glideTo = 0, glideTime = 0, glideDuration = 0;
    ObjectId contentId = 0;
    const GameObject* contentSeen = nullptr;
};

}  // namespace engine
