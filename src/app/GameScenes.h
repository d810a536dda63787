// Registers the builder of every scene of the game.
#pragma once

namespace engine {
class Engine;
}

void RegisterGameScenes(engine::Engine& engine);
