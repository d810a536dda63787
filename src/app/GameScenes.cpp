/*
 * Binds each scene name to a builder, wrapping some in others that run the inner builder first and
 * then add to what it made.
 */
#include "app/GameScenes.h"

#include "app/Composition.h"
#include "board_screens/GrainfitScene.h"
#include "bricks_screens/ClassicScene.h"
#include "core/SceneNames.h"
#include "menus/HomeScene.h"
#include "menus/MenuKeys.h"
#include "menus/ScreenMotion.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"

namespace {
// Every canvas of a scene fits the screen's shape.
engine::SceneBuilder Fitted(engine::SceneBuilder build) {
    return [build = std::move(build)](engine::Engine& e) {
        build(e);
        // The search comes after the build because a canvas must exist to be found; one created
        // later gets no scaler from here.
        for (engine::Canvas* canvas : e.FindObjectsOfType<engine::Canvas>())
            if (!canvas->gameObject().GetComponent<MobileScaler>())
                canvas->gameObject().AddComponent<MobileScaler>();
    };
}

// A game screen goes back to the home screen on Escape.
engine::SceneBuilder BackToHome(engine::SceneBuilder build) {
    return [build = std::move(build)](engine::Engine& e) {
        build(e);
        // The callback holds the engine by reference, so the engine must outlive it.
        e.CreateObject("BackKey").AddComponent<MenuKeys>().back = [&e] {
            e.LoadScene(Scenes::HOME);
        };
    };
}
}  // namespace

void RegisterGameScenes(engine::Engine& engine) {
    engine.RegisterScene(Scenes::SPLASH, BuildSplashScene);
    engine.RegisterScene(Scenes::HOME, Fitted(BuildHomeScene));
    // Runs from the inside out: the scene is built, BackKey is added, then the canvases are
    // fitted.
    engine.RegisterScene(Scenes::GRAINFIT, Fitted(BackToHome(BuildGrainfitScene)));
    engine.RegisterScene(Scenes::CLASSIC, Fitted(BuildClassicScene));
}
