/*
 * Runs the end of a board game as a timed chain: enabling the panel clears what the last showing
 * left, slides a banner through, then brings in the result card. The card reads score, reward and
 * best from public fields, so they must be filled before it appears; UIManager::ShowGameOver sets
 * them before it activates its game-over object. From the card the player can watch a video for
 * diamonds, replay, rate or go home. Board and queue are reached through optional callbacks, each
 * tested before use.
 */
#include "board_screens/OverLayer.h"

#include <algorithm>
#include <memory>

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "board/GameGrainfit.h"
#include "board_screens/BoardEffects.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "core/VantroConfigs.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "platform/services/AnalyticsSdk.h"
#include "platform/services/Desktop.h"
#include "platform/services/Services.h"

using VantroGame::SoundManager;

void OverLayer::SetScoreGame(int finalScore, int coin) {
    score = finalScore;
    coinReward = coin;
}

void OverLayer::ShowResult(bool shown) {
    if (objBoard) objBoard->SetActive(shown);
    if (boardDim) boardDim->SetActive(shown);
}

void OverLayer::OnEnable() {
    // The panel is reused from game to game, so the last result must be hidden before the banner
    // runs.
    ShowResult(false);
    if (objNoMoves) objNoMoves->SetActive(false);
    if (diamondCounter) diamondCounter->SetActive(false);
    StartRoutine(Sequence());
}

// With a banner set, the card comes about 1.5 seconds after enabling: 0.25 wait, 0.25 slide in,
// 0.5 hold, 0.25 slide out, 0.25 pause.
engine::Routine OverLayer::Sequence() {
    co_await engine::WaitSeconds{0.25};
    ShowResult(false);
    if (!objNoMoves) co_return;
    objNoMoves->SetActive(true);
    objNoMoves->SetLocalPosition({-700, 0, 0});
    // The id is kept instead of the pointer because the banner may be gone after the half-second
    // hold; Resolve then gives null and the chain stops.
    const engine::ObjectId bannerId = objNoMoves->Id();
    engine().Tweens().MoveLocalX(*objNoMoves, 0, 0.25, *this).OnComplete([this, bannerId] {
        Invoke(0.5, [this, bannerId] {
            engine::GameObject* banner = engine().Resolve(bannerId);
            if (!banner) return;
            engine().Tweens().MoveLocalX(*banner, 700, 0.25, *this).OnComplete([this, banner] {
                banner->SetLocalPosition({-700, 0, 0});
                banner->SetActive(false);
                if (greyBoard) greyBoard();
                engine::AnalyticsSdk::LogEvent("GAME_OVER");
                Invoke(0.25, [this] { ShowBoard(); });
            });
        });
    });
}

// The leftover pieces have told why the game ended; under the card they would only be litter.
void OverLayer::OnDisable() {
    // Undoes the hiding done in ShowBoard, so the next game starts with its queue visible.
    if (showQueue) showQueue(true);
}

void OverLayer::ShowBoard() {
    if (objBoard) {
        ShowResult(true);
        cardmotion::Enter(engine(), *objBoard, *this);
    }
    if (showQueue) showQueue(false);
    if (textScore) textScore->text = FormatNumber(score);
    if (txtCoinReward) txtCoinReward->text = "+" + std::to_string(coinReward);
    if (txtVideoReward) txtVideoReward->text = std::to_string(coinReward);
    if (txtBest) txtBest->text = FormatNumber(best);
    // The text's parent is switched, so whatever else sits under it shows and hides with the
    // label.
    if (txtNewBest) txtNewBest->gameObject().Parent()->SetActive(isNewBest);
    // Read afresh at each showing; PayOut later hands this figure over as the balance on display
    // before the reward.
    shownDiamonds = DataManager::GetCoin();
    if (txtDiamonds) txtDiamonds->text = FormatNumber(shownDiamonds);
    if (diamondCounter) diamondCounter->SetActive(true);
}

void OverLayer::RewardClick() {
    if (Leaving()) return;
    SoundManager::Instance().PlaySound("click");
    VantroGame::VantroAdsManager::Instance().ShowVideoReward([this](bool earned) {
        if (earned) {
            VantroGame::VantroAdsManager::Instance().ProcessRewardDiamond(coinReward);
            PayOut(coinReward);
        }
        // Runs whether or not the reward was earned.
        if (onDiamondsChanged) onDiamondsChanged();
    });
}

// The paid diamonds fly from the button to the balance, which counts up as they land; a big
// reward sends a handful, each worth its share, and the last one lands on the exact balance.
void OverLayer::PayOut(int diamonds) {
    BoardEffects::PayOut(effects ? effects() : nullptr, videoButton, diamondIcon, txtDiamonds,
                         shownDiamonds, diamonds);
}

// The board shrinks out well inside the half second before the fresh game.
void OverLayer::ReplayClick() {
    // A second tap while the card shrinks would schedule another reset of the game.
    if (Leaving()) return;
    if (SoundManager::IsSoundOn()) {
        SoundManager::Instance().PlaySound("click");
        SoundManager::Instance().PlayMusic("background");
    }
    if (objBoard) {
        cardmotion::Leave(engine(), *objBoard, *this).OnComplete([this] { ShowResult(false); });
    }
    Invoke(0.5, [this] {
        engine::AnalyticsSdk::LogEvent("OVER_REPLAY");
        // The new game is set up before the panel closes, as closing shows the queue again through
        // OnDisable.
        GameGrainfit::Instance().ResetGame();
        DisplayGameOver(false);
    });
}

void OverLayer::HomeClick() {
    if (Leaving()) return;
    SoundManager::Instance().PlaySound("click");
    engine().LoadScene(Scenes::HOME);
}

void OverLayer::RateClick() {
    if (Leaving()) return;
    SoundManager::Instance().PlaySound("click");
    engine().GetServices().desktop->OpenUrl("market://details?id=" + std::string(VantroGame::VantroConfigs::APP_ID));
}

void OverLayer::SaveMeProcess() {
    // Called before closing, so the new pieces are asked for before the queue is shown again.
    if (onSaveMe) onSaveMe();
    DisplayGameOver(false);
    if (SoundManager::IsMusicOn()) SoundManager::Instance().PlayMusic("background");
}

bool OverLayer::Leaving() const {
    return objBoard && cardmotion::Leaving(*objBoard);
}

// The argument is ignored and the panel always closes; opening goes through
// UIManager::DisplayGameOver.
void OverLayer::DisplayGameOver(bool) { gameObject().SetActive(false); }
