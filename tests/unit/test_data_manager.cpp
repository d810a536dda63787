#include <gtest/gtest.h>

#include "core/DataManager.h"
#include "core/JsonHelper.h"
#include "core/VantroExecute.h"
#include "unit/TestWorld.h"

using VantroGame::MODE_PLAY;
using VantroGame::VantroExecute;

namespace {
class DataManagerTest : public ::testing::Test {
protected:
    TestWorld w;
    VantroExecute& app = VantroExecute::Instance();
};
}  // namespace

TEST_F(DataManagerTest, FreshInstallDefaults) {
    EXPECT_EQ(DataManager::GetCoin(), 100);
    EXPECT_EQ(DataManager::GetLevelUnlock(), 1);
    EXPECT_EQ(DataManager::GetRunTutorial(), 1);
    EXPECT_EQ(DataManager::GetFbId(), "");
    EXPECT_EQ(DataManager::GetHighUser(), "");
    EXPECT_FALSE(DataManager::GetMeLeader().has_value());
    for (MODE_PLAY m : {MODE_PLAY::grainfit, MODE_PLAY::level, MODE_PLAY::classic}) {
        app.modeGame = m;
        EXPECT_EQ(DataManager::GetBest(), 0);
        EXPECT_EQ(DataManager::GetCurrentScore(), 0);
        EXPECT_EQ(DataManager::GetGame(), "");
    }
    EXPECT_EQ(DataManager::KeyTable().size(), 18u);  // with the database address
}

TEST_F(DataManagerTest, ModeKeysAreSeparateAndNamedAfterTheMode) {
    app.modeGame = MODE_PLAY::level;
    DataManager::SetBest(50);
    app.modeGame = MODE_PLAY::grainfit;
    EXPECT_EQ(DataManager::GetBest(), 0);
    app.modeGame = MODE_PLAY::classic;
    DataManager::SetBest(70);
    DataManager::SaveGame("-1,0");
    EXPECT_EQ(w.store.GetInt("bestscorelevel", -1), 50);
    EXPECT_EQ(w.store.GetInt("bestscoreclassic", -1), 70);
    EXPECT_EQ(w.store.GetString("savegameclassic", "?"), "-1,0");
    EXPECT_EQ(DataManager::ModeKey("currentScore"), "currentScoreclassic");
}

TEST_F(DataManagerTest, SetBestOnlyRaises) {
    DataManager::SetBest(30);
    DataManager::SetBest(30);
    DataManager::SetBest(10);
    EXPECT_EQ(DataManager::GetBest(), 30);
    DataManager::SetBest(31);
    EXPECT_EQ(DataManager::GetBest(), 31);
}

TEST_F(DataManagerTest, AddCoinAppliesTheChangeToTheBalanceAtWritingTime) {
    DataManager::AddCoin(40);
    DataManager::SetCoin(DataManager::GetCoin() - 20);
    DataManager::AddCoin(-5);
    EXPECT_EQ(DataManager::GetCoin(), 115);
}

TEST_F(DataManagerTest, SettersFlush) {
    DataManager::SetCoin(12);
    DataManager::SetTutorialed();
    engine::SettingsStore other;
    ASSERT_TRUE(other.Open(w.dir.File("settings.db")));
    EXPECT_EQ(other.GetInt("coin", 0), 12);
    EXPECT_EQ(other.GetInt("run_tutorial", 1), 0);
}

TEST_F(DataManagerTest, LeaderRecordRoundTripAndEmptyMeansNone) {
    DataManager::SetMeLeader({"VN", "fb-1", 1234, "Lan"});
    const auto me = DataManager::GetMeLeader();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->CountryCode, "VN");
    EXPECT_EQ(me->Score, 1234);
    w.store.SetString("leader_me", "");
    EXPECT_FALSE(DataManager::GetMeLeader());
    w.store.SetString("leader_me", "{not json");
    EXPECT_FALSE(DataManager::GetMeLeader());
}

TEST(JsonHelperTest, ItemsWrapperRoundTripAndBadText) {
    const std::vector<LeaderConfig> list = {{"US", "a", 30, "A"}, {"FR", "b", 10, "B"}};
    const std::string text = JsonHelper::ToJson(list);
    EXPECT_EQ(text.rfind("{\"Items\":[", 0), 0u) << text;
    const auto back = JsonHelper::FromJson<LeaderConfig>(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].FbId, "b");
    EXPECT_NE(JsonHelper::ToJson(list, true).find('\n'), std::string::npos);
    LogCapture log;
    EXPECT_TRUE(JsonHelper::FromJson<LeaderConfig>("[1,2]").empty());
    EXPECT_TRUE(JsonHelper::FromJson<LeaderConfig>("garbage").empty());
    EXPECT_TRUE(log.Contains("JsonHelper"));
}
