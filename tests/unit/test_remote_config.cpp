// The remote configuration: its numbers, and the fetch at start-up steering the rewarded videos.
#include <gtest/gtest.h>
#include <httplib.h>

#include "ads/VantroAdsManager.h"
#include "app/GameScenes.h"
#include "app/OnlineSetup.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "online/FirebaseManager.h"
#include "platform/services/MobileAds.h"
#include "platform/services/NimboAds.h"
#include "unit/HttpTestPeer.h"
#include "unit/TestWorld.h"

using VantroGame::VantroExecute;

namespace {

// A number counts when it is whole and fits an int, so 5.0 gives 5, while 5.5 and 2147483648, one
// past the largest int, do not. One bad part spoils the whole document: a valid Admob_Ads of 1
// beside a malformed MoreGame still leaves the default 2.
TEST(RemoteConfigNumbers, OnlyWholeIntsAreTaken) {
    struct Row {
        std::string doc;
        int admob;  // 2 with the defaults
    } rows[] = {
        {R"({"Admob_Ads":5})", 5},
        {R"({"Admob_Ads":5.0})", 5},
        {R"({"Admob_Ads":-4})", -4},
        {R"({"Admob_Ads":5.5})", 2},
        {R"({"Admob_Ads":1e30})", 2},
        {R"({"Admob_Ads":-1e30})", 2},
        {R"({"Admob_Ads":18446744073709551615})", 2},
        {R"({"Admob_Ads":2147483648})", 2},
        {R"({"Admob_Ads":true})", 2},
        {R"({"Admob_Ads":[1]})", 2},
        {R"({"Admob_Ads":1,"MoreGame":{"appName":"A"}})", 2},
        {R"({"Admob_Ads":1,"MoreGame":[{"appName":7}]})", 2},
        {R"({"Admob_Ads":3,"MoreGame":[{"appName":"A","appId":"a"}]})", 3},
        // Nested past what the document needs: refused, never walked.
        {R"({"Admob_Ads":1,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", 2},
        {R"({"Admob_Ads":1,"x":[[[[[[[[1]]]]]]]]})", 2},
        {"{\"Admob_Ads\":1,\"appName\":\"\xff\"}", 2},
    };
    // Each row gets a fresh world, so a value taken from one document cannot pass for the result
    // of the next.
    for (const Row& row : rows) {
        TestWorld w;
        LogCapture log;
        VantroExecute& app = w.Make<VantroExecute>();
        app.ProcessData(1, row.doc);
        // The message shows 80 characters at most, since one document is over 200000 long.
        EXPECT_EQ(app.Admob_Ads, row.admob) << row.doc.substr(0, 80);
        // No row sets 2 as a valid value, so 2 means the document was refused, and a refusal has
        // to be logged.
        if (row.admob == 2) {
            EXPECT_TRUE(log.Contains("Remote configuration unusable")) << row.doc.substr(0, 80);
        }
    }
}

// The game from its start-up scene, with the database at `address`.
struct StartedGame {
    TestWorld w;
    explicit StartedGame(const std::string& address, const std::string& locale = "") {
        // Language and address go in before the scene loads, because a test checks what became of
        // them straight after construction, with no frame in between.
        w.services.deviceLanguage = locale;
        SetDatabaseUrlFlag(address);
        RegisterGameScenes(*w.engine);
        w.engine->LoadSceneNow(Scenes::SPLASH);
    }
    // The flag is not part of the world and would otherwise carry this address into the next test.
    ~StartedGame() { SetDatabaseUrlFlag(""); }
    void ShowVideo() {
        w.Frames(60);  // the first video loads
        VantroGame::VantroAdsManager::Instance().ShowVideoReward([](bool) {});
        w.Frames(1);
    }
};

TEST(RemoteConfigFetch, TheDocumentSteersTheVideosAndAFailureGivesTheDefaults) {
    HttpTestPeer peer;
    // Weights of 0 and 3 favour the second network, while the defaults of 2 and 1 favour the
    // mobile ads, so the video that opens shows which settings are in force.
    peer.Put("Config", {{"Admob_Ads", 0}, {"Nimbo_Ads", 3}, {"Time_Ads", 45}});
    {
        StartedGame game(peer.Url(), "es_ES");
        VantroExecute& app = VantroExecute::Instance();
        EXPECT_EQ(VantroGame::FirebaseManager::Instance().FirebaseUrl, peer.Url());
        EXPECT_EQ(app.CountyCode, "ES");
        // The answer arrives some frames later. Nimbo_Ads is the value to wait for because 3
        // differs from its default of 1.
        ASSERT_TRUE(FramesUntil(*game.w.engine, [&] { return app.Nimbo_Ads == 3; }));
        EXPECT_EQ(app.Admob_Ads, 0);
        EXPECT_EQ(app.Time_Ads, 45);
        EXPECT_EQ(app.adsReplay, 0);
        ASSERT_EQ(peer.Requests().size(), 1u);
        EXPECT_EQ(peer.Requests()[0].path, "/Config.json");
        game.ShowVideo();
        EXPECT_TRUE(game.w.nimboAds->IsShowing());
        EXPECT_FALSE(game.w.mobileAds->RewardBasedVideo().IsShowing());
    }
    // From here the peer still answers, but with an error, so the first address below fails by its
    // reply and not for want of a connection.
    peer.Override("/Config.json", [](auto&, httplib::Response& res) { res.status = 503, res.set_content(RtdbError("Unavailable"), "application/json"); });
    for (const std::string& address : {peer.Url(), std::string("http://127.0.0.1:1"), std::string("")}) {
        SCOPED_TRACE(address);
        StartedGame game(address);
        VantroExecute& app = VantroExecute::Instance();
        // However the fetch fails, the app must end with the default weights, 2 against 1, which
        // open the mobile video.
        ASSERT_TRUE(FramesUntil(*game.w.engine, [&] { return app.Nimbo_Ads == 1; }));
        EXPECT_EQ(app.Admob_Ads, 2);
        EXPECT_EQ(app.Banner_Ads, 1);
        game.ShowVideo();
        EXPECT_TRUE(game.w.mobileAds->RewardBasedVideo().IsShowing());
        EXPECT_FALSE(game.w.nimboAds->IsShowing());
    }
}

TEST(RemoteConfigFetch, AskedOnceOneFrameAfterTheAppStateStarts) {
    TestWorld w;
    std::vector<std::uint64_t> askedAt;
    // The fetcher is shared by every VantroExecute. It is put back at the end because the
    // replacement refers to this test's local variables, which are gone once the test returns.
    const auto installed = VantroExecute::configFetcher;
    VantroExecute::configFetcher = [&](std::function<void(int, std::string)> done) {
        askedAt.push_back(w.engine->Time().FrameCount());
        // Answers inside the call itself, so no frames are needed for the value to arrive.
        done(1, R"({"Nimbo_Ads":4})");
    };
    VantroExecute& app = w.Make<VantroExecute>();
    w.Frames(1);  // Start
    const std::uint64_t started = w.engine->Time().FrameCount();
    EXPECT_TRUE(askedAt.empty());
    w.Frames(5);
    // Five more frames pass but one request is recorded, so the app does not ask again on later
    // frames.
    ASSERT_EQ(askedAt.size(), 1u);
    EXPECT_EQ(askedAt[0], started + 1);
    EXPECT_EQ(app.Nimbo_Ads, 4);
    VantroExecute::configFetcher = installed;
}

// The sources are filled from the weakest to the strongest, and each new one must hide those
// before it.
TEST(RemoteConfigFetch, TheAddressComesFromTheFlagThenTheStoreThenTheGamesOwn) {
    TestWorld w;
    LogCapture log;
    EXPECT_EQ(DatabaseAddress(), "");
    UseLocalDatabase("http://127.0.0.1:4321");
    EXPECT_EQ(DatabaseAddress(), "http://127.0.0.1:4321");
    w.store.SetString("database_url", "https://example.invalid?ns=db");
    EXPECT_EQ(DatabaseAddress(), "https://example.invalid?ns=db");
    SetDatabaseUrlFlag("http://127.0.0.1:9000");
    EXPECT_EQ(DatabaseAddress(), "http://127.0.0.1:9000");
    // An address that is not accepted does not leave the earlier flag, port 9000, in force: the
    // lookup falls through to the stored address.
    SetDatabaseUrlFlag("file:///etc/passwd");
    EXPECT_EQ(DatabaseAddress(), "https://example.invalid?ns=db");
    EXPECT_TRUE(log.Contains("Ignoring the database address from --database-url"));
    // Both settings outlive the world, so they are cleared by hand.
    SetDatabaseUrlFlag("");
    UseLocalDatabase("");
}

TEST(RemoteConfigFetch, AFetchAskedWhileTheGamesOwnDatabaseStartsWaitsForIt) {
    TestWorld w;
    // From this call on, requests are held back until UseLocalDatabase reports how the start went.
    ExpectLocalDatabase();
    int ran = 0;
    WhenDatabaseKnown([&] { ++ran; });
    WhenDatabaseKnown([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    UseLocalDatabase("http://127.0.0.1:4321");
    // Both held callbacks run inside UseLocalDatabase, without a frame in between.
    EXPECT_EQ(ran, 2);
    WhenDatabaseKnown([&] { ++ran; });  // settled: at once
    EXPECT_EQ(ran, 3);
    // One that could not start settles too: the waiting fetches then fail and take the defaults.
    ExpectLocalDatabase();
    WhenDatabaseKnown([&] { ++ran; });
    UseLocalDatabase("");
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(DatabaseAddress(), "");
}

// The game's own database starts at the first request that needs it, once, and not for those that
// only want to hear where it is; a database named elsewhere never starts it.
TEST(RemoteConfigFetch, TheGamesOwnDatabaseStartsOnceAtTheFirstNeed) {
    TestWorld w;
    int starts = 0, ran = 0;
    ExpectLocalDatabase([&] { ++starts; });
    // WhenDatabaseKnown only queues the callback, while WhenDatabaseNeeded also sets off the start
    // handed to ExpectLocalDatabase.
    WhenDatabaseKnown([&] { ++ran; });
    EXPECT_EQ(starts, 0) << "a listener is no need";
    WhenDatabaseNeeded([&] { ++ran; });
    WhenDatabaseNeeded([&] { ++ran; });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ran, 0) << "they wait for its address";
    UseLocalDatabase("http://127.0.0.1:4321");
    // One listener and two requests were waiting, which makes 3.
    EXPECT_EQ(ran, 3);
    WhenDatabaseNeeded([&] { ++ran; });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ran, 4);

    // A second round with a new starter. As the flag names another database, starts stays at 1 and
    // the callback runs without waiting.
    ExpectLocalDatabase([&] { ++starts; });
    SetDatabaseUrlFlag("http://127.0.0.1:9000");
    WhenDatabaseNeeded([&] { ++ran; });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ran, 5) << "the named database is used at once";
    SetDatabaseUrlFlag("");
    UseLocalDatabase("");
}

}  // namespace
