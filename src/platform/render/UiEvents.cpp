/*
 * Turns raw pointer events into button clicks, text field focus and scrolling. The constructor
 * hooks Dispatch into the engine, and Dispatch hands each event to the handler for its phase. A
 * press records what lies under it, moves may turn it into a scroll, and the release settles which
 * of the two it was. Between events only component ids are kept, and they are resolved again at
 * each use, so every handler copes with one that no longer resolves.
 */
#include "platform/render/UiEvents.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"
#include "platform/render/ScrollView.h"
#include "platform/render/TextField.h"
#include "platform/services/Services.h"

namespace engine {

namespace {
// The innermost view at or above `r` that has something to scroll.
ScrollView* ScrollerAbove(const Renderable* r) {
    // The walk starts at the object of `r` itself. A view with nothing to scroll is passed over,
    // so a scrollable view further out can still take the drag.
    for (GameObject* o = r ? &r->gameObject() : nullptr; o; o = o->Parent())
        if (auto* view = o->GetComponent<ScrollView>(); view && view->CanScroll()) return view;
    return nullptr;
}
}  // namespace

UiEvents::UiEvents(Engine& e) : engine(e) {
    // The callback holds `this`, so the object must stay at its address while the engine can still
    // dispatch to it.
    engine.SetPointerDispatcher([this](const PointerEvent& ev) { Dispatch(ev); });
}

void UiEvents::Dispatch(const PointerEvent& e) {
    switch (e.phase) {
        case PointerPhase::Down: Press(e); break;
        case PointerPhase::Move: Move(e); break;
        case PointerPhase::Up: Release(e); break;
        case PointerPhase::Wheel: Wheel(e); break;
    }
}

const DrawItem* UiEvents::HitAt(Vec2 screen) {
    // Rebuilt for each hit test, so the answer follows the scene as it is at this event, not as it
    // was last drawn.
    list.Build(engine, engine.HasServices() ? engine.GetServices().sprites : nullptr);
    return list.HitTest(screen);
}

ScrollView* UiEvents::Scroller() const {
    auto* view = dynamic_cast<ScrollView*>(engine.ResolveComponent(scroller));
    return view && view->IsActive() ? view : nullptr;
}

void UiEvents::Press(const PointerEvent& e) {
    const DrawItem* hit = HitAt(e.screen);
    auto* source = hit ? const_cast<Renderable*>(hit->source) : nullptr;
    auto* button = dynamic_cast<Button*>(source);
    auto* field = dynamic_cast<TextField*>(source);
    // Any hit counts here, even on a button or field that is not interactable.
    engine.GetInput().SetPointerOverUi(hit != nullptr);
    pressed = pressedField = scroller = 0;
    scrolling = false;
    pressAt = e.screen;
    // A press anywhere but on the focused field takes the keyboard away from it.
    if (auto* focused = dynamic_cast<TextField*>(engine.ResolveComponent(engine.GetInput().TextFocus()));
        focused && focused != field)
        focused->Blur();
    // Set alongside the pressed button or field, not instead of it: Move decides later whether the
    // scroll wins.
    if (ScrollView* view = ScrollerAbove(source)) scroller = view->Id();
    if (field && field->interactable) pressedField = field->Id();
    if (button && button->interactable) {
        pressed = button->Id();
        button->Press();
    }
}

void UiEvents::Move(const PointerEvent& e) {
    if (!scroller) return;
    ScrollView* view = Scroller();
    if (!view) {
        scroller = 0;
        scrolling = false;
        return;
    }
    if (!scrolling) {
        // Distance is taken from the press point in a straight line: 3 across and 4 down count as
        // 5.
        if (std::hypot(e.screen.x - pressAt.x, e.screen.y - pressAt.y) <= ScrollView::DRAG_SLOP) return;
        scrolling = true;
        // The press became a scroll: what it held lets go without acting.
        if (auto* held = dynamic_cast<Button*>(engine.ResolveComponent(pressed))) held->Release(false);
        pressed = pressedField = 0;
        // Starts from the press point rather than the current one, so the travel within the slop
        // is part of the drag.
        view->DragStart(pressAt);
    }
    view->DragMove(e.screen);
}

void UiEvents::Release(const PointerEvent& e) {
    // A scroll ends without a hit test, so it can neither click nor focus anything.
    if (scrolling) {
        if (ScrollView* view = Scroller()) view->DragEnd(e.screen);
        scrolling = false;
        scroller = pressed = pressedField = 0;
        return;
    }
    scroller = 0;
    const DrawItem* hit = HitAt(e.screen);
    const Renderable* source = hit ? hit->source : nullptr;
    auto* held = dynamic_cast<Button*>(engine.ResolveComponent(pressed));
    auto* field = dynamic_cast<TextField*>(engine.ResolveComponent(pressedField));
    // Zeroed before the calls below, so whatever they set off finds no press still held.
    pressed = pressedField = 0;
    if (held) held->Release(held == source);
    if (field && field == source) field->Focus();
}

void UiEvents::Wheel(const PointerEvent& e) {
    const DrawItem* hit = HitAt(e.screen);
    if (ScrollView* view = ScrollerAbove(hit ? hit->source : nullptr)) view->Wheel(e.wheel);
}

}  // namespace engine
