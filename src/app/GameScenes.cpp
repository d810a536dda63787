#include "app/GameScenes.h"

#include "board_screens/GrainfitScene.h"
#include "core/SceneNames.h"
#include "app/Composition.h"
#include "menus/HomeScene.h"
#include "platform/engine/Engine.h"

void RegisterGameScenes(engine::Engine& engine) {
    engine.RegisterScene(Scenes::SPLASH, BuildSplashScene);
    engine.RegisterScene(Scenes::HOME, BuildHomeScene);
    engine.RegisterScene(Scenes::GRAINFIT, BuildGrainfitScene);
}
