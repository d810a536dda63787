// A whole engine with real services in a temporary data folder, for tests that need the game's
// managers, store and resources without SDL.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/render/SpriteSheet.h"
#include "platform/render/UiEvents.h"
#include "platform/services/Analytics.h"
#include "platform/services/Audio.h"
#include "platform/services/Desktop.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/MobileAds.h"
#include "platform/services/NimboAds.h"
#include "platform/services/Resources.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"
#include "platform/services/SocialSdk.h"

// A fresh temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path; }
    std::string File(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool Contains(const std::string& fragment) const;
    std::vector<std::string> lines;
};

struct TestWorld {
    explicit TestWorld(std::string resourcesRoot = GRAINFIT_RESOURCES);
    ~TestWorld();
    void Frames(int n);  // frames of 1/60 s

    TempDir dir;
    engine::Resources resources;
    engine::SettingsStore store;
    engine::Analytics analytics;
    engine::Desktop desktop;
    engine::SpriteSheet sheet;
    engine::Audio audio;  // the clips of resources/, heard nowhere
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::MessageDialog> dialog;
    std::unique_ptr<engine::SocialSdk> social;
    std::unique_ptr<engine::MobileAds> mobileAds;
    std::unique_ptr<engine::NimboAds> nimboAds;
    std::unique_ptr<engine::UiEvents> ui;
    engine::Services services;
};
