#include <gtest/gtest.h>

#include <set>

#include "ads/VantroAdsManager.h"
#include "app/GameScenes.h"
#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/services/VideoOverlay.h"
#include "unit/TestWorld.h"

using engine::PointerPhase;
using engine::VideoOverlay;
using engine::VideoStandInSettings;
using VantroGame::VantroAdsManager;
using VantroGame::VantroExecute;

namespace {

// The game from its start-up scene to the home screen, with a reward caller like the game-over
// panel's: 20 diamonds on true.
struct AdsWorld {
    TestWorld w;
    std::vector<bool> results;

    // Store switches are set before this, so the first load already sees them.
    void Start() {
        // The scenes have to be registered before one can be loaded by name.
        RegisterGameScenes(*w.engine);
        w.engine->LoadSceneNow(Scenes::SPLASH);
        w.Frames(3);
        Wait(1);  // the first video loads
    }
    // The fraction is cut off and one frame added, so the wait is never short: 1 second gives 61
    // frames.
    void Wait(double realSeconds) { w.Frames(static_cast<int>(realSeconds * 60) + 1); }
    void Set(const char* key, int value) { w.store.SetInt(key, value); }
    // Takes effect at the next Show, since the manager chooses the network then and not when the
    // videos load.
    void Weights(int admob, int nimbo) {
        VantroExecute::Instance().Admob_Ads = admob;
        VantroExecute::Instance().Nimbo_Ads = nimbo;
    }
    VantroAdsManager& Ads() { return VantroAdsManager::Instance(); }
    void Show() {
        // The callback keeps a pointer to this object, so an AdsWorld must stay in place while a
        // video is open. Recording false as well lets a test tell a refusal from a callback that
        // never came.
        Ads().ShowVideoReward([this](bool rewarded) {
            results.push_back(rewarded);
            if (rewarded) Ads().ProcessRewardDiamond(20);
        });
    }
    // Presses and releases on the centre of the named object, one frame each, as a finger would.
    void Tap(const char* name) {
        engine::GameObject* o = w.engine->Find(name);
        // A failed assertion leaves Tap only; the calling test goes on.
        ASSERT_NE(o, nullptr) << name;
        // Objects sit in world coordinates, but pointer input is given in screen coordinates.
        const engine::Vec2 at = w.engine->GetCamera().WorldToScreen(o->Position());
        for (PointerPhase phase : {PointerPhase::Down, PointerPhase::Up}) {
            w.engine->GetInput().QueuePointer({phase, at});
            w.Frames(1);
        }
    }
    bool Overlay() const { return w.engine->Find(VideoOverlay::ROOT_NAME) != nullptr; }
    // A missing label gives a text that no test expects, so the comparison fails with a readable
    // message. An object that is found must have a Text component.
    std::string TextOf(const char* name) const {
        engine::GameObject* o = w.engine->Find(name);
        return o ? o->GetComponent<engine::Text>()->text : "(hidden)";
    }
    // Reading the effects also clears them, so a second call does not see the same sound again.
    bool PlayedEffect(const std::string& name) {
        const auto effects = w.audio.TakeRecentEffects();
        return std::find(effects.begin(), effects.end(), name) != effects.end();
    }
};

}  // namespace

TEST(RewardedVideoTest, ManagerLivesOnTheAppObjectAndStartsBothNetworks) {
    AdsWorld a;
    a.Start();
    VantroAdsManager& ads = a.Ads();
    EXPECT_EQ(ads.gameObject().Name(), "VantroExecute");
    EXPECT_TRUE(a.w.nimboAds->IsInitialized());
    EXPECT_TRUE(a.w.nimboAds->TestMode());
    EXPECT_TRUE(a.w.mobileAds->IsInitialized());
    // The manager must hold the very video object that belongs to the service, or its handlers
    // would listen to another one.
    EXPECT_EQ(ads.rewardBasedVideoAM, &a.w.mobileAds->RewardBasedVideo());
    EXPECT_TRUE(a.w.mobileAds->RewardBasedVideo().IsLoaded());
    a.w.engine->LoadSceneNow(Scenes::HOME);
    a.w.Frames(2);
    // The same address after a scene change shows that the manager was kept and not built again.
    EXPECT_EQ(&a.Ads(), &ads);
}

