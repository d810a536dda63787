// The managers that live for the whole run, made once at start-up, and the hooks through which the
// lower layers reach what sits above them.
#pragma once

namespace engine {
class Engine;
class GameObject;
}

// Lets the app state load the texts (localisation sits above the core).
void InstallAppHooks();
// A language named on the command line wins over the one chosen in the settings panel.
void SetLanguageFromCommandLine(bool named);

// Adds the app state, the texts, the sound and the videos to `holder`, which is kept for the run.
void AddLongLivedManagers(engine::GameObject& holder);
// Builds the start-up scene: the app state with the texts, the sound and the videos, the fade
// overlay, the splash manager and the online services.
void BuildSplashScene(engine::Engine& engine);
