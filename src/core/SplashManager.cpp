#include "core/SplashManager.h"

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "core/FadeManager.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "menus/LanguageManager.h"
#include "platform/engine/BoxCollider.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/services/Log.h"

void SplashManager::Start() {
    // The check outlives the start-up scene, so its manager is kept to receive the answer.
    engine().DontDestroyOnLoad(gameObject());
    const engine::ComponentId self = Id();
    engine::Engine& e = engine();
    engine::AnalyticsSdk::CheckAndFixDependenciesAsync(e, [&e, self](engine::DependencyStatus status) {
        if (auto* splash = dynamic_cast<SplashManager*>(e.ResolveComponent(self))) splash->OnDependencyChecked(status);
    });
    e.LoadScene(Scenes::HOME);
}

void SplashManager::OnDependencyChecked(engine::DependencyStatus status) {
    dependencyStatus = status;
    if (status == engine::DependencyStatus::Available) {
        engine::Log::Info("Enabling data collection.");
        engine::AnalyticsSdk::SetAnalyticsCollectionEnabled(true);
        engine::AnalyticsSdk::SetUserId("grainfit_ios");
        engine::AnalyticsSdk::SetMinimumSessionDuration(10);
        engine::AnalyticsSdk::SetSessionTimeoutDuration(30 * 60);
        firebaseInitialized = true;
    } else {
        engine::Log::Error("Could not resolve all Firebase dependencies: " +
                           std::string(engine::DependencyStatusName(status)));
    }
}

void BuildSplashScene(engine::Engine& e) {
    // The app state, the texts, the sound and the videos live on one object kept for the whole run.
    auto& app = e.CreateObject("VantroExecute");
    app.AddComponent<LanguageManager>();
    app.AddComponent<VantroGame::VantroExecute>();
    app.AddComponent<VantroGame::SoundManager>();
    app.AddComponent<VantroGame::VantroAdsManager>();

    auto& fade = e.CreateObject("FadeOverlay");
    e.DontDestroyOnLoad(fade);
    fade.AddComponent<engine::Canvas>().sortOrder = 900;
    fade.AddComponent<engine::BoxCollider>();
    auto& dark = fade.AddComponent<engine::Sprite>("white");
    dark.size = engine::Vec2{720, 1280};
    dark.color = engine::Color::Rgb255(12, 10, 30, 1);
    fade.AddComponent<FadeManager>();

    auto& splash = e.CreateObject("SplashManager");
    splash.AddComponent<SplashManager>();
}
