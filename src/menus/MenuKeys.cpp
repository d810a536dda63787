/*
 * Turns key presses into focus moves and clicks, and settles who gets the keyboard: an open
 * message dialog first, then the sign-in panel, then Escape, then the current button list. The
 * focus is kept as a component id rather than a pointer and resolved again on each use, so an id
 * that no longer leads to an active button counts as no focus. Tab and the arrows choose a button;
 * Show records it and puts the ring on it.
 */
#include "menus/MenuKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "menus/DisplayMode.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"
#include "platform/services/SignInPanel.h"

using engine::Key;

engine::Button* MenuKeys::Focused() const {
    auto* b = dynamic_cast<engine::Button*>(engine().ResolveComponent(focused));
    return b && b->IsActive() ? b : nullptr;
}

void MenuKeys::Update() {
    const engine::Input& in = engine().GetInput();
    if (engine::MessageDialog* dialog = engine().GetServices().dialog;
        dialog && dialog->Current()) {
        if (in.GetKeyDown(Key::Enter))
            dialog->AnswerOk();
        else if (in.GetKeyDown(Key::Escape))
            dialog->AnswerCancel();
        return;
    }
    // The sign-in panel takes the keyboard for its own field and buttons.
    if (engine::SignInPanelOpen(engine())) return;
    if (in.GetKeyDown(Key::Escape)) {
        if (back) back();
        return;
    }
    const std::vector<engine::Button*> list = buttons ? buttons() : std::vector<engine::Button*>{};
    engine::Button* current = Focused();
    // A focused button outside the current list, such as one beneath a newly opened layer, must
    // not react to Enter.
    if (current && std::find(list.begin(), list.end(), current) == list.end()) current = nullptr;
    if (!current && ring) ring->SetActive(false);
    if (list.empty()) return;
    if ((in.GetKeyDown(Key::Enter) || in.GetKeyDown(Key::Space)) && current) {
        if (current->interactable && current->onClick) current->onClick();
        // The click may have changed the layer, so the list fetched above is not used again.
        return;
    }
    if (in.GetKeyDown(Key::Tab)) {
        // With no focus the search stops at end(), which picks the first button, as does stepping
        // past the last.
        auto it = std::find(list.begin(), list.end(), current);
        Show(it == list.end() || it + 1 == list.end() ? list.front() : *(it + 1));
    }
    if (in.GetKeyDown(Key::Left)) MoveFocus({-1, 0}, list);
    if (in.GetKeyDown(Key::Right)) MoveFocus({1, 0}, list);
    if (in.GetKeyDown(Key::Up)) MoveFocus({0, 1}, list);
    if (in.GetKeyDown(Key::Down)) MoveFocus({0, -1}, list);
}

// The nearest button that lies in the pressed direction, sideways distance counting double.
void MenuKeys::MoveFocus(engine::Vec2 dir, const std::vector<engine::Button*>& list) {
    engine::Button* current = Focused();
    if (!current || std::find(list.begin(), list.end(), current) == list.end()) {
        // Needs a non-empty list; Update has already returned on an empty one.
        Show(list.front());
        return;
    }
    const engine::Vec3 from = current->gameObject().Position();
    engine::Button* best = nullptr;
    float bestCost = std::numeric_limits<float>::max();
    for (engine::Button* b : list) {
        if (b == current) continue;
        const engine::Vec3 p = b->gameObject().Position();
        const float dx = p.x - from.x, dy = p.y - from.y;
        const float along = dx * dir.x + dy * dir.y;
        // Drops buttons that lie behind the current one or level with it.
        if (along <= 1) continue;
        const float across = std::abs(dx * dir.y - dy * dir.x);
        // Going right, a button 100 across and 30 up costs 100 + 2 * 30 = 160 and beats one 170
        // straight ahead.
        const float cost = along + 2 * across;
        if (cost < bestCost) bestCost = cost, best = b;
    }
    if (best) Show(best);
}

void MenuKeys::Show(engine::Button* button) {
    focused = button->Id();
    if (!ring) return;
    ring->SetParent(&button->gameObject());
    ring->SetLocalPosition({0, 0, 0});
    ring->SetLocalScale({1, 1, 1});
    if (auto* s = ring->GetComponent<engine::Sprite>())
        s->size = engine::Vec2{button->size.x + 26, button->size.y + 26};
    ring->SetActive(true);
}

void FullScreenKey::Update() {
    if (engine().GetInput().GetKeyDown(Key::F11)) DisplayMode::ToggleFullScreen();
}
