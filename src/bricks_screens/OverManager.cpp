/*
 * Fills in and shows the panel that ends a falling-brick game, and answers its buttons. ShowOver
 * is handed both scores and writes them to whichever labels are set, while the diamond label is
 * read from DataManager at Start, on each showing and after a reward video. Replay and home leave
 * the panel by loading a scene.
 */
#include "bricks_screens/OverManager.h"

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "bricks_screens/RateManager.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "platform/services/AnalyticsSdk.h"

using VantroGame::SoundManager;
using VantroGame::VantroAdsManager;

namespace {
void Click() { SoundManager::Instance().PlaySound("click"); }
}  // namespace

void OverManager::Start() {
    ShowDiamonds();
}

void OverManager::ShowOver(int score, int best) {
    gameObject().SetActive(true);
    if (txtScore) txtScore->text = FormatNumber(score);
    if (txtBest) txtBest->text = FormatNumber(best);
    // A tie counts as well: when the best was stored before this call, a record game arrives with
    // both numbers equal, such as 1200 and 1200. A game that scored 0 does not show it, even
    // against a best of 0.
    if (newBest) newBest->SetActive(score > 0 && score >= best);
    ShowDiamonds();
    if (card) cardmotion::Enter(engine(), *card, *this);
}

void OverManager::ShowDiamonds() {
    if (txtDiamond) txtDiamond->text = FormatNumber(DataManager::GetCoin());
}

void OverManager::RewardClick() {
    Click();
    // The video may outlive this screen: the reward is paid either way, the label only if it is still here.
    const engine::ComponentId self = Id();
    const int reward = coinReward;
    VantroAdsManager::Instance().ShowVideoReward([self, reward](bool earned) {
        if (earned) VantroAdsManager::Instance().ProcessRewardDiamond(reward);
        if (auto* over = dynamic_cast<OverManager*>(engine::Engine::Current().ResolveComponent(self))) over->ShowDiamonds();
    });
}

void OverManager::ReplayClick() {
    Click();
    engine::AnalyticsSdk::LogEvent("OVER_REPLAY");
    engine().LoadScene(Scenes::CLASSIC);
}

void OverManager::HomeClick() {
    Click();
    engine().LoadScene(Scenes::HOME);
}

void OverManager::RateClick() {
    Click();
    RateManager::Instance().ShowRate();
}

void OverManager::HighScoreClick() { Click(); }
