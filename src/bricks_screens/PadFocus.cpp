/*
 * Moves a focus index through a panel's list of buttons on pad or keyboard presses and fires the
 * focused button's onClick. Each panel takes a number from a shared counter when it is enabled,
 * and Update compares those numbers so that only the panel shown last responds. Presses go from
 * Update to Move or Activate, and Place puts the highlight over the focused button.
 */
#include "bricks_screens/PadFocus.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

using engine::Key;
using engine::PadButton;

namespace {
unsigned long long showCount = 0;
}

void PadFocus::OnEnable() {
    shownAt = ++showCount;
    shownFrame = engine().Time().FrameCount();
    focused = 0;
    visible = false;
    leaving = false;
    if (auto* panel = gameObject().GetComponent<engine::Panel>()) panel->touchable = true;
    if (highlight) highlight->SetActive(false);
}

void PadFocus::SetLeaving(bool on) {
    // Coming back counts as a new showing: OnEnable takes a fresh number, returns the focus to the
    // first button and hides the highlight.
    if (leaving && !on) OnEnable();
    leaving = on;
    if (auto* panel = gameObject().GetComponent<engine::Panel>()) panel->touchable = !on;
}

bool PadFocus::OnTop() const {
    for (const PadFocus* other : engine().FindObjectsOfType<PadFocus>())
        if (other != this && other->IsActive() && !other->leaving && other->shownAt > shownAt)
            return false;
    return true;
}

void PadFocus::Update() {
    // The press that opened the panel must not also work it.
    if (buttons.empty() || leaving || engine().Time().FrameCount() == shownFrame || !OnTop())
        return;
    const engine::Input& in = engine().GetInput();
    const bool prev = in.GetPadDown(PadButton::Up) || in.GetPadDown(PadButton::Left) || in.GetKeyDown(Key::Up) ||
                      in.GetKeyDown(Key::Left);
    const bool next = in.GetPadDown(PadButton::Down) || in.GetPadDown(PadButton::Right) || in.GetKeyDown(Key::Down) ||
                      in.GetKeyDown(Key::Right);
    if (prev || next) {
        // The first touch of the pad only shows where the focus is.
        if (visible) Move(next ? 1 : -1);
        visible = true;
        Place();
    }
    if (in.GetPadDown(PadButton::A) || in.GetKeyDown(Key::Enter)) {
        Activate(focused);
    } else if (in.GetPadDown(PadButton::Start) && startButton >= 0) {
        Activate(startButton);
    }
}

void PadFocus::Move(int by) {
    const int n = static_cast<int>(buttons.size());
    for (int tries = 0; tries < n; ++tries) {
        // The second remainder keeps the index from going negative: with 5 buttons, stepping back
        // from 0 gives -1, then 4. If no button can be pressed, the loop ends after n steps with
        // the focus where it began.
        focused = ((focused + by) % n + n) % n;
        const engine::Button* b = buttons[static_cast<std::size_t>(focused)];
        if (b && b->interactable && b->IsActive()) break;
    }
    Place();
}

void PadFocus::Activate(int index) {
    if (index < 0 || index >= static_cast<int>(buttons.size())) return;
    engine::Button* b = buttons[static_cast<std::size_t>(index)];
    if (b && b->interactable && b->IsActive() && b->onClick) b->onClick();
}

void PadFocus::Place() {
    if (!highlight || buttons.empty()) return;
    // focused is public and the list can change size, so the index is held to the list before it
    // is used.
    const engine::Button* b = buttons[static_cast<std::size_t>(std::clamp(focused, 0, int(buttons.size()) - 1))];
    if (!b) return;
    highlight->SetActive(visible);
    highlight->SetPosition(b->gameObject().Position());
    if (auto* s = highlight->GetComponent<engine::Sprite>()) s->size = b->size + engine::Vec2{18, 18};
}
