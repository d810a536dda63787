// Routes touches to the UI: a press on the topmost touchable area, a click when the release is on
// the same button. Marks the press as over the UI so game code can ignore it.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Input.h"

namespace engine {

class Engine;

class UiEvents {
public:
    // Installs itself as the engine's pointer dispatcher.
    explicit UiEvents(Engine& engine);
    void Dispatch(const PointerEvent& e);

private:
    Engine& engine;
    ComponentId pressed = 0;
};

}  // namespace engine
