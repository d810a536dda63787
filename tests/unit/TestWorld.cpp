/*
 * Builds a temporary folder, a set of headless services and an engine for a single test, and takes
 * them down again. The services are attached before a test makes its managers, and detached while
 * the engine still exists. Game time passes by running fixed-length frames, by count or by
 * seconds.
 */
#include "unit/TestWorld.h"

#include "core/VantroExecute.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // Process id and counter together keep folders apart, both between test programs running at
    // once and within one.
    path = fs::temp_directory_path() /
           ("grainfit-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
}

TempDir::~TempDir() {
    // With an error code a failed removal does not throw out of the destructor.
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

TestWorld::TestWorld(std::string resourcesRoot)
    : set(engine::ServiceSet::Headless(resourcesRoot, dir.Path().string())), engine(std::make_unique<engine::Engine>()) {
    set.Attach(*engine);
    dialog = set.dialog.get();
    social = set.social.get();
    mobileAds = set.mobileAds.get();
    nimboAds = set.nimboAds.get();
    engine->Rand().Seed(7);
}

TestWorld::~TestWorld() {
    set.Detach();
    engine.reset();
    // The next world starts without the hooks a test installed, as a fresh run does.
    VantroGame::VantroExecute::languageLoader = nullptr;
}

void TestWorld::Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(frameSeconds);
}

void TestWorld::Step(double seconds) {
    owedSeconds += seconds;
    // Rounds to the nearest frame, so the debt may turn negative. Steps of 0.02 s at 60 fps run 1,
    // 1, then 2 frames.
    const auto n = static_cast<long long>(std::floor(owedSeconds / frameSeconds + 0.5));
    owedSeconds -= static_cast<double>(n) * frameSeconds;
    for (long long i = 0; i < n; ++i) engine->Frame(frameSeconds);
}
