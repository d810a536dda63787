// Hostile outside input through the real binary: flags, console lines, stored values and damaged
// resource files. Each row either ends with its exit code and a log line, or the run goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "scenario/GameProcess.h"

namespace fs = std::filesystem;

namespace {
// A resources folder of links to the real files, so a row can damage or drop one of them.
void LinkResources(const fs::path& to) {
    // Compiled-in path of the real resources. It is only read here; the rows change links under
    // `to`, not the files behind them.
    const fs::path from = GRAINFIT_RESOURCES;
    // The walk yields a folder before its contents, so the parent folder already exists when a
    // file's link is made in it.
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directories(target);
        else
            fs::create_symlink(entry.path(), target);
    }
}

// Puts `text` in place of a file, or leaves the file missing when `text` is empty: that is how the
// missing-level and missing-sound rows work.
void Replace(const fs::path& file, const std::string& text) {
    // The path is normally a link made by LinkResources. Removing it drops the link alone; opening
    // it for writing instead would follow the link and overwrite the real resource for every later
    // run.
    fs::remove(file);
    if (!text.empty()) std::ofstream(file, std::ios::binary) << text;
}

// Writes rows straight into a fresh settings store, as another program or a damaged disk could.
void StoreRows(const fs::path& dataDir, const std::vector<std::string>& inserts) {
    sqlite3* db = nullptr;
    // A fatal assertion returns from this function only, so after a failed open the row still
    // starts the game, with the failure recorded.
    ASSERT_EQ(sqlite3_open((dataDir / "settings.db").string().c_str(), &db), SQLITE_OK);
    // `value` has no declared type, so SQLite converts nothing on insert: 2.5 stays a real, 'many'
    // a text and X'00FF' a blob. The plain CREATE fails if the table already exists, so this must
    // run once per folder and before the game.
    std::string sql = "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;";
    // Each entry is a complete parenthesised tuple pasted in as SQL: "('coin', 99999999999)"
    // becomes INSERT INTO settings VALUES ('coin', 99999999999);. Quoting is up to the row.
    for (const auto& values : inserts) sql += "INSERT INTO settings VALUES " + values + ";";
    char* error = nullptr;
    // Execution stops at the first failing statement, so the rows after it are not stored. `error`
    // stays null on success, hence the fallback text; freeing a null pointer is harmless.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// One table entry. `prepare` runs before the process starts, and `lines` are sent only when
// `exitCode` is -1; a row that expects an exit code ignores them.
struct Row {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const fs::path& data, const fs::path& resources)> prepare;
    std::vector<std::string> lines;  // sent in order; each must get one JSON answer
    int exitCode;                    // -1: the run goes on and a later "scene" still answers
    const char* logged;              // a fragment of stderr, or null
    // The default lets a row stop after `logged`, as all the rows below do.
    std::vector<std::string> env = {};
};

