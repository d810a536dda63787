// Builds the leaderboard panel over the home screen, closed.
#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

class LeaderManager;

LeaderManager& BuildLeaderPanel(engine::Engine& engine, engine::GameObject& canvas);
