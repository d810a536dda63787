/*
 * Reads and writes the choice through DataManager; setting it stores first, then calls the host's
 * hook if one is installed.
 */
#include "menus/DisplayMode.h"

#include "core/DataManager.h"
#include "platform/services/Log.h"

bool DisplayMode::IsFullScreen() {
    return DataManager::GetFullScreen();
}

void DisplayMode::SetFullScreen(bool on) {
    DataManager::SetFullScreen(on);
    engine::Log::Info(on ? "Full screen on" : "Full screen off");
    if (applyFullScreen) applyFullScreen(on);
}

void DisplayMode::ToggleFullScreen() {
    SetFullScreen(!IsFullScreen());
}
