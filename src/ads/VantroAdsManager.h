// Rewarded videos behind one call: picks one of the two video networks by the remote weights,
// shows a video and reports whether the reward was earned.
#pragma once

#include <functional>

#include "core/VantroSingleton.h"
#include "platform/services/NimboAds.h"

namespace engine {
class RewardBasedVideoAd;
}

namespace VantroGame {

class VantroAdsManager : public VantroSingleton<VantroAdsManager> {
public:
    static constexpr const char* PLACEMENT_REWARDED = "rewardedVideo";  // the second network's placement

    engine::RewardBasedVideoAd* rewardBasedVideoAM = nullptr;
    bool beRewardedAM = false;
    std::function<void(bool)> _onFinish;  // of the latest ShowVideoReward; kept after use

    // Subscribes to the video events and loads the first video; the home menu calls it each start.
    void setup();
    // `finish(true)` once a video was watched to its reward; false or no call otherwise.
    void ShowVideoReward(std::function<void(bool)> finish);
    void ShowRewardNimbo();
    void ShowRewardAdmob();
    void RewardBasedVideoAM_OnAdClosed();
    void RewardBasedVideoAM_OnAdRewarded();
    void RewardBasedVideoAM_OnAdLeavingApplication();
    void HandleShowResult(engine::ShowResult result);
    // Plays "claim_reward" and adds `diamond` to the stored balance.
    void ProcessRewardDiamond(int diamond);

protected:
    void Start() override;

private:
    void RequestRewardBasedVideo();
    void CallFinish(bool rewarded);
};

}  // namespace VantroGame
