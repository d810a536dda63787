// The player's full-screen choice: stored, and applied to the window through the host's hook.
#pragma once

#include <functional>

namespace DisplayMode {
// Puts the window in or out of full screen; installed by the host (a headless run has none).
inline std::function<void(bool fullScreen)> applyFullScreen;

bool IsFullScreen();
void SetFullScreen(bool on);  // stores the choice and applies it
void ToggleFullScreen();
}  // namespace DisplayMode
