/*
 * Starts the analytics dependency check, requests the home scene, and switches data collection on
 * once the check reports Available. The object is marked to persist before the scene change, so
 * the answer can still reach it afterwards.
 */
#include "core/SplashManager.h"

#include "core/SceneNames.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"

void SplashManager::Start() {
    // The check outlives the start-up scene, so its manager is kept to receive the answer.
    engine().DontDestroyOnLoad(gameObject());
    engine::AnalyticsSdk::CheckAndFixDependenciesAsync(
        engine(), WhileAlive([this](engine::DependencyStatus status) { OnDependencyChecked(status); }));
    engine().LoadScene(Scenes::HOME);
}

void SplashManager::OnDependencyChecked(engine::DependencyStatus status) {
    // Recorded for a failed check too, so the reason stays readable afterwards.
    dependencyStatus = status;
    if (status == engine::DependencyStatus::Available) {
        engine::Log::Info("Enabling data collection.");
        engine::AnalyticsSdk::SetAnalyticsCollectionEnabled(true);
        engine::AnalyticsSdk::SetUserId("grainfit_ios");
        engine::AnalyticsSdk::SetMinimumSessionDuration(10);
        engine::AnalyticsSdk::SetSessionTimeoutDuration(30 * 60);
        // Stays false unless the status was Available.
        firebaseInitialized = true;
    } else {
        engine::Log::Error("Could not resolve all Firebase dependencies: " +
                           std::string(engine::DependencyStatusName(status)));
    }
}
