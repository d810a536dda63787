// Builds the falling-brick screen: the well, the preview, the score labels, the five controls and
// the pause, game-over and rating panels, connected to the controller's events.
#pragma once

namespace engine {
class Engine;
}

void BuildClassicScene(engine::Engine& engine);
