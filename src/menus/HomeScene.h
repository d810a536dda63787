// Builds the home screen.
#pragma once

namespace engine {
class Engine;
}

void BuildHomeScene(engine::Engine& engine);
