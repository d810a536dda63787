/*
 * Starts the real game binary in fresh data folders and checks what it makes of its store, flags,
 * locale and resources, and what is left on disk after it ends. Most checks go through console
 * answers, exit codes and the log. Tests of persistence run the game twice on the same folder: the
 * first process must be gone before the second starts, so a value seen by the second can only have
 * come from disk. Tests of damage prepare the store or a resource folder before the game is
 * started.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "ProgramOutput.h"
#include "platform/render/sdl/PngFile.h"
#include "scenario/BoardMoves.h"
#include "scenario/GameProcess.h"

namespace fs = std::filesystem;

namespace {
using Dir = ScenarioDir;
}  // namespace

TEST(Startup, FreshInstallReachesTheHomeScreenWithStoreDefaults) {
    Dir data;
    const auto a = RunScript(data.str(), {"scene", "store"});
    EXPECT_EQ(a[0]["scene"], "HomeScene");
    const auto& store = a[1]["store"];
    EXPECT_EQ(store["coin"], 100);
    EXPECT_EQ(store["level_unlock"], 1);
    EXPECT_EQ(store["run_tutorial"], 1);
    EXPECT_EQ(store["sound"], 1);
    EXPECT_EQ(store["music"], 1);
    for (const char* mode : {"grainfit", "level", "classic"}) {
        EXPECT_EQ(store[std::string("bestscore") + mode], 0);
        EXPECT_EQ(store[std::string("savegame") + mode], "");
    }
    EXPECT_EQ(store["FbId"], "");
}

TEST(Startup, AFlushedValueSurvivesARestart) {
    Dir data;
    // The second value is quoted because it holds a space, and the restart has to give it back
    // without the quotes.
    RunScript(data.str(), {"store set coin 345", "store set FbId \"player 7\""});
    const auto a = RunScript(data.str(), {"store"});
    EXPECT_EQ(a[0]["store"]["coin"], 345);
    EXPECT_EQ(a[0]["store"]["FbId"], "player 7");
}

TEST(Startup, KilledInTheMiddleOfWritesKeepsEveryFlushedValue) {
    Dir data;
    // Index of the last write the game has answered. It ends at 119 here, so k0 to k119 must
    // survive the kill, while later keys are sent without waiting and are not checked.
    int acknowledged = -1;
    {
        GameProcess game(data.str(), {"--seed", "2"});
        for (int i = 0; i < 120; ++i) {
            ASSERT_EQ(game.Send("store set k" + std::to_string(i) + " " + std::to_string(i))["ok"],
                      true);
            acknowledged = i;
        }
        // A placement's writes (board, score) go to the disk in one commit at the end of its frame,
        // so a kill straight after that frame keeps them.
        StartWithSavedGame(game, DeadEndBoard(), 120, 100);
        game.Send("tap ContinueButton");
        game.Send("step 1");
        // Counted just before the drag, so that a difference of one shows the placement's board
        // and score sharing a single commit.
        const int before = game.Send("store")["commits"];
        DragSingle(game, 0, 0, 8, 1.0f / 60);
        EXPECT_EQ(game.Send("state")["state"]["boardData"][0][8], 0) << "placed in that frame";
        EXPECT_EQ(game.Send("store")["commits"].get<int>() - before, 1);
        // Nobody reads these answers, so the kill can fall while writes are still under way.
        for (int i = 120; i < 400; ++i)
            game.SendNoWait("store set k" + std::to_string(i) + " " + std::to_string(i));
        game.Kill();
    }
    const auto a = RunScript(data.str(), {"store"});
    for (int i = 0; i <= acknowledged; ++i)
        EXPECT_EQ(a[0]["store"]["k" + std::to_string(i)], i) << i;
    const std::string saved = a[0]["store"]["savegamegrainfit"];
    std::vector<std::string> cells;
    // Splits at commas. The last piece has no comma, so its end is clamped to the size, and the
    // next start lies past it and ends the loop: for "1,0" the starts are 0, 2 and then 4, which
    // exceeds the size 3.
    for (std::size_t at = 0; at <= saved.size();) {
        const std::size_t comma = std::min(saved.find(',', at), saved.size());
        cells.push_back(saved.substr(at, comma - at));
        at = comma + 1;
    }
    // 162 is twice the 81 cells of the 9 x 9 board. Cell [row, column] sits at row * 9 + column
    // and its colour 81 places later, so [0, 8] is found at 8 and 89. The assertion also keeps
    // those indexes in range.
    ASSERT_EQ(cells.size(), 162u) << "the board, then its colours: " << saved;
    EXPECT_EQ(cells[8], "0") << "the placed cell [0, 8]";
    EXPECT_EQ(cells[81 + 8], "1") << "in the single block's colour";
    EXPECT_EQ(a[0]["store"]["currentScoregrainfit"], 130) << "and the piece's ten points";
}

TEST(Startup, SigtermEndsAHeadlessRunWaitingForInputAndKeepsItsWrites) {
    Dir data;
    {
        GameProcess game(data.str());
        ASSERT_EQ(game.Send("store set coin 321")["ok"], true);
        game.Send("step 0.1");
        // The step has been answered, so the game has no command left to work on when the signal
        // comes. The expected code follows the shell's convention, 128 plus the signal number: 143
        // for SIGTERM.
        EXPECT_EQ(game.Signal(SIGTERM), 128 + SIGTERM)
            << "not left waiting for a quit it never reads";
    }
    EXPECT_EQ(RunScript(data.str(), {"store"})[0]["store"]["coin"], 321);
}

TEST(Startup, GarbageStoreGivesDefaultsAndALogLine) {
    Dir data;
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the game opens it.
    std::ofstream(data.path / "settings.db")
        << "garbage garbage garbage garbage garbage garbage garbage garbage";
    std::string log;
    const auto a = RunScript(data.str(), {"store"}, {}, &log);
    EXPECT_EQ(a[0]["store"]["coin"], 100);
    EXPECT_NE(log.find("moved aside"), std::string::npos) << log;
}

TEST(Startup, DeviceLanguagePicksTheFile) {
    // Spanish and Japanese have files of their own, and the Spanish one is called SP rather than
    // after its locale code. Dutch and Chinese fall back to English.
    const std::pair<const char*, const char*> rows[] = {{"LANG=es_ES.UTF-8", "SP"},
                                                        {"LANG=nl_NL.UTF-8", "EN"},
                                                        {"LANG=ja_JP.UTF-8", "JA"},
                                                        {"LANG=zh_CN.UTF-8", "EN"}};
    for (const auto& [env, expected] : rows) {
        Dir data;
        // LC_ALL and LC_MESSAGES take precedence over LANG, so they are emptied to keep the
        // settings of the machine running the test from deciding the result.
        const auto a =
            RunScript(data.str(), {"language"}, {env, "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="});
        EXPECT_EQ(a[0]["language"], expected) << env;
    }
}

TEST(Startup, BadInputGetsErrorAnswersAndTheRunGoesOn) {
    Dir data;
    const auto a =
        RunScript(data.str(), {"fly away", "load NoSuchScene", "step -1", "tap NoButton",
                               "store set coin \"unterminated", "pointer down a b", "scene"});
    // Stops one short of the end: the last answer belongs to the valid `scene` command, which
    // shows that the game still works after the bad ones.
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        EXPECT_EQ(a[i]["ok"], false) << i;
        EXPECT_TRUE(a[i]["error"].is_string()) << i;
    }
    EXPECT_EQ(a.back()["scene"], "HomeScene");
}

// Runs the game with `flag` alone; its standard output and exit code.
std::pair<std::string, int> RunAlone(const std::string& flag) {
    return testsupport::RunProgram(GRAINFIT_BINARY, flag);
}

TEST(Startup, HelpHasALinePerFlagAndVersionIsTheBuilt) {
    const auto [help, helpCode] = RunAlone("--help");
    EXPECT_EQ(helpCode, 0);
    const char* const FLAGS[] = {"--headless",  "--script",       "--audio-out", "--data-dir",
                                 "--resources", "--seed",         "--language",  "--scene",
                                 "--mode",      "--database-url", "--version",   "--help"};
    testsupport::ExpectALinePerFlag(help, FLAGS);
    // The whole output is compared, so a stray extra line fails too. GRAINFIT_VERSION must be a
    // string literal, as it is joined to its neighbours at compile time.
    EXPECT_EQ(RunAlone("--version"),
              std::make_pair(std::string("grainfit " GRAINFIT_VERSION "\n"), 0));
    EXPECT_EQ(RunAlone("--version --mode sideways").second, 2) << "a bad value wins over --version";
}

TEST(Startup, UnknownLanguageFlagIsAUsageErrorButAnyLocaleIsTaken) {
    Dir data;
    GameProcess bad(data.str(), {"--language", "klingon"},
                    {"LANG=de_DE.UTF-8", "LC_ALL=", "LANGUAGE="});
    EXPECT_EQ(bad.Finish(), 2);
    EXPECT_NE(bad.Stderr().find("unknown --language \"klingon\""), std::string::npos)
        << bad.Stderr();
    // A locale without its own file reads as English, whatever the desktop's.
    GameProcess unlisted(data.str(), {"--language", "xx_XX"},
                         {"LANG=de_DE.UTF-8", "LC_ALL=", "LANGUAGE="});
    EXPECT_EQ(unlisted.Send("language")["language"], "EN");
}

TEST(Startup, ScreenshotIsARealPictureOfTheScreen) {
    Dir data;
    const std::string file = (data.path / "home.png").string();
    const auto a = RunScript(data.str(), {"step 1", "screenshot " + file});
    ASSERT_EQ(a[1]["ok"], true) << a[1].dump();
    std::string error;
    const auto shot = engine::ReadPng(file, error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->width, 720);
    EXPECT_EQ(shot->height, 1280);
    std::set<std::uint32_t> colours;
    // One pixel in every 16 each way is enough: 45 columns by 80 rows, 3600 samples.
    for (int y = 0; y < shot->height; y += 16)
        for (int x = 0; x < shot->width; x += 16) {
            const unsigned char* p =
                &shot->rgba[(static_cast<std::size_t>(y) * shot->width + x) * 4];
            // Packs the four bytes of a pixel into one number for the set. The last byte is made
            // unsigned first, because 128 or more shifted by 24 does not fit a signed int.
            colours.insert(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        }
    EXPECT_GT(colours.size(), 50u) << "a drawn screen, not a flat fill";
}

TEST(Startup, ADamagedSpriteSheetStartsWithoutSpritesAndALogLine) {
    std::ifstream in(fs::path(GRAINFIT_RESOURCES) / "sprites" / "sheet.pix", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // The edits below reach into the bytes at fixed offsets, so a very short file must stop the
    // test here.
    ASSERT_GT(good.size(), 64u);
    std::string zeroed = good;
    // The first 20 bytes stay as they were, so the damage starts after them.
    std::fill(zeroed.begin() + 20, zeroed.end(), '\0');
    std::string oversized = good;
    // The length 8 is spelled out because the literal holds zero bytes, at the first of which a
    // plain conversion would stop. Eight bytes replace eight, so the file keeps its size.
    oversized.replace(8, 8, std::string("\xff\xff\x00\x00\xff\xff\x00\x00", 8));
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"corrupt", zeroed},
        {"oversized", oversized},
        {"not a sheet", "\x89PNG\r\n\x1a\n and then some"},
    };
    for (const auto& [what, bytes] : cases) {
        Dir data, resources;
        for (const auto& entry : fs::directory_iterator(GRAINFIT_RESOURCES))
            if (entry.path().filename() != "sprites")
                fs::create_directory_symlink(entry.path(),
                                             resources.path / entry.path().filename());
        // A real folder with the genuine sheet.json, so that sheet.pix is the one thing wrong in
        // these resources.
        fs::create_directories(resources.path / "sprites");
        fs::copy_file(fs::path(GRAINFIT_RESOURCES) / "sprites" / "sheet.json",
                      resources.path / "sprites" / "sheet.json");
        std::ofstream(resources.path / "sprites" / "sheet.pix", std::ios::binary) << bytes;

        GameProcess game(data.str(), {"--resources", resources.str()});
        EXPECT_EQ(game.Send("scene")["scene"], "HomeScene") << what;
        EXPECT_EQ(game.Send("screenshot " + (data.path / "shot.png").string())["ok"], true) << what;
        EXPECT_EQ(game.Finish(), 0) << what;
        const std::string log = game.Stderr();
        EXPECT_NE(log.find("sheet.pix"), std::string::npos) << what << ": " << log;
        EXPECT_NE(log.find("no sprites will show"), std::string::npos) << what << ": " << log;
    }
}

// With progress stored the player is told it shows; on a first run (settings only) there is none
// to speak of.
TEST(Startup, AStoreInAReadOnlyFolderIsReadAndThePlayerIsToldChangesWillNotBeKept) {
    // `before` is played while the folder is still writable, `coin` is what the read-only run must
    // then show, and `text` is the key of the expected message in the language file.
    const struct {
        const char* what;
        std::vector<std::string> before;
        int coin;
        const char* text;
    } rows[] = {
        {"progress", {"store set coin 345", "store set level_unlock 12"}, 345, "txtStoreReadOnly"},
        {"a first run", {"store set sound 0"}, 100, "txtStoreReadOnlyNew"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Dir data;
        RunScript(data.str(), row.before);
        // Modes do not stop root, so as root the game runs as the unprivileged user, who may read
        // the folder but not write it.
        std::vector<std::string> launcher;
        // That user may not enter the folder of the clone, so it runs a copy of the game, its
        // server and its resources in a folder anyone may read.
        Dir kit;
        // This and `launcher` stay empty unless the test runs as root.
        std::string program;
        if (geteuid() == 0) {
            launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            const fs::path built = fs::path(GRAINFIT_BINARY).parent_path();
            for (const char* name : {"grainfit", "grainfit-db"})
                fs::copy_file(built / name, kit.path / name);
            fs::copy(GRAINFIT_RESOURCES, kit.path / "resources", fs::copy_options::recursive);
            fs::permissions(kit.path, fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
            // Folders need the execute bit to be entered, and the files directly in the kit are
            // the two programs, which need it to run. Files further down are resources and only
            // have to be readable.
            for (const auto& entry : fs::recursive_directory_iterator(kit.path))
                fs::permissions(entry.path(),
                                entry.is_directory() || entry.path().parent_path() == kit.path
                                    ? fs::perms::others_read | fs::perms::others_exec
                                    : fs::perms::others_read,
                                fs::perm_options::add);
            program = (kit.path / "grainfit").string();
            // The store is readable by its owner alone; that user stands in for the owner.
            for (const auto& entry : fs::directory_iterator(data.path))
                fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
        }
        // Without write permission on the folder no file can be created, renamed or removed in it.
        // This has to come after the run that fills the store.
        fs::permissions(data.path, fs::perms::owner_write, fs::perm_options::remove);
        std::string log;
        {
            GameProcess game(data.str(), {}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="}, launcher,
                             program);
            const auto store = game.Send("store")["store"];
            EXPECT_EQ(store["coin"], row.coin) << "the player's progress shows";
            // 100 is the coin count of a fresh store, so it marks the row that stored no progress
            // and has no unlocked level to compare.
            if (row.coin != 100) {
                EXPECT_EQ(store["level_unlock"], 12);
            }
            const auto dialog = game.Send("dialog")["dialog"];
            // The message is looked up in the language file, so rewording it does not break the
            // test. The game is started with an English locale to match.
            std::ifstream english(fs::path(GRAINFIT_RESOURCES) / "language" / "EN.json");
            const auto texts = nlohmann::json::parse(english);
            EXPECT_EQ(dialog["text"], texts[row.text]) << dialog.dump();
            const auto set = game.Send("store set coin 1");
            EXPECT_EQ(set["ok"], false);
            EXPECT_NE(set["error"].get<std::string>().find("cannot be written"), std::string::npos)
                << set.dump();
            EXPECT_EQ(game.Send("dialog ok")["ok"], true);
            EXPECT_EQ(game.Send("scene")["scene"], "HomeScene");
            EXPECT_EQ(game.Send("quit")["ok"], true);
            EXPECT_EQ(game.Finish(), 0);
            log = game.Stderr();
        }
        // The run further down expects a writable store, so the permission goes back before it.
        fs::permissions(data.path, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_NE(log.find("changes will not be kept"), std::string::npos) << log;
        EXPECT_EQ(log.find("moved aside"), std::string::npos) << log;
        // A store that merely cannot be written must not be treated as a broken one and set aside
        // under another name.
        for (const auto& entry : fs::directory_iterator(data.path))
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos)
                << entry.path();
        // The refused `store set coin 1` must have left no trace: the rows still read 345 and 100.
        const auto later = RunScript(data.str(), {"store", "dialog"});
        EXPECT_EQ(later[0]["store"]["coin"], row.coin) << "the store is untouched";
        EXPECT_TRUE(later[1]["dialog"].is_null()) << "a writable store says nothing";
    }
}
