/*
 * Drives the headless game through its console and checks what it reports about sound. One test
 * reads the answers to `sounds` on a plain run, the other starts the game on a folder of linked
 * resources with one bad clip added. Both look at the log after the game has finished.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scenario/GameProcess.h"

namespace fs = std::filesystem;

namespace {
using Dir = ScenarioDir;

// The game's resources as links, with one more file in sounds/.
void LinkResourcesWithExtraSound(const fs::path& to, const std::string& name,
                                 const std::string& bytes) {
    // This has to be an absolute path: a relative link target would be looked up from the folder
    // that holds the link.
    const fs::path from = GRAINFIT_RESOURCES;
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename() != "sounds")
            fs::create_directory_symlink(entry.path(), to / entry.path().filename());
    // A real folder, since through a link the extra clip would land in the game's own resources.
    // For the same reason `name` must differ from the existing clips.
    fs::create_directories(to / "sounds");
    for (const auto& entry : fs::directory_iterator(from / "sounds"))
        fs::create_symlink(entry.path(), to / "sounds" / entry.path().filename());
    std::ofstream(to / "sounds" / name, std::ios::binary) << bytes;
}
}  // namespace

TEST(Sound, HeadlessRunsReportSoundsWithoutAnAudioDevice) {
    Dir data;
    GameProcess game(data.str());
    const auto a = game.Send("sounds");
    EXPECT_EQ(a["ok"], true) << a.dump();
    EXPECT_TRUE(a["effects"].is_array()) << a.dump();
    EXPECT_TRUE(a["music"].is_array()) << a.dump();
    EXPECT_EQ(game.Send("sounds")["effects"], nlohmann::json::array()) << "taken by the first call";
    EXPECT_EQ(game.Finish(), 0);
    EXPECT_EQ(game.Stderr().find("Audio:"), std::string::npos)
        << "every clip of resources/ loads: " << game.Stderr();
}

TEST(Sound, ABrokenClipIsLoggedAndSkippedAndTheGameGoesOn) {
    Dir data, resources;
    LinkResourcesWithExtraSound(resources.path, "zz_broken.wav", "RIFF\x10\0\0\0WAVEjunk");
    GameProcess game(data.str(), {"--resources", resources.str()});
    EXPECT_EQ(game.Send("scene")["scene"], "HomeScene");
    EXPECT_EQ(game.Send("sounds")["ok"], true);
    EXPECT_EQ(game.Finish(), 0);
    const std::string log = game.Stderr();
    EXPECT_NE(log.find("zz_broken.wav"), std::string::npos) << log;
    EXPECT_NE(log.find("skipped"), std::string::npos) << log;
}
