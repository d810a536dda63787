/*
 * Exercises the game's long-lived managers on a headless engine: singleton lookup, the list
 * shuffle, the start-up values of the app object, its reading of the server's configuration, and
 * the analytics set-up after the dependency check. The tests create managers by hand and run a few
 * frames when the manager's start has to happen. What a manager reads while it is being made, such
 * as stored values, must be in place before that.
 */
#include <gtest/gtest.h>

#include "core/DataManager.h"
#include "app/Composition.h"
#include "core/SplashManager.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "unit/TestWorld.h"

using VantroGame::MODE_PLAY;
using VantroGame::VantroExecute;

// A singleton without any game behaviour, so a test can create, double or reload it freely. It
// sits outside a namespace, which is why the expected message names it plainly.
class Probe : public VantroGame::VantroSingleton<Probe> {};

TEST(VantroSingletonTest, AMissingManagerStopsTheProgramNamingWhatToCreate) {
    TestWorld w;
    EXPECT_FALSE(VantroExecute::Exists());
    // The death check runs the call in a child process, so this test goes on afterwards. The text
    // is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(VantroExecute::Instance(), "No VantroGame::VantroExecute exists: add one with "
                                            "AddComponent<VantroGame::VantroExecute>\\(\\)");
    EXPECT_DEATH(Probe::Instance(), "No Probe exists");
    EXPECT_EQ(w.engine->FindObjectOfType<Probe>(), nullptr);
    VantroExecute& made = w.Make<VantroExecute>();
    EXPECT_EQ(&VantroExecute::Instance(), &made);
}

TEST(VantroSingletonTest, WithTwoInTheSceneReturnsOneAndCreatesNothing) {
    TestWorld w;
    Probe& first = w.engine->CreateObject("p1").AddComponent<Probe>();
    w.engine->CreateObject("p2").AddComponent<Probe>();
    const auto before = w.engine->Objects().size();
    Probe& second = *w.engine->FindObjectsOfType<Probe>()[1];
    Probe& found = Probe::Instance();
    // Which of the two is returned is left open; what counts is that a second call gives the same
    // one and that the object count has not grown.
    EXPECT_TRUE(&found == &first || &found == &second);
    EXPECT_EQ(&Probe::Instance(), &found);
    EXPECT_EQ(w.engine->Objects().size(), before);
}

TEST(VantroSingletonTest, AnInstanceDiesWithItsScene) {
    TestWorld w;
    w.engine->RegisterScene("A", [](engine::Engine& e) { e.CreateObject("probe").AddComponent<Probe>(); });
    w.engine->LoadSceneNow("A");
    // The id is kept rather than a pointer: the first probe is gone after the reload, and a new
    // one could be given the same address.
    const auto a = Probe::Instance().Id();
    w.engine->LoadSceneNow("A");
    const auto b = Probe::Instance().Id();
    EXPECT_NE(a, b);
    EXPECT_EQ(Probe::Instance().gameObject().Name(), "probe");
}

TEST(ShuffleListTest, EmptiesItsInputAndKeepsEveryElement) {
    TestWorld w;
    std::vector<int> none;
    EXPECT_TRUE(VantroExecute::ShuffleList(none).empty());
    std::vector<int> one{7};
    EXPECT_EQ(VantroExecute::ShuffleList(one), std::vector<int>{7});
    EXPECT_TRUE(one.empty());
    // Thirty-one different numbers: sorting the result shows a lost or doubled element, and a fair
    // shuffle returns the original order about once in 31! tries.
    std::vector<int> all(31);
    std::iota(all.begin(), all.end(), 0);
    auto shuffled = VantroExecute::ShuffleList(all);
    EXPECT_TRUE(all.empty());
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(31);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(shuffled, expected);
}

TEST(VantroExecuteTest, LevelsComeFromTheStoreAndModeStartsAsStandard) {
    TestWorld w;
    // Stored before the manager is made, because the level is expected without running a frame.
    w.store.SetInt("level_unlock", 9);
    VantroExecute& app = w.Make<VantroExecute>();
    EXPECT_EQ(app.Level, 9);
    EXPECT_EQ(app.LevelUnLock, 9);
    EXPECT_EQ(app.modeGame, MODE_PLAY::grainfit);
    EXPECT_EQ(app.Admob_Ads, 2);
    // No frame has run yet, so this is the value before the start. The next test sees 1 after
    // three frames.
    EXPECT_EQ(app.Nimbo_Ads, 0);
}

