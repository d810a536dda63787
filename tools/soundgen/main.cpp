// grainfit_soundgen RESOURCES_DIR: renders every sound effect and music loop
// of the game from code, so the clips can be rebuilt and tweaked at will.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "level.h"
#include "sounds.h"
#include "wav.h"

namespace {

// The seed feeds the dither in toPcm16, so a clip gets the same noise on each run, wherever it
// stands in the list. Changing its path changes the noise.
std::uint64_t seedFor(const std::string& name) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a: stable per file name
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Stops at the first clip that cannot be written: the earlier ones stay on disk and the later ones
// are not attempted.
bool writeAll(const std::filesystem::path& root, const std::vector<sg::Clip>& clips) {
    for (const sg::Clip& c : clips) {
        const std::filesystem::path out = root / c.path;
        std::filesystem::create_directories(out.parent_path());
        if (!sg::writeWav16(out.string(), c.rate, 1, sg::toPcm16(c.samples, seedFor(c.path)))) {
            std::fprintf(stderr, "cannot write %s\n", out.string().c_str());
            return false;
        }
        // The stem has the form the loudness table uses for its clip names: music/background.wav
        // becomes background.
        const std::string name = std::filesystem::path(c.path).stem().string();
        std::printf("%-28s %7.3f s  %5d Hz  %6.1f LUFS  peak %5.1f dBFS\n", c.path.c_str(),
                    static_cast<double>(c.samples.size()) / c.rate, c.rate,
                    sg::measuredLoudness(name, c.samples, c.rate), sg::gainToDb(sg::peakOf(c.samples)));
    }
    return true;
}

}  // namespace

// Returns 2 for a wrong argument count, 1 for a failed write or an exception, and 0 once both sets
// are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        if (!writeAll(root, sg::renderEffects())) return 1;
        if (!writeAll(root, sg::renderMusic())) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soundgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
