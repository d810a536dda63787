/*
 * Restarts a fade whenever the engine's scene name changes and lowers the sprite's alpha to 0 over
 * FADE_SECONDS, with the box collider sized to the screen once at Start.
 */
#include "core/FadeManager.h"

#include <algorithm>

#include "platform/engine/BoxCollider.h"
#include "platform/render/Renderable.h"

void FadeManager::Start() {
    if (auto* box = gameObject().GetComponent<engine::BoxCollider>())
        box->size = {static_cast<float>(engine().ScreenWidth()), static_cast<float>(engine().ScreenHeight()), 0};
}

void FadeManager::Update() {
    if (engine().SceneName() != shownScene) {
        shownScene = engine().SceneName();
        fadeLeft = FADE_SECONDS;
    }
    // Real time: a scene that stops the game clock still fades in.
    fadeLeft = std::max(0.0, fadeLeft - engine().Time().UnscaledDeltaTime());
    // Asked for only while the fade is still running.
    if (fadeLeft > 0) engine().WakeIn(0);
    if (auto* dark = gameObject().GetComponent<engine::Sprite>())
        dark->color.a = static_cast<float>(fadeLeft / FADE_SECONDS);
}