TEST(VantroExecuteTest, StartLoadsTheDeviceLanguageAndFallsBackOnConfigDefaults) {
    TestWorld w;
    // Set before the frames run, since the language is chosen during start-up; es_ES leads to the
    // file SP.
    w.services.deviceLanguage = "es_ES";
    InstallAppHooks();
    w.Make<LanguageManager>();
    VantroExecute& app = w.Make<VantroExecute>();
    w.Frames(3);
    EXPECT_EQ(LanguageManager::Instance().loadedFile, "SP");
    EXPECT_EQ(w.engine->TargetFrameRate(), 60);
    EXPECT_EQ(app.Admob_Ads, 2);
    EXPECT_EQ(app.Nimbo_Ads, 1) << "no database client: defaults";
    EXPECT_EQ(app.Banner_Ads, 1);
}

TEST(VantroExecuteTest, ProcessDataCases) {
    struct Case {
        const char* what;
        int status;
        std::string data;
        int admob, nimbo, time, apps;
    };
    // Two outcomes: an answer that fails or cannot be read whole gives the defaults 2, 1, 30 and
    // no apps, while a good table replaces them all and a field it lacks becomes 0. One bad number
    // spoils the table: with 1e300 beside Nimbo_Ads 3, Nimbo_Ads ends as 1, not 3.
    const Case cases[] = {
        {"failed request", 0, "timeout", 2, 1, 30, 0},
        {"empty answer", 1, "", 2, 1, 30, 0},
        {"null table", 1, "null", 2, 1, 30, 0},
        {"garbage", 1, "<html>", 2, 1, 30, 0},
        {"wrong type", 1, R"({"Admob_Ads":"many"})", 2, 1, 30, 0},
        {"number past an int", 1, R"({"Admob_Ads":1e300,"Nimbo_Ads":3})", 2, 1, 30, 0},
        {"whole float", 1, R"({"Admob_Ads":4.0,"Nimbo_Ads":3})", 4, 3, 0, 0},
        {"only weights", 1, R"({"Admob_Ads":0,"Nimbo_Ads":3})", 0, 3, 0, 0},
        {"empty more games", 1, R"({"Admob_Ads":1,"MoreGame":[]})", 1, 0, 0, 0},
        {"two more games", 1, R"({"Time_Ads":45,"MoreGame":[{"appName":"A"},{"appName":"B"}]})", 0, 0, 45, 2},
    };
    for (const Case& c : cases) {
        // A new world for each row, so no value can carry over from the row before.
        TestWorld w;
        VantroExecute& app = w.Make<VantroExecute>();
        app.ProcessData(c.status, c.data);
        EXPECT_EQ(app.Admob_Ads, c.admob) << c.what;
        EXPECT_EQ(app.Nimbo_Ads, c.nimbo) << c.what;
        EXPECT_EQ(app.Time_Ads, c.time) << c.what;
        EXPECT_EQ(app.listApp.size(), static_cast<std::size_t>(c.apps)) << c.what;
    }
}

TEST(VantroExecuteTest, HiddenGameStopsTime) {
    TestWorld w;
    w.Make<LanguageManager>();  // its start loads the texts once the hooks are in
    VantroExecute& app = w.Make<VantroExecute>();
    w.Frames(2);  // the social SDK finishes its start-up
    w.social->SetGameShown(false);
    EXPECT_EQ(w.engine->Time().TimeScale(), 0);
    w.social->SetGameShown(true);
    EXPECT_EQ(w.engine->Time().TimeScale(), 1);
    EXPECT_EQ(w.social->Activations(), 1);
    (void)app;
}

TEST(SplashManagerTest, DependencyResultConfiguresAnalyticsOnlyWhenAvailable) {
    TestWorld w;
    SplashManager& splash = w.engine->CreateObject("s").AddComponent<SplashManager>();
    LogCapture log;
    // The refusal comes first to show that it is not final: a later Available on the same object
    // still completes the set-up.
    splash.OnDependencyChecked(engine::DependencyStatus::UnavailableOther);
    EXPECT_FALSE(splash.firebaseInitialized);
    EXPECT_TRUE(log.Contains("Could not resolve all Firebase dependencies: UnavailableOther"));
    splash.OnDependencyChecked(engine::DependencyStatus::Available);
    EXPECT_TRUE(splash.firebaseInitialized);
    EXPECT_EQ(w.analytics.UserId(), "grainfit_ios");
    EXPECT_EQ(w.analytics.MinimumSessionSeconds(), 10);
    EXPECT_EQ(w.analytics.SessionTimeoutSeconds(), 1800);
    EXPECT_TRUE(log.Contains("Enabling data collection."));
}
