/*
 * Gives fuzz targets a way to fail, to silence logging and to run a whole engine on scratch
 * storage. Scratch folders are remembered in one process-wide list, which an exit handler empties
 * from disk.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/services/Log.h"

namespace fs = std::filesystem;

void FuzzFail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: reader check failed: %s\n", file, line, what);
    std::abort();
}

void QuietLog() {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
}

std::string AsText(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

namespace {
std::vector<fs::path>& Scratch() {
    static std::vector<fs::path> dirs;
    return dirs;
}
void RemoveScratch() {
    std::error_code ec;
    for (const auto& d : Scratch()) fs::remove_all(d, ec);
}
}  // namespace

fs::path ScratchDir(const std::string& name) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("grainfit-fuzz-" + name + "-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left under this name.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    // Calling Scratch() here builds the list before the handler is registered, so at exit the
    // handler runs before the list is destroyed.
    if (Scratch().empty()) std::atexit(RemoveScratch);
    Scratch().push_back(dir);
    return dir;
}

FuzzWorld::FuzzWorld(const fs::path& resources, const fs::path& dataDir)
    : set(engine::ServiceSet::Headless(resources, dataDir.string())), engine(std::make_unique<engine::Engine>()) {
    set.Attach(*engine);
    // A fixed seed lets a saved input replay the same way.
    engine->Rand().Seed(1);
}

FuzzWorld::~FuzzWorld() {
    // Detaching needs the engine still alive, so it comes before the reset.
    set.Detach();
    engine.reset();
}

void FuzzWorld::Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0 / 60.0);
}
