// Routes touches to the UI: a press on the topmost touchable area, a click when the release is on
// the same button, a tap that focuses a text field. A press that travels turns into a drag of the
// scroll view under it (the button under it then does not click), and the wheel scrolls the view
// under the mouse. Marks the press as over the UI so game code can ignore it.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Input.h"
#include "platform/render/RenderList.h"

namespace engine {

class Engine;
class Renderable;
class ScrollView;

class UiEvents {
public:
    // Installs itself as the engine's pointer dispatcher.
    explicit UiEvents(Engine& engine);
    void Dispatch(const PointerEvent& e);

private:
    const DrawItem* HitAt(Vec2 screen);
    void Press(const PointerEvent& e);
    void Move(const PointerEvent& e);
    void Release(const PointerEvent& e);
    void Wheel(const PointerEvent& e);
    ScrollView* Scroller() const;

    Engine& engine;
    RenderList list;  // kept, so each event reuses its storage
    ComponentId pressed = 0;       // the button held down
    ComponentId pressedField = 0;  // the text field held down
    ComponentId scroller = 0;      // the scroll view the press may turn into a drag of
    bool scrolling = false;
    Vec2 pressAt;
};

}  // namespace engine
