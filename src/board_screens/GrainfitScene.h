// Builds the board game screen: the board, the piece queue, the HUD and its panels.
#pragma once

namespace engine {
class Engine;
}

void BuildGrainfitScene(engine::Engine& engine);
