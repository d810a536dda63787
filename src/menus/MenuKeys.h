// The keyboard on the menus: arrows and Tab move a focus ring over the buttons of the topmost
// layer, Enter or Space presses the focused one, Escape goes back. While a message dialog is open,
// Enter answers OK and Escape Cancel.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

class MenuKeys : public engine::Component {
  public:
    // The buttons that can take the focus now, in reading order; none on a screen without focus.
    std::function<std::vector<engine::Button*>()> buttons;
    std::function<void()> back;  // Escape with no dialog open
    engine::GameObject* ring =
        nullptr;  // drawn around the focused button, hidden until a key moves it
    engine::Button* Focused() const;

  protected:
    void Update() override;

  private:
    void MoveFocus(engine::Vec2 direction, const std::vector<engine::Button*>& list);
    void Show(engine::Button* button);
    engine::ComponentId focused = 0;
};

// F11 (or Alt+Enter) toggles full screen on every screen.
class FullScreenKey : public engine::Component {
  protected:
    void Update() override;
};
