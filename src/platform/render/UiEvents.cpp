#include "platform/render/UiEvents.h"

#include "platform/engine/Engine.h"
#include "platform/render/RenderList.h"
#include "platform/render/Renderable.h"
#include "platform/services/Services.h"

namespace engine {

UiEvents::UiEvents(Engine& e) : engine(e) {
    engine.SetPointerDispatcher([this](const PointerEvent& ev) { Dispatch(ev); });
}

void UiEvents::Dispatch(const PointerEvent& e) {
    if (e.phase == PointerPhase::Move) return;
    RenderList list;
    list.Build(engine, engine.HasServices() ? engine.GetServices().sprites : nullptr);
    const DrawItem* hit = list.HitTest(e.screen);
    auto* button = hit ? dynamic_cast<Button*>(const_cast<Renderable*>(hit->source)) : nullptr;
    if (e.phase == PointerPhase::Down) {
        engine.GetInput().SetPointerOverUi(hit != nullptr);
        pressed = 0;
        if (button && button->interactable) {
            pressed = button->Id();
            button->Press();
        }
        return;
    }
    auto* held = dynamic_cast<Button*>(engine.ResolveComponent(pressed));
    pressed = 0;
    if (held) held->Release(held == button);
}

}  // namespace engine
