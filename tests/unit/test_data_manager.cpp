/*
 * Checks how saved values are read, written and repaired through DataManager, and how leader
 * records pass through JsonHelper. The fixture holds a TestWorld with its settings store and a
 * VantroExecute, whose modeGame picks the key that the score and board accessors use. Some tests
 * write through DataManager and look at the raw store; others plant raw values and read them back
 * through DataManager, so key names and ranges are held from both sides. Writes become durable
 * only when a frame ends, so the test about the disk has to run frames.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/DataManager.h"
#include "core/PlayerAccount.h"
#include "core/GameLimits.h"
#include "core/JsonHelper.h"
#include "core/VantroExecute.h"
#include "unit/TestWorld.h"

using VantroGame::MODE_PLAY;
using VantroGame::VantroExecute;

namespace {
class DataManagerTest : public ::testing::Test {
protected:
    // Must stay declared before app: members are initialised in order of declaration, and app is
    // made by calling Make on this world.
    TestWorld w;
    VantroExecute& app = w.Make<VantroExecute>();
};
}  // namespace

TEST_F(DataManagerTest, FreshInstallDefaults) {
    EXPECT_EQ(DataManager::GetCoin(), 100);
    EXPECT_EQ(DataManager::GetLevelUnlock(), 1);
    EXPECT_EQ(DataManager::GetRunTutorial(), 1);
    EXPECT_FALSE(PlayerAccount::Stored().SignedIn());
    EXPECT_EQ(DataManager::GetHighUser(), "");
    EXPECT_FALSE(DataManager::GetMeLeader().has_value());
    // These getters build their key from app.modeGame, so the defaults have to be checked once for
    // each mode.
    for (MODE_PLAY m : {MODE_PLAY::grainfit, MODE_PLAY::level, MODE_PLAY::classic}) {
        app.modeGame = m;
        EXPECT_EQ(DataManager::GetBest(), 0);
        EXPECT_EQ(DataManager::GetCurrentScore(), 0);
        EXPECT_EQ(DataManager::GetGame(), "");
    }
    EXPECT_EQ(DataManager::GetLanguage(), "") << "the desktop's language until the player chooses";
    EXPECT_FALSE(DataManager::GetFullScreen());
    EXPECT_FALSE(DataManager::GetColourBlind());
    EXPECT_EQ(DataManager::GetWindowWidth(), 0);
    EXPECT_EQ(DataManager::GetWindowHeight(), 0);
    EXPECT_EQ(DataManager::KeyTable().size(), 24u);  // with the two server addresses and the menus' choices
}

// A first run tells the player nothing about progress it does not have; settings are not progress.
TEST(DataManagerProgress, OnlyWhatThePlayerEarnedCountsAsProgress) {
    // Each row plants its values and states what HasProgress must answer. The row with defaults
    // written out shows that values count, not the presence of keys: coin 100 is no progress, coin
    // 345 is.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, engine::SettingsStore::Value>> stored;
        bool progress;
    } rows[] = {
        {"an empty store", {}, false},
        {"settings and addresses only",
         {{"sound", 0},
          {"music", 0},
          {"language", std::string("DE")},
          {"full_screen", 1},
          {"window_width", 800},
          {"window_height", 1200},
          {"database_url", std::string("http://127.0.0.1:9/")}},
         false},
        {"defaults written out",
         {{"coin", 100}, {"level_unlock", 1}, {"run_tutorial", 1}, {"savegame", std::string()}},
         false},
        {"diamonds", {{"coin", 345}}, true},
        {"a level reached", {{"level_unlock", 12}}, true},
        {"the tutorial done", {{"run_tutorial", 0}}, true},
        {"a best score in one way of play", {{"bestscoreclassic", 40}}, true},
        {"a saved board", {{"savegamegrainfit", std::string("{}")}}, true},
    };
    for (const auto& row : rows) {
        // A new world for each row. If coin 345 stayed in the store, the rows after it, which all
        // expect true, would pass for the wrong reason.
        TestWorld w;
        for (const auto& [key, value] : row.stored) {
            // get_if gives null when the variant holds no int; the other branch then needs a
            // string, as std::get throws on any other type.
            if (const int* n = std::get_if<int>(&value))
                w.store.SetInt(key, *n);
            else
                w.store.SetString(key, std::get<std::string>(value));
        }
        EXPECT_EQ(DataManager::HasProgress(), row.progress) << row.what;
    }
}

TEST_F(DataManagerTest, ModeKeysAreSeparateAndNamedAfterTheMode) {
    app.modeGame = MODE_PLAY::level;
    DataManager::SetBest(50);
    app.modeGame = MODE_PLAY::grainfit;
    // Still 0 although level holds 50, so the two modes do not share a key.
    EXPECT_EQ(DataManager::GetBest(), 0);
    app.modeGame = MODE_PLAY::classic;
    DataManager::SetBest(70);
    DataManager::SaveGame("-1,0");
    // The raw key is the prefix with the mode's name appended. The fallbacks -1 and "?" differ
    // from the expected values, so a missing key cannot pass.
    EXPECT_EQ(w.store.GetInt("bestscorelevel", -1), 50);
    EXPECT_EQ(w.store.GetInt("bestscoreclassic", -1), 70);
    EXPECT_EQ(w.store.GetString("savegameclassic", "?"), "-1,0");
    EXPECT_EQ(DataManager::ModeKey("currentScore"), "currentScoreclassic");
}

// An equal 30 and a lower 10 leave the stored 30 alone, and 31 replaces it, so a caller need not
// compare before calling.
TEST_F(DataManagerTest, SetBestOnlyRaises) {
    DataManager::SetBest(30);
    DataManager::SetBest(30);
    DataManager::SetBest(10);
    EXPECT_EQ(DataManager::GetBest(), 30);
    DataManager::SetBest(31);
    EXPECT_EQ(DataManager::GetBest(), 31);
}

// Starts from the fresh balance of 100: plus 40 is 140, minus 20 is 120, minus 5 is 115.
TEST_F(DataManagerTest, AddCoinAppliesTheChangeToTheBalanceAtWritingTime) {
    DataManager::AddCoin(40);
    DataManager::SetCoin(DataManager::GetCoin() - 20);
    DataManager::AddCoin(-5);
    EXPECT_EQ(DataManager::GetCoin(), 115);
}

TEST_F(DataManagerTest, WritesOfAFrameReachTheDiskInOneCommitAtItsEnd) {
    // A baseline, so commits made while the world was being set up do not affect the counts below.
    const int before = w.store.CommitCount();
    DataManager::SetCoin(12);
    DataManager::SetTutorialed();
    DataManager::SetCurrentScore(40);
    EXPECT_EQ(w.store.CommitCount(), before) << "a flush only asks for the commit that ends the frame";
    w.Frames(1);
    EXPECT_EQ(w.store.CommitCount(), before + 1);
    {
        // A second store opened on the file sees what was committed, so this proves the values
        // left the memory of w.store.
        engine::SettingsStore other;
        ASSERT_TRUE(other.Open(w.dir.File("settings.db")));
        EXPECT_EQ(other.GetInt("coin", 0), 12);
        EXPECT_EQ(other.GetInt("run_tutorial", 1), 0);
        // No mode was chosen in this test, so the key also shows that a new VantroExecute starts
        // in grainfit.
        EXPECT_EQ(other.GetInt("currentScoregrainfit", 0), 40);
    }
    w.Frames(3);
    EXPECT_EQ(w.store.CommitCount(), before + 1) << "frames that write nothing commit nothing";
}

TEST_F(DataManagerTest, StoredNumbersOutsideTheirRangeReadClampedWithALogLine) {
    struct Row {
        const char* key;
        int stored;
        // A plain function pointer. The full_screen rows can pass lambdas only because those
        // capture nothing.
        int (*read)();
        int expected;
    };
    // Rows sit on both sides of the limits: level_unlock 47 reads as LAST_LEVEL while 46 is kept,
    // and 0 reads as 1. Any positive full_screen, here 7, reads as on, and -1 as off.
    const Row rows[] = {
        {"coin", -5, DataManager::GetCoin, 0},
        {"coin", INT_MAX, DataManager::GetCoin, VantroGame::MAX_COIN},
        {"coin", 250, DataManager::GetCoin, 250},
        {"bestscoregrainfit", -1, DataManager::GetBest, 0},
        {"bestscoregrainfit", INT_MAX, DataManager::GetBest, VantroGame::MAX_SCORE},
        {"currentScoregrainfit", INT_MIN, DataManager::GetCurrentScore, 0},
        {"currentScoregrainfit", 1200, DataManager::GetCurrentScore, 1200},
        {"level_unlock", 0, DataManager::GetLevelUnlock, 1},
        {"level_unlock", 47, DataManager::GetLevelUnlock, VantroGame::LAST_LEVEL},
        {"level_unlock", INT_MAX, DataManager::GetLevelUnlock, VantroGame::LAST_LEVEL},
        {"level_unlock", 46, DataManager::GetLevelUnlock, 46},
        {"window_width", -300, DataManager::GetWindowWidth, 0},
        {"window_height", INT_MAX, DataManager::GetWindowHeight, 16384},
        {"window_width", 540, DataManager::GetWindowWidth, 540},
        {"full_screen", 7, [] { return DataManager::GetFullScreen() ? 1 : 0; }, 1},
        {"full_screen", -1, [] { return DataManager::GetFullScreen() ? 1 : 0; }, 0},
    };
    // The score rows name grainfit keys, so under another mode GetBest and GetCurrentScore would
    // look elsewhere.
    app.modeGame = MODE_PLAY::grainfit;
    for (const Row& r : rows) {
        w.store.SetInt(r.key, r.stored);
        // Opened after the raw write and renewed for each row, so the count below covers just this
        // row's two reads.
        LogCapture log;
        EXPECT_EQ(r.read(), r.expected) << r.key << " " << r.stored;
        // A row is out of range when the read changes the number: coin -5 becomes 0 and must log,
        // coin 250 stays 250 and must not.
        const bool outside = r.stored != r.expected;
        EXPECT_EQ(log.Contains(std::string("Stored ") + r.key), outside) << r.key << " " << r.stored;
        EXPECT_EQ(r.read(), r.expected) << r.key << " " << r.stored << ": read again";
        EXPECT_EQ(log.lines.size(), outside ? 1u : 0u) << "repaired on the first read, so logged once";
    }
}

TEST_F(DataManagerTest, TheMenusChoicesRoundTrip) {
    DataManager::SetLanguage("SP");
    DataManager::SetFullScreen(true);
    // The writing side applies the same bounds as the reading side: -20 becomes 0 and 99999
    // becomes 16384.
    DataManager::SetWindowSize(-20, 99999);
    EXPECT_EQ(w.store.GetString("language", ""), "SP");
    EXPECT_EQ(w.store.GetInt("full_screen", -1), 1);
    EXPECT_EQ(DataManager::GetWindowWidth(), 0) << "held to range on writing";
    EXPECT_EQ(DataManager::GetWindowHeight(), 16384);
    DataManager::SetFullScreen(false);
    EXPECT_FALSE(DataManager::GetFullScreen());
}

TEST_F(DataManagerTest, DiamondSumsSaturateAndWritesStayInRange) {
    DataManager::SetCoin(VantroGame::MAX_COIN - 3);
    // A plain int sum of MAX_COIN - 3 and INT_MAX would overflow, so the addition has to saturate.
    // INT_MIN then tests the floor at 0.
    DataManager::AddCoin(INT_MAX);
    EXPECT_EQ(DataManager::GetCoin(), VantroGame::MAX_COIN);
    DataManager::AddCoin(INT_MIN);
    EXPECT_EQ(DataManager::GetCoin(), 0);
    // From 0, plus 30 and minus 20 give 10, so the amount cut off at the floor is not carried as a
    // debt.
    DataManager::AddCoin(30);
    DataManager::AddCoin(-20);
    EXPECT_EQ(DataManager::GetCoin(), 10);
    LogCapture log;
    DataManager::SetLevelUnlock(VantroGame::LAST_LEVEL + 1);  // winning the last level
    EXPECT_EQ(w.store.GetInt("level_unlock", 0), VantroGame::LAST_LEVEL);
    DataManager::SetCurrentScore(-7);
    EXPECT_EQ(w.store.GetInt("currentScoregrainfit", -1), 0);
    // The log names the refused value, LAST_LEVEL + 1. Since the text says 47, this line must
    // change whenever LAST_LEVEL does.
    EXPECT_TRUE(log.Contains("Not storing level_unlock 47"));
}

TEST_F(DataManagerTest, LeaderRecordRoundTripAndEmptyMeansNone) {
    DataManager::SetMeLeader({"VN", "fb-1", 1234, "Lan"});
    const auto me = DataManager::GetMeLeader();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->CountryCode, "VN");
    EXPECT_EQ(me->Score, 1234);
    // An empty string and unparsable text both mean no record. Readable JSON with bad members is
    // treated differently, as the next test shows.
    w.store.SetString("leader_me", "");
    EXPECT_FALSE(DataManager::GetMeLeader());
    w.store.SetString("leader_me", "{not json");
    EXPECT_FALSE(DataManager::GetMeLeader());
}

// A stored record with members of the wrong type reads with defaults for those members and a log line.
TEST_F(DataManagerTest, StoredLeaderRecordOfWrongTypesReadsWithDefaults) {
    struct Case {
        const char* stored;
        int score;
        const char* userName;
        const char* logged;
    };
    // Text, an array, a number too large for int, a negative and 1e300 all turn Score into 0,
    // while 77.0 is accepted as 77. The good members of the same record are kept.
    const Case cases[] = {
        {R"({"Score":"1234","UserName":"Lan"})", 0, "Lan", "\"Score\""},
        {R"({"Score":[],"UserName":"Lan"})", 0, "Lan", "\"Score\""},
        {R"({"Score":99999999999999,"UserName":"Lan"})", 0, "Lan", "\"Score\""},
        {R"({"Score":-5,"UserName":"Lan"})", 0, "Lan", "\"Score\""},
        {R"({"Score":1e300,"UserName":"Lan"})", 0, "Lan", "\"Score\""},
        {R"({"Score":77,"UserName":12})", 77, "", "\"UserName\""},
        {R"({"Score":77.0,"UserName":"Lan","CountryCode":null})", 77, "Lan", "\"CountryCode\""},
    };
    for (const Case& c : cases) {
        w.store.SetString("leader_me", c.stored);
        LogCapture log;
        const auto me = DataManager::GetMeLeader();
        ASSERT_TRUE(me) << c.stored;
        EXPECT_EQ(me->Score, c.score) << c.stored;
        EXPECT_EQ(me->UserName, c.userName) << c.stored;
        EXPECT_TRUE(log.Contains(c.logged)) << c.stored;
    }
}

TEST(JsonHelperTest, AnUnreadableItemIsLeftOutAndTheOthersStay) {
    LogCapture log;
    const auto list = JsonHelper::FromJson<LeaderConfig>(
        R"({"Items":[{"FbId":"a","Score":30},{"FbId":"b","Score":"x"},7,{"FbId":"c","Score":10}]})");
    // The bare 7 keeps its place as a default record with an empty FbId, so there are four entries
    // and c stays at index 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Score, 30);
    EXPECT_EQ(list[1].FbId, "b");
    EXPECT_EQ(list[1].Score, 0);
    EXPECT_EQ(list[2].FbId, "");
    EXPECT_EQ(list[3].Score, 10);
    EXPECT_TRUE(log.Contains("\"Score\""));
    EXPECT_TRUE(log.Contains("not an object"));
    // Invalid UTF-8 in a record's text is written out replaced, not thrown.
    const std::string text = JsonHelper::ToJson(std::vector<LeaderConfig>{{"VN", "a\xff", 1, "b"}});
    EXPECT_NE(text.find("a\xEF\xBF\xBD"), std::string::npos) << text;
}

TEST(JsonHelperTest, ItemsWrapperRoundTripAndBadText) {
    const std::vector<LeaderConfig> list = {{"US", "a", 30, "A"}, {"FR", "b", 10, "B"}};
    const std::string text = JsonHelper::ToJson(list);
    // With position 0, rfind can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(text.rfind("{\"Items\":[", 0), 0u) << text;
    const auto back = JsonHelper::FromJson<LeaderConfig>(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].FbId, "b");
    EXPECT_NE(JsonHelper::ToJson(list, true).find('\n'), std::string::npos);
    LogCapture log;
    // This is valid JSON but lacks the Items wrapper; it ends in an empty list just as unparsable
    // text does.
    EXPECT_TRUE(JsonHelper::FromJson<LeaderConfig>("[1,2]").empty());
    EXPECT_TRUE(JsonHelper::FromJson<LeaderConfig>("garbage").empty());
    EXPECT_TRUE(log.Contains("JsonHelper"));
}
