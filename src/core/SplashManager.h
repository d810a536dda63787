// The start-up scene's manager: starts the analytics dependency check and moves on to the home
// screen at once, without waiting for it.
#pragma once

#include <atomic>

#include "core/VantroSingleton.h"
#include "platform/services/AnalyticsSdk.h"

class SplashManager : public VantroGame::VantroSingleton<SplashManager> {
public:
    engine::DependencyStatus dependencyStatus = engine::DependencyStatus::UnavailableOther;
    bool firebaseInitialized = false;

    // What the check's continuation does with its result.
    void OnDependencyChecked(engine::DependencyStatus status);

protected:
    void Start() override;
};