TEST(RewardedVideoTest, WeightsPickTheNetworkAndTheSecondFallsBackWhenNotReady) {
    enum class Shown { Admob, Nimbo, Dialog };
    struct Case {
        const char* what;
        int admob, nimbo, ready, fill;
        Shown shown;
    };
    // The second network needs the strictly greater weight: 1 against 1 goes to the mobile ads, 1
    // against 2 to the second. If it is preferred but not ready, the mobile video steps in, and
    // with no fill for that one either, the message appears.
    const Case cases[] = {
        {"defaults", 2, 1, 1, 1, Shown::Admob},
        {"tie", 1, 1, 1, 1, Shown::Admob},
        {"both zero", 0, 0, 1, 1, Shown::Admob},
        {"second preferred", 0, 3, 1, 1, Shown::Nimbo},
        {"second preferred by one", 1, 2, 1, 1, Shown::Nimbo},
        {"second not ready", 0, 3, 0, 1, Shown::Admob},
        {"second not ready, no fill", 0, 3, 0, 0, Shown::Dialog},
    };
    for (const Case& c : cases) {
        // A new game for each case, because the switches must be in the store before the first
        // load.
        AdsWorld a;
        a.Set(VideoStandInSettings::READY, c.ready);
        a.Set(VideoStandInSettings::FILL, c.fill);
        a.Start();
        a.Weights(c.admob, c.nimbo);
        a.Show();
        a.w.Frames(1);
        EXPECT_EQ(a.w.mobileAds->RewardBasedVideo().IsShowing(), c.shown == Shown::Admob) << c.what;
        EXPECT_EQ(a.w.nimboAds->IsShowing(), c.shown == Shown::Nimbo) << c.what;
        EXPECT_EQ(a.Overlay(), c.shown != Shown::Dialog) << c.what;
        EXPECT_EQ(a.w.dialog->Current() != nullptr, c.shown == Shown::Dialog) << c.what;
    }
}

TEST(RewardedVideoTest, ClosingEarlyGrantsNothing) {
    struct Case {
        const char* what;
        int admob, nimbo;
        std::vector<bool> results;  // the second network reports a skip by not calling back
    };
    // Closing early gives one false from the mobile ads and no callback at all from the second
    // network, so the expected lists differ.
    const Case cases[] = {{"mobile ads", 2, 1, {false}}, {"second network", 0, 3, {}}};
    for (const Case& c : cases) {
        AdsWorld a;
        a.Start();
        a.Weights(c.admob, c.nimbo);
        a.Show();
        a.Wait(2);
        a.Tap(VideoOverlay::CLOSE_BUTTON);
        // Ten more seconds leave room for a late callback, which would show up in the results or
        // in the coins.
        a.Wait(10);
        EXPECT_FALSE(a.Overlay()) << c.what;
        EXPECT_EQ(a.results, c.results) << c.what;
        // 100 is the balance a new game starts with.
        EXPECT_EQ(DataManager::GetCoin(), 100) << c.what;
        EXPECT_TRUE(a.w.analytics.TakeRecent().empty()) << c.what;
        EXPECT_FALSE(a.Ads().beRewardedAM) << c.what;
    }
}

