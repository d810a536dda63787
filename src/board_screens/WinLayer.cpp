/*
 * Runs the card shown once a level is won. Enabling it reads the coin balance into shownDiamonds
 * and starts the coroutine that pops the stars and the reward row in. The balance read there goes,
 * with the amount paid, into the later payout animation, so it has to be taken before a video can
 * pay. The click handlers then either wait for the ad's answer, move on to another level or go
 * home.
 */
#include "board_screens/WinLayer.h"

#include <algorithm>
#include <memory>

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "board/Scoring.h"
#include "board_screens/BoardEffects.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"

using VantroGame::SoundManager;
using VantroGame::VantroAdsManager;
using VantroGame::VantroExecute;

void WinLayer::OnEnable() {
    shownDiamonds = DataManager::GetCoin();
    if (txtDiamonds) txtDiamonds->text = FormatNumber(shownDiamonds);
    if (card) cardmotion::Enter(engine(), *card, *this);
    StartRoutine(BringIn());
}

// The stars arrive one after another, each with a pop, then the reward. The first is there in
// the card's first frame, so the card never shows an empty row waiting for them.
engine::Routine WinLayer::BringIn() {
    std::array<engine::GameObject*, 4> items{stars[0], stars[1], stars[2], rewardRow};
    for (engine::GameObject* o : items)
        if (o) o->SetLocalScale({0, 0, 1});
    // The reward row is the fourth item: it starts at 3 * 0.18 = 0.54 s and ends its pop at 0.84
    // s.
    const double last = STAR_GAP * 3 + POP_SECONDS;
    for (double t = 0;;) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i]) continue;
            const double since = t - STAR_GAP * static_cast<double>(i);
            const float q = static_cast<float>(std::clamp(since / POP_SECONDS, 0.0, 1.0));
            // An item whose turn has not come stays at zero. At t = 0.18 the second star starts at
            // 0.35 while the first is 60% through its pop; OutBack overshoots full size before
            // settling.
            const float s = since < 0 ? 0 : POP_FROM + (1 - POP_FROM) * engine::Evaluate(engine::Ease::OutBack, q);
            items[i]->SetLocalScale({s, s, 1});
        }
        // Tested after the scales are applied, so the last pass leaves the items at full size even
        // when a long frame jumps past the end.
        if (t >= last) co_return;
        co_await engine::NextFrame{};
        t += DeltaTime();
    }
}

void WinLayer::SetCoinGame(int coin) {
    coinReward = coin;
    if (txtDiamond) txtDiamond->text = "+ " + std::to_string(coin);
}

void WinLayer::RewardClick() {
    SoundManager::Instance().PlaySound("click");
    VantroAdsManager::Instance().ShowVideoReward([this](bool earned) {
        // An unearned video pays nothing, yet onDiamondsChanged still runs.
        if (earned) {
            const int paid = Scoring::LevelVideoReward(coinReward);
            VantroAdsManager::Instance().ProcessRewardDiamond(paid);
            PayOut(paid);
        }
        if (onDiamondsChanged) onDiamondsChanged();
    });
}

// As on the game-over card: a handful of diamonds fly to the balance, which lands exact.
void WinLayer::PayOut(int diamonds) {
    BoardEffects::PayOut(effects ? effects() : nullptr, videoButton, diamondIcon, txtDiamonds,
                         shownDiamonds, diamonds);
}

void WinLayer::NextLevelClick() {
    SoundManager::Instance().PlaySound("click");
    VantroExecute& app = VantroExecute::Instance();
    // At LAST_LEVEL the number stays as it is and a dialog appears instead of a scene load.
    if (app.Level < LAST_LEVEL) {
        ++app.Level;
        engine().LoadScene(Scenes::GRAINFIT);
        return;
    }
    engine().GetServices().dialog->Show("Grainfit", LanguageManager::Instance().GetData("txtEndLevel"),
                                        engine::MessageDialog::Buttons::Ok);
}

void WinLayer::BackClick() {
    SoundManager::Instance().PlaySound("click");
    engine().LoadScene(Scenes::HOME);
}
