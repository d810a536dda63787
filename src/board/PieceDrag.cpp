#include "board/PieceDrag.h"

#include <algorithm>

#include "board/Block.h"
#include "board/GameGrainfit.h"
#include "platform/engine/Engine.h"

using engine::Vec3;

void PieceDrag::Update() {
    if (!game) return;
    const engine::Input& input = engine().GetInput();
    // Touches that began on a button or a panel belong to the UI.
    if (input.GetPointerDown() && !input.PointerOverUi()) Press();
    if (input.GetPointerUp()) Release();
}

Vec3 PieceDrag::Finger() const {
    const Vec3 p = engine().GetCamera().ScreenToWorld(engine().GetInput().PointerScreen());
    return {p.x, p.y, 0};
}

void PieceDrag::Press() {
    const auto& queue = game->Queue();
    if (queue.empty() || game->Held()) return;
    // The piece under the press, even when a slow frame also holds the moves after it.
    const Vec3 down = engine().GetCamera().ScreenToWorld(engine().GetInput().PointerDownScreen());
    const Vec3 p{down.x, down.y, 0};
    auto it = std::find_if(queue.begin(), queue.end(),
                           [&](const Block* b) { return b->CheckPointIn(p); });
    if (it == queue.end() || !game->PickUp(**it, Finger())) return;
    StopRoutine(carrying);
    carrying = StartRoutine(Carry());
}

engine::Routine PieceDrag::Carry() {
    co_await engine::WaitSeconds{0.05};
    while (game->Held()) {
        game->MoveHeld(Finger());
        co_await engine::NextFrame{};
    }
}

void PieceDrag::Release() {
    if (!game->Held()) return;
    StopRoutine(carrying);
    game->DropHeld();
}