TEST(RewardedVideoTest, AWatchedVideoGrantsOnceEvenWithTheGamePaused) {
    struct Case {
        const char* what;
        int admob, nimbo;
        bool tapClose;  // else it closes by itself
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"mobile ads, closed by the player", 2, 1, true, {}},
        {"mobile ads, closed by itself", 2, 1, false, {}},
        {"second network, closed by the player", 0, 3, true, {"Process_Reward_Nimbo"}},
        {"second network, closed by itself", 0, 3, false, {"Process_Reward_Nimbo"}},
    };
    for (const Case& c : cases) {
        AdsWorld a;
        a.Set(VideoStandInSettings::SECONDS, 3);
        a.Start();
        a.Weights(c.admob, c.nimbo);
        // Stops game time only after the start-up, then expects the video to run its full course
        // all the same.
        a.w.engine->Time().SetTimeScale(0);  // the countdown runs on real time
        a.Show();
        a.w.Frames(1);
        EXPECT_EQ(a.TextOf("VideoCountdownLabel"), "3") << c.what;
        a.Wait(1);
        EXPECT_EQ(a.TextOf("VideoCountdownLabel"), "2") << c.what;
        // The frames so far are 1 + 61 + 121 = 183, or 3.05 s, just past the 3 s video and still
        // before it closes by itself.
        a.Wait(2);
        // Watched to the end, but the reward is passed on only when the video closes.
        ASSERT_TRUE(a.Overlay()) << c.what;
        EXPECT_TRUE(a.results.empty()) << c.what;
        EXPECT_EQ(a.TextOf("VideoStatusLabel"), "Thanks for watching!") << c.what;
        if (c.tapClose)
            a.Tap(VideoOverlay::CLOSE_BUTTON);
        else
            a.Wait(VideoOverlay::AUTO_CLOSE_SECONDS);
        EXPECT_FALSE(a.Overlay()) << c.what;
        // A second grant could come late, so the single true and the balance of 100 + 20 are
        // checked only after another ten seconds.
        a.Wait(10);
        EXPECT_EQ(a.results, std::vector<bool>{true}) << c.what;
        EXPECT_EQ(DataManager::GetCoin(), 120) << c.what;
        // The second network records an event when it pays out, the mobile ads record none.
        EXPECT_EQ(a.w.analytics.TakeRecent(), c.events) << c.what;
    }
}

TEST(RewardedVideoTest, TheAdvertSpeaksThePlayersLanguage) {
    AdsWorld a;
    // One second is enough here, as the test needs both the text shown during the video and the
    // one after it.
    a.Set(VideoStandInSettings::SECONDS, 1);
    a.Start();
    a.Weights(2, 1);
    LanguageManager& lang = LanguageManager::Instance();
    lang.LoadLanguage(LanguageManager::Language::DE);
    a.Show();
    a.w.Frames(1);
    EXPECT_EQ(a.TextOf("VideoStatusLabel"), lang.GetData("txtVideoWatch"));
    EXPECT_EQ(a.TextOf("VideoActionLabel"), lang.GetData("txtVideoPlayNow"));
    // Guards against a false pass: if the German text equalled the built-in one, the checks above
    // could not tell whether a translation was used.
    EXPECT_NE(a.TextOf("VideoStatusLabel"), VideoOverlay::Texts{}.watch);
    a.Wait(1);
    EXPECT_EQ(a.TextOf("VideoStatusLabel"), lang.GetData("txtVideoThanks"));
    a.Tap(VideoOverlay::CLOSE_BUTTON);
    lang.LoadLanguage(LanguageManager::Language::EN);
}

