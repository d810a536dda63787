/*
 * Plays a rewarded video from one of two networks and hands the outcome to the caller's callback.
 * ShowVideoReward stores the callback and compares the two weights; the Nimbo path falls back to
 * the AdMob path when it has nothing ready. Results return later through the subscribed events or
 * HandleShowResult, and both end in CallFinish. On the AdMob side reward and closing are separate
 * events, joined by beRewardedAM. setup() must have run before an AdMob video can load or show,
 * because it sets rewardBasedVideoAM.
 */
#include "ads/VantroAdsManager.h"

#include <string>

#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/VantroConfigs.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/services/AnalyticsSdk.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/MobileAds.h"
#include "platform/services/Services.h"
#include "platform/services/VideoOverlay.h"

namespace VantroGame {

namespace {
engine::NimboAds* Nimbo() {
    auto& e = engine::Engine::Current();
    return e.HasServices() ? e.GetServices().nimboAds : nullptr;
}
engine::MobileAds* Mobile() {
    auto& e = engine::Engine::Current();
    return e.HasServices() ? e.GetServices().mobileAds : nullptr;
}
}  // namespace

void VantroAdsManager::Start() {
    // A later Start finds the network initialized and leaves it alone.
    if (engine::NimboAds* nimbo = Nimbo(); nimbo && nimbo->IsSupported() && !nimbo->IsInitialized())
        nimbo->Initialize(VantroConfigs::gameId, true);
    if (engine::MobileAds* mobile = Mobile()) mobile->Initialize([] {});
}

void VantroAdsManager::setup() {
    engine::MobileAds* mobile = Mobile();
    if (!mobile) return;
    rewardBasedVideoAM = &mobile->RewardBasedVideo();
    // The network calls back by id, so a manager that is gone is never called.
    const engine::ComponentId self = Id();
    // Binds a handler to this object and passes it through WhileAlive, so each subscription below
    // needs only the member's address.
    auto call = [this](void (VantroAdsManager::*handler)()) {
        return WhileAlive([this, handler] { (this->*handler)(); });
    };
    rewardBasedVideoAM->OnAdClosed.Subscribe(self, call(&VantroAdsManager::RewardBasedVideoAM_OnAdClosed));
    rewardBasedVideoAM->OnAdRewarded.Subscribe(self, call(&VantroAdsManager::RewardBasedVideoAM_OnAdRewarded));
    rewardBasedVideoAM->OnAdLeavingApplication.Subscribe(
        self, call(&VantroAdsManager::RewardBasedVideoAM_OnAdLeavingApplication));
    RequestRewardBasedVideo();
}

void VantroAdsManager::RequestRewardBasedVideo() {
    // Null until setup() has found the mobile ads service; a request before that does nothing.
    if (!rewardBasedVideoAM) return;
    const engine::AdRequest request =
        engine::AdRequest::Builder().AddTestDevice(engine::AdRequest::TEST_DEVICE_SIMULATOR).Build();
    rewardBasedVideoAM->LoadAd(request, VantroConfigs::ADMOB_REWARD);
}

void VantroAdsManager::ShowVideoReward(std::function<void(bool)> finish) {
    // Stored before a network is asked, since CallFinish reads this member whenever the result
    // comes.
    _onFinish = std::move(finish);
    // The stand-in advert speaks the player's language; a text the language lacks stays English.
    const LanguageManager& lang = LanguageManager::Instance();
    engine::VideoOverlay::Texts texts;
    auto take = [&lang](std::string& into, const char* key) {
        if (std::string t = lang.GetData(key); !t.empty()) into = std::move(t);
    };
    take(texts.watch, "txtVideoWatch");
    take(texts.thanks, "txtVideoThanks");
    take(texts.playNow, "txtVideoPlayNow");
    take(texts.test, "txtVideoTest");
    take(texts.tagline, "txtVideoTagline");
    engine::VideoOverlay::SetTexts(std::move(texts));
    const VantroExecute& app = VantroExecute::Instance();
    // The larger weight wins outright, with no random draw: 40 against 60 shows Nimbo, and a tie
    // such as 50 and 50 goes to AdMob.
    if (app.Admob_Ads < app.Nimbo_Ads)
        ShowRewardNimbo();
    else
        ShowRewardAdmob();
}

void VantroAdsManager::ShowRewardNimbo() {
    engine::NimboAds* nimbo = Nimbo();
    if (!nimbo || !nimbo->IsReady(PLACEMENT_REWARDED)) {
        ShowRewardAdmob();
        return;
    }
    nimbo->Show(PLACEMENT_REWARDED, WhileAlive([this](engine::ShowResult result) { HandleShowResult(result); }));
}

void VantroAdsManager::ShowRewardAdmob() {
    if (rewardBasedVideoAM && rewardBasedVideoAM->IsLoaded()) {
        // Cleared before showing, so a reward from an earlier video cannot count for this one.
        beRewardedAM = false;
        rewardBasedVideoAM->Show();
        return;
    }
    // Nothing is loaded: ask for a video for the next try and tell the player. The finish callback
    // is not called on this path.
    RequestRewardBasedVideo();
    if (engine::MessageDialog* dialog = engine().GetServices().dialog)
        dialog->Show(LanguageManager::Instance().GetData("txtMessage"),
                     LanguageManager::Instance().GetData("txtNoVideo"),
                     engine::MessageDialog::Buttons::Ok, [] {});
}

// Only noted here; the callback waits until the video closes.
void VantroAdsManager::RewardBasedVideoAM_OnAdRewarded() { beRewardedAM = true; }

void VantroAdsManager::RewardBasedVideoAM_OnAdClosed() {
    if (beRewardedAM) {
        CallFinish(true);
        beRewardedAM = false;
    } else {
        CallFinish(false);
    }
    RequestRewardBasedVideo();
    // Brings back the music the leaving handler stopped. It is asked for after every closed video,
    // even if the player never left the app.
    if (SoundManager::IsMusicOn()) SoundManager::Instance().PlayMusic("background", true);
}

void VantroAdsManager::RewardBasedVideoAM_OnAdLeavingApplication() {
    if (SoundManager::IsMusicOn()) SoundManager::Instance().StopAllMusic();
}

void VantroAdsManager::HandleShowResult(engine::ShowResult result) {
    switch (result) {
        case engine::ShowResult::Failed:
            CallFinish(false);
            break;
        case engine::ShowResult::Finished:
            CallFinish(true);
            engine::AnalyticsSdk::LogEvent("Process_Reward_Nimbo");
            break;
        // A skipped video makes no call at all, so a caller must not wait for an answer.
        case engine::ShowResult::Skipped: break;
    }
}

void VantroAdsManager::CallFinish(bool rewarded) {
    // A copy: the callback may start the next video, which replaces _onFinish.
    if (auto finish = _onFinish) finish(rewarded);
}

void VantroAdsManager::ProcessRewardDiamond(int diamond) {
    SoundManager::Instance().PlaySound("claim_reward");
    DataManager::AddCoin(diamond);
}

}  // namespace VantroGame
