#include "unit/TestWorld.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() /
           ("grainfit-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

LogCapture::LogCapture() {
    engine::Log::SetSink([this](engine::Log::Level, std::string_view line) { lines.emplace_back(line); });
}

LogCapture::~LogCapture() { engine::Log::SetSink({}); }

bool LogCapture::Contains(const std::string& fragment) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

TestWorld::TestWorld(std::string resourcesRoot) : resources(resourcesRoot) {
    store.Open(dir.File("settings.db"));
    if (auto json = resources.LoadText("sprites/sheet")) sheet.Parse(*json);
    audio.LoadClips(resources.Root());
    engine = std::make_unique<engine::Engine>();
    dialog = std::make_unique<engine::MessageDialog>(*engine);
    social = std::make_unique<engine::SocialSdk>(*engine);
    mobileAds = std::make_unique<engine::MobileAds>(*engine);
    nimboAds = std::make_unique<engine::NimboAds>(*engine);
    services.store = &store;
    services.resources = &resources;
    services.analytics = &analytics;
    services.desktop = &desktop;
    services.dialog = dialog.get();
    services.sprites = &sheet;
    services.social = social.get();
    services.mobileAds = mobileAds.get();
    services.nimboAds = nimboAds.get();
    services.audio = &audio;
    services.dataDir = dir.Path().string();
    services.headless = true;
    engine->SetServices(&services);
    ui = std::make_unique<engine::UiEvents>(*engine);
    engine->Rand().Seed(7);
}

TestWorld::~TestWorld() {
    ui.reset();
    dialog.reset();
    engine.reset();
}

void TestWorld::Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0 / 60.0);
}