// Rows without preparation must use this very object: the test recognises it by its type, and each
// lambda has a type of its own. Another empty lambda would count as preparation and add a
// --resources flag to the run.
const auto NOTHING = [](const fs::path&, const fs::path&) {};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Flags.
        {"seed past 64 bits", {"--seed", "99999999999999999999999"}, NOTHING, {}, 2, "--seed must be at most"},
        {"seed not a number", {"--seed", "abc"}, NOTHING, {}, 2, "--seed needs a whole number"},
        {"script that does not exist", {"--script", "/nonexistent/script.txt"}, NOTHING, {}, 2, "cannot be read"},
        {"resources that do not exist", {"--resources", "/nonexistent/res"}, NOTHING, {}, 2, "is not a folder"},
        {"flag without its value", {"--language"}, NOTHING, {}, 2, "needs a value"},
        {"unknown language", {"--language", "klingon\xff"}, NOTHING, {}, 2, "\"klingon\xff\": choose TR, EN"},
        {"unknown mode", {"--mode", "sideways"}, NOTHING, {}, 2, "\"sideways\": choose grainfit, hard, level"},
        {"unknown scene", {"--scene", "Nowhere"}, NOTHING, {}, 2, "\"Nowhere\": choose HomeScene, GrainfitScene"},
        {"database that is no web address", {"--database-url", "ftp://x"}, NOTHING, {}, 2, "\"ftp://x\" is not a web"},
        // Console lines.
        {"raw invalid bytes in lines",
         {},
         NOTHING,
         {"tap \xff\xfe", "store set \xc3 1", "text \xed\xa0\x80", "store set FbId \"\xff\"", std::string("lo\0ad", 5)},
         -1,
         nullptr},
        {"numbers that overflow",
         {},
         NOTHING,
         {"step 1e999", "pointer down 99999999999999999999 0", "world up 0 1e30", "store set coin 99999999999",
          "store set coin -99999999999", "step 3601", "store"},
         -1,
         nullptr},
        {"stored texts through the console",
         {},
         NOTHING,
         {"store set savegamegrainfit \"\\u00ff,999999999999,-1,abc\"", "store set leader_me \"{\\\"Score\\\":\\\"x\\\"}\"",
          "store set listbest_user \"{\\\"Items\\\":[{\\\"Score\\\":[]},7]}\"", "store set run_tutorial 0",
          "load GrainfitScene", "state", "store"},
         -1,
         nullptr},
        // Stored values written before start, some with invalid UTF-8.
        {"invalid stored values",
         {},
         [](const fs::path& data, const fs::path&) {
             // CAST from a blob to TEXT keeps the bytes unchecked, which is how invalid UTF-8 gets
             // into both a key and values here. The two eleven-digit numbers lie outside the
             // 32-bit range but fit SQLite's 64-bit integers.
             StoreRows(data, {"('FbId', CAST(X'66FF80' AS TEXT))", "(CAST(X'6BFF' AS TEXT), 'v')",
                              "('savegamegrainfit', CAST(X'302CFF2C30' AS TEXT))", "('coin', 99999999999)",
                              "('bestscoregrainfit', -99999999999)", "('level_unlock', 'many')",
                              "('leader_me', '{\"Score\":[1],\"UserName\":{}}')", "('listbest_user', X'00FF')",
                              "('run_tutorial', 0)", "('sound', 2.5)"});
         },
         {"store", "load GrainfitScene", "state", "objects", "text ScoreLabel", "dialog", "store"},
         -1,
         nullptr},
        // Damaged resource files in a copied resources folder.
        {"sprite-sheet value of the wrong type",
         {},
         [](const fs::path&, const fs::path& res) { Replace(res / "sprites" / "sheet.json", R"({"frames":{"":{"ppu":[]}}})"); },
         {"load GrainfitScene", "objects"},
         -1,
         "\"ppu\" is not usable"},
        {"sprite-sheet not JSON",
         {},
         [](const fs::path&, const fs::path& res) { Replace(res / "sprites" / "sheet.json", "{\"frames\":"); },
         {"objects"},
         -1,
         "Sprite sheet description is not valid"},
        {"sprite-sheet pixel file cut short",
         {},
         [](const fs::path&, const fs::path& res) {
             std::ifstream in(fs::path(GRAINFIT_RESOURCES) / "sprites" / "sheet.pix", std::ios::binary);
             const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             // Keeps the first half, rounded down: 1001 bytes would leave 500.
             Replace(res / "sprites" / "sheet.pix", bytes.substr(0, bytes.size() / 2));
         },
         {"step 0.2", "load GrainfitScene", "screenshot /dev/null"},
         -1,
         "Sprite sheet pixels"},
        {"language file of the wrong types",
         {"--language", "EN"},
         [](const fs::path&, const fs::path& res) {
             // The brackets balance, so this is well-formed JSON: a list, a number far beyond any
             // integer type and 60 nested arrays stand where the file is read, and the parser
             // alone cannot reject them as syntax.
             Replace(res / "language" / "EN.json", R"({"txtNewGame":[1,{"a":null}],"txtPlay":7e300,"x":)" +
                                                       std::string(60, '[') + std::string(60, ']') + "}");
         },
         {"language", "objects"},
         -1,
         nullptr},
        {"language file not JSON",
         {"--language", "EN"},
         [](const fs::path&, const fs::path& res) { Replace(res / "language" / "EN.json", "\xff\xfe{"); },
         {"language"},
         -1,
         "does not parse"},
        {"missing level file",
         {"--mode", "level"},
         [](const fs::path& data, const fs::path& res) {
             Replace(res / "level" / "level1.txt", "");
             StoreRows(data, {"('run_tutorial', 0)"});
         },
         {"load GrainfitScene", "state"},
         -1,
         "level/level1"},
        {"damaged level and tutorial files",
         {},
         [](const fs::path&, const fs::path& res) {
             // The first number has 20 digits and exceeds even an unsigned 64-bit integer, whose
             // largest value is 18446744073709551615.
             Replace(res / "level" / "level1.txt", "99999999999999999999 101 -5 abc\n\xff");
             // 4294967296 is 2^32, one past the unsigned 32-bit maximum; cut to 32 bits it would
             // turn into 0.
             Replace(res / "level" / "tutorial1.txt", "4294967296 102 101\n");
         },
         {"load GrainfitScene", "state", "store set run_tutorial 0", "load HomeScene", "store set level_unlock 1",
          "load GrainfitScene", "state"},
         -1,
         nullptr},
        {"missing sound and music files",
         {},
         [](const fs::path&, const fs::path& res) {
             // Both files go, but the row's log check names only the click sound.
             Replace(res / "sounds" / "click.wav", "");
             Replace(res / "music" / "background.wav", "");
         },
         {"load GrainfitScene", "sounds"},
         -1,
         "sounds/click.wav"},
    };
    return rows;
}
}  // namespace

