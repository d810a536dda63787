// A whole engine with real services in a temporary data folder, for tests that need the game's
// managers, store and resources without SDL.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/TypeName.h"
#include "platform/services/Log.h"
#include "platform/services/ServiceSet.h"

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
    void Frames(int n);  // frames of `frameSeconds` (1/60 s unless set)
    // Runs as many frames as make up `seconds` of game time; what does not fill a whole frame is
    // carried into the next call, so input lands at the same game times at any frame rate.
    void Step(double seconds);
    void SetFrameRate(double fps) { frameSeconds = 1.0 / fps; }
    // A manager on its own object, as the game's composition makes one.
    template <class T>
    T& Make() {
        return engine->CreateObject(::engine::TypeName<T>()).template AddComponent<T>();
    }

    double frameSeconds = 1.0 / 60.0;
    double owedSeconds = 0;

    TempDir dir;
    engine::ServiceSet set;
    engine::Resources& resources = set.resources;
    engine::SettingsStore& store = set.store;
    engine::Analytics& analytics = set.analytics;
    engine::Desktop& desktop = set.desktop;
    engine::SpriteSheet& sheet = set.sheet;
    engine::Audio& audio = set.audio;  // the clips of resources/, heard nowhere
    engine::Services& services = set.services;
    std::unique_ptr<engine::Engine> engine;
    engine::MessageDialog* dialog = nullptr;
    engine::SocialSdk* social = nullptr;
    engine::MobileAds* mobileAds = nullptr;
    engine::NimboAds* nimboAds = nullptr;
};
