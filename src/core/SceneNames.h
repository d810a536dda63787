// The four scenes of the game.
#pragma once

namespace Scenes {
inline constexpr const char* SPLASH = "SplashScene";
inline constexpr const char* HOME = "HomeScene";
inline constexpr const char* GRAINFIT = "GrainfitScene";
inline constexpr const char* CLASSIC = "ClassicScene";
}  // namespace Scenes