TEST(HostileInput, EveryRowEndsCleanlyOrGoesOn) {
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.what);
        // Declared inside the loop, so each row has its own folders, and before `game`, so they
        // are destroyed after it.
        ScenarioDir data, resources;
        std::vector<std::string> args = r.args;
        // `target_type` gives the type of the callable held by the std::function, so this is false
        // exactly for rows that hold NOTHING. Those run without an added --resources, which leaves
        // the row testing that flag with only its own value.
        const bool ownResources = r.prepare.target_type() != typeid(NOTHING);
        if (ownResources) {
            LinkResources(resources.path);
            args.insert(args.end(), {"--resources", resources.str()});
        }
        // Must come after LinkResources, which creates the links that Replace swaps out, and
        // before the process starts, since the stored values and files are meant to be there from
        // the beginning.
        r.prepare(data.path, resources.path);
        GameProcess game(data.str(), args, r.env);
        if (r.exitCode >= 0) {
            EXPECT_EQ(game.Finish(), r.exitCode);
        } else {
            // An exception while talking to the game fails this row with its stderr and moves on
            // to the next one, skipping the exit and log checks below.
            try {
                for (const auto& line : r.lines) {
                    const auto answer = game.Send(line);
                    // Only the presence of "ok" counts: a refused line answers as properly as an
                    // accepted one.
                    EXPECT_TRUE(answer.is_object() && answer.contains("ok")) << answer.dump();
                }
                EXPECT_TRUE(game.Send("scene")["scene"].is_string());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what() << "\n" << game.Stderr();
                continue;
            }
            EXPECT_EQ(game.Finish(), 0);
        }
        const std::string log = game.Stderr();
        if (r.logged) {
            EXPECT_NE(log.find(r.logged), std::string::npos) << log;
        }
        // UndefinedBehaviorSanitizer prints this phrase and by default lets the program carry on,
        // so the exit code alone would not show it.
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
        // The C++ runtime prints "terminate called" when an exception goes uncaught.
        EXPECT_EQ(log.find("terminate"), std::string::npos) << log;
    }
}

// A question outlives the screen that asked it: answered after the board screen is gone, it
// changes nothing and touches nothing of that screen.
TEST(HostileInput, AQuestionAnsweredAfterItsScreenIsGoneChangesNothing) {
    ScenarioDir data;
    // Answers are indexed by command: a[4] is the tap, a[5] the open question, a[7] the late "ok",
    // a[8] the store and a[9] the scene.
    const auto a = RunScript(data.str(), {"store set run_tutorial 0", "store set coin 500", "load GrainfitScene",
                                          "step 1", "tap ChangeButton", "dialog", "load HomeScene", "dialog ok",
                                          "store", "scene"});
    EXPECT_EQ(a[4]["clicked"], true) << a[4].dump();
    // Fatal, because without an open question the unchanged coins below would prove nothing.
    ASSERT_TRUE(a[5]["dialog"].is_object()) << a[5].dump();
    EXPECT_EQ(a[7]["ok"], true) << a[7].dump();
    EXPECT_EQ(a[8]["store"]["coin"], 500) << "nothing paid for a queue that is gone";
    EXPECT_EQ(a[9]["scene"], "HomeScene");
}

// Nothing stored once makes a later run fail: the same store opens again and answers.
TEST(HostileInput, AStoreWrittenWithHostileValuesStartsAgain) {
    ScenarioDir data;
    // The first run writes, the second reads the same folder. 2147483647 is the largest signed
    // 32-bit value.
    RunScript(data.str(), {"store set FbId \"\\u00ff\\u0001\"", "store set k\xe2\x82\xac \"\xe2\x82\xac\"",
                           "store set savegamegrainfit \"1,2,3\"", "store set coin 2147483647"});
    const auto a = RunScript(data.str(), {"store", "load GrainfitScene", "scene"});
    EXPECT_EQ(a[0]["store"]["FbId"], "\xc3\xbf\x01");
    EXPECT_EQ(a[0]["store"]["k\xe2\x82\xac"], "\xe2\x82\xac");
    // The home screen shows the diamonds, and reading them brings the stored number back into its
    // range (MAX_COIN) and writes it back.
    EXPECT_EQ(a[0]["store"]["coin"], 999999999);
    EXPECT_EQ(a[2]["scene"], "GrainfitScene");
}