TEST(RewardedVideoTest, NoVideoShowsTheMessageEachTimeAndStartsANewLoad) {
    AdsWorld a;
    a.Set(VideoStandInSettings::FILL, 0);
    a.Start();
    LanguageManager& lang = LanguageManager::Instance();
    // Each time in the language loaded at that moment.
    for (const auto language : {LanguageManager::Language::EN, LanguageManager::Language::JA}) {
        const auto attempt = LanguageManager::Name(language);
        lang.LoadLanguage(language);
        a.Show();
        a.w.Frames(20);
        const auto* shown = a.w.dialog->Current();
        ASSERT_NE(shown, nullptr) << attempt;
        // Without this, a missing translation would match an empty dialog and the comparison below
        // would still pass.
        ASSERT_FALSE(lang.GetData("txtNoVideo").empty()) << attempt;
        EXPECT_EQ(shown->title, lang.GetData("txtMessage")) << attempt;
        EXPECT_EQ(shown->text, lang.GetData("txtNoVideo")) << attempt;
        EXPECT_EQ(shown->buttons, engine::MessageDialog::Buttons::Ok);
        a.Tap("DialogOkButton");
        EXPECT_EQ(a.w.dialog->Current(), nullptr);
        EXPECT_FALSE(a.Overlay());
    }
    lang.LoadLanguage(LanguageManager::Language::EN);
    // With no video to show, the caller is not called back, not even with false.
    EXPECT_TRUE(a.results.empty());
    EXPECT_EQ(DataManager::GetCoin(), 100);

    // The failed attempt itself asks for the next video.
    a.Set(VideoStandInSettings::FILL, 1);
    // Fill is back, but no video is loaded yet, so this attempt still ends in the message. It also
    // starts a load, which is done a second later, and the next Show opens the overlay.
    a.Show();
    a.w.Frames(20);
    a.Tap("DialogOkButton");
    a.Wait(1);
    a.Show();
    a.w.Frames(1);
    EXPECT_TRUE(a.Overlay());
    EXPECT_EQ(a.w.dialog->Current(), nullptr);
}

TEST(RewardedVideoTest, AFailedShowOfTheSecondNetworkGivesFalse) {
    AdsWorld a;
    a.Set(VideoStandInSettings::SHOW_FAILS, 1);
    a.Start();
    a.Weights(0, 3);
    a.Show();
    EXPECT_TRUE(a.results.empty()) << "the network answers later, not inside the call";
    a.w.Frames(2);
    // A show that fails reports false, unlike a skipped video of the same network, which reports
    // nothing.
    EXPECT_EQ(a.results, std::vector<bool>{false});
    EXPECT_FALSE(a.Overlay());
    EXPECT_EQ(DataManager::GetCoin(), 100);
    EXPECT_TRUE(a.w.analytics.TakeRecent().empty());
}

TEST(RewardedVideoTest, HomeStartingAgainDoesNotRepeatTheReward) {
    AdsWorld a;
    a.Start();
    // Home is loaded twice to catch a handler that is added again on each start.
    for (int i = 0; i < 2; ++i) {
        a.w.engine->LoadSceneNow(Scenes::HOME);
        a.w.Frames(2);
    }
    EXPECT_EQ(a.w.mobileAds->RewardBasedVideo().OnAdClosed.Count(), 1u);
    a.Show();
    // Covers the whole video, the delay before it closes by itself and a second to spare. With the
    // closing handler attached twice, the results would hold two entries and the balance would
    // reach 140.
    a.Wait(VideoStandInSettings::Seconds(*a.w.engine) + VideoOverlay::AUTO_CLOSE_SECONDS + 1);
    EXPECT_EQ(a.results, std::vector<bool>{true});
    EXPECT_EQ(DataManager::GetCoin(), 120);
}

TEST(RewardedVideoTest, ProcessRewardDiamondAddsToTheStoredBalance) {
    struct Case {
        int sound;
        bool claimHeard;
    };
    // The sound setting may silence the effect but must not touch the payment: both cases end at
    // 100 + 40 = 140.
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        AdsWorld a;
        a.Set("sound", c.sound);
        a.Start();
        a.w.audio.TakeRecentEffects();  // forget the start-up's effects
        EXPECT_EQ(DataManager::GetCoin(), 100);
        a.Ads().ProcessRewardDiamond(40);
        EXPECT_EQ(DataManager::GetCoin(), 140) << c.sound;
        EXPECT_EQ(a.PlayedEffect("claim_reward"), c.claimHeard) << c.sound;
    }
}

