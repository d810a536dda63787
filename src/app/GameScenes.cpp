#include "app/GameScenes.h"

#include "app/OnlineSetup.h"

#include "board_screens/GrainfitScene.h"
#include "core/SceneNames.h"
#include "core/SplashManager.h"
#include "menus/HomeScene.h"
#include "platform/engine/Engine.h"

void RegisterGameScenes(engine::Engine& engine) {
    engine.RegisterScene(Scenes::SPLASH, [](engine::Engine& e) {
        BuildSplashScene(e);
        InstallOnline(e);
    });
    engine.RegisterScene(Scenes::HOME, BuildHomeScene);
    engine.RegisterScene(Scenes::GRAINFIT, BuildGrainfitScene);
}
