#include "board_screens/WinLayer.h"

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "board/Scoring.h"
#include "board_screens/UIManager.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"

using VantroGame::SoundManager;
using VantroGame::VantroAdsManager;
using VantroGame::VantroExecute;

void WinLayer::Start() {
    const LanguageManager& lang = LanguageManager::Instance();
    if (txtLevelFinish) txtLevelFinish->text = lang.GetData("txtLevelCompleted");
    if (txtBack) txtBack->text = lang.GetData("txtBack");
    if (txtNextLevel) txtNextLevel->text = lang.GetData("txtNextLevel");
}

void WinLayer::SetCoinGame(int coin) {
    coinReward = coin;
    if (txtDiamond) txtDiamond->text = "+ " + std::to_string(coin);
}

void WinLayer::RewardClick() {
    SoundManager::Instance().PlaySound("click");
    VantroAdsManager::Instance().ShowVideoReward([this](bool earned) {
        if (earned) VantroAdsManager::Instance().ProcessRewardDiamond(Scoring::LevelVideoReward(coinReward));
        UIManager::Instance().SetUpdateDiamond();
    });
}

void WinLayer::NextLevelClick() {
    SoundManager::Instance().PlaySound("click");
    VantroExecute& app = VantroExecute::Instance();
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