TEST(RewardedVideoTest, FollowingTheAdvertStopsTheMusicAndClosingBringsItBack) {
    struct Case {
        int music;
        std::vector<std::string> afterClose;
    };
    // With music switched off, PlayMusic below starts nothing, and closing the video must not
    // start any either.
    for (const Case& c : {Case{1, {"background"}}, Case{0, {}}}) {
        AdsWorld a;
        a.Set("music", c.music);
        a.Start();
        VantroGame::SoundManager::Instance().PlayMusic("background");
        a.Show();
        a.w.Frames(20);
        a.Tap("VideoActionButton");
        EXPECT_TRUE(a.w.audio.PlayingMusic().empty()) << c.music;
        EXPECT_TRUE(a.Overlay()) << "following the advert does not end it";
        a.Tap(VideoOverlay::CLOSE_BUTTON);
        EXPECT_EQ(a.w.audio.PlayingMusic(), c.afterClose) << c.music;
        // Following the advert does not count as watching it, so closing this early still gives
        // false.
        EXPECT_EQ(a.results, std::vector<bool>{false});
    }
}

TEST(RewardedVideoTest, OverlayBlocksTheGameButNotTheDialog) {
    AdsWorld a;
    a.Start();
    int beneath = 0;
    auto& canvas = a.w.engine->CreateObject("GameCanvas");
    canvas.AddComponent<engine::Canvas>();
    auto& game = a.w.engine->CreateObject("GameButton", &canvas);
    auto& button = game.AddComponent<engine::Button>();
    // The button lies beneath the open overlay, so a tap on its centre would raise the counter if
    // the overlay let it through.
    button.size = {720, 1280};
    button.onClick = [&beneath] { ++beneath; };
    a.Show();
    a.w.Frames(20);
    a.Tap("GameButton");
    EXPECT_EQ(beneath, 0);

    int answered = 0;
    // Opened while the video is still up: the dialog has to take the tap, and answering it must
    // leave the video open.
    a.w.dialog->Show("Message", "on top", engine::MessageDialog::Buttons::Ok, [&answered] { ++answered; });
    a.w.Frames(20);
    a.Tap("DialogOkButton");
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(a.Overlay());

    // Every object of the overlay can be found by a distinct name.
    std::set<std::string> names;
    std::size_t count = 0;
    for (engine::GameObject* o : a.w.engine->Objects()) {
        // Climbs to the topmost parent, so that nested parts of the overlay are counted along with
        // its direct children.
        engine::GameObject* root = o;
        while (root->Parent()) root = root->Parent();
        if (root->Name() != VideoOverlay::ROOT_NAME) continue;
        ++count;
        EXPECT_TRUE(o->Name().rfind("Video", 0) == 0) << o->Name();
        names.insert(o->Name());
    }
    // The set drops repeated names, so equal numbers mean that no two objects share one. Tap and
    // TextOf look objects up by name and rely on this.
    EXPECT_EQ(names.size(), count);
}

TEST(RewardedVideoTest, TheMobileVideoLoadsAfterAMomentAndOnlyWithFill) {
    struct Case {
        int fill;
        bool loaded;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        // Uses the bare world without the game's scenes, so nothing else asks for a video and the
        // single LoadAd can be timed.
        TestWorld w;
        w.store.SetInt(VideoStandInSettings::FILL, c.fill);
        engine::RewardBasedVideoAd& video = w.mobileAds->RewardBasedVideo();
        video.LoadAd(engine::AdRequest::Builder().Build(), "unit");
        EXPECT_FALSE(video.IsLoaded());
        w.Frames(static_cast<int>(engine::RewardBasedVideoAd::LOAD_SECONDS * 60) + 1);
        EXPECT_EQ(video.IsLoaded(), c.loaded) << c.fill;
        // Showing is tried in both cases: without fill nothing was loaded, and Show must then open
        // nothing.
        video.Show();
        EXPECT_EQ(video.IsShowing(), c.loaded) << c.fill;
        EXPECT_FALSE(video.IsLoaded()) << "a shown video is used up";
    }
}
