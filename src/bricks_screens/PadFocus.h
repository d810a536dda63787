// Lets a game controller (d-pad and A) or the arrow keys and Enter work a panel's buttons: a
// highlight marks the focused button. Only the most recently shown panel listens.
#pragma once

#include <vector>

#include "platform/engine/Component.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

class PadFocus : public engine::Component {
public:
    std::vector<engine::Button*> buttons;  // in focus order
    engine::GameObject* highlight = nullptr;
    int startButton = -1;  // the button the pad's Start presses, or none
    int focused = 0;

    void Move(int by);
    void Activate(int index);
    // A closing panel hears nothing, lets touches through and leaves the top to the one under it;
    // back, it is on top again.
    void SetLeaving(bool on);

  protected:
    void OnEnable() override;
    void Update() override;

private:
    bool OnTop() const;
    void Place();
    unsigned long long shownAt = 0;  // order of showing, so the top panel is known
    unsigned long long shownFrame = 0;
    bool visible = false;
    bool leaving = false;
};
