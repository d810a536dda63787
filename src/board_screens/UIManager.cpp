#include "board_screens/UIManager.h"

#include "audio/SoundManager.h"
#include "board/GameGrainfit.h"
#include "board/Scoring.h"
#include "board_screens/OverLayer.h"
#include "board_screens/WinLayer.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "core/VantroConfigs.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"
#include "platform/services/Desktop.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"

using VantroGame::MODE_PLAY;
using VantroGame::SoundManager;
using VantroGame::VantroExecute;

void UIManager::Click() { SoundManager::Instance().PlaySound("click"); }

void UIManager::Start() {
    if (textBestScore) textBestScore->text = FormatNumber(DataManager::GetBest());
    if (textScore) textScore->text = "0";
    if (textDiamond) textDiamond->text = FormatNumber(DataManager::GetCoin());
    if (textDiamondChange) textDiamondChange->text = FormatNumber(Scoring::QueuePrice(0));
    const VantroExecute& app = VantroExecute::Instance();
    const bool level = app.modeGame == MODE_PLAY::level;
    for (engine::GameObject* o : objNotLevel) o->SetActive(!level);
    if (textLevel) {
        textLevel->gameObject().SetActive(level);
        textLevel->text = "Lv: " + std::to_string(app.Level);
    }
    const LanguageManager& lang = LanguageManager::Instance();
    if (txtHelpChange) txtHelpChange->text = lang.GetData("txtHelpChange");
    if (txtContinue) txtContinue->text = lang.GetData("txtContinue");
    if (txtNewGame) txtNewGame->text = lang.GetData("txtNewGame");
}

void UIManager::SetScore(int score) {
    if (score < 0) return;
    if (textScore) textScore->text = FormatNumber(score);
}

void UIManager::SetBestScore(int score) {
    if (textBestScore) textBestScore->text = FormatNumber(score);
}

void UIManager::ShowAddScore(const std::string& text) {
    if (!textAddScore) return;
    engine::GameObject& o = textAddScore->gameObject();
    o.SetActive(false);
    o.SetActive(true);
    textAddScore->text = text;
    StartRoutine(FadeInText());
    StartRoutine(FadeOutText());
}

// The two fades of the floating score write the same colour; the later one in a frame wins.
engine::Routine UIManager::FadeInText() {
    for (float t = 0; t <= 1; t += DeltaTime()) {
        if (textAddScore) textAddScore->color.a = t;
        co_await engine::NextFrame{};
    }
}

engine::Routine UIManager::FadeOutText() {
    for (float u = 1;; u -= DeltaTime()) {
        if (u < 0) {
            if (textAddScore) textAddScore->gameObject().SetActive(false);
            co_return;
        }
        if (textAddScore) textAddScore->color.a = u;
        co_await engine::NextFrame{};
    }
}

void UIManager::SetUpdateDiamond() {
    Invoke(0.01, [this] {
        if (textDiamond) textDiamond->text = FormatNumber(DataManager::GetCoin());
    });
}

void UIManager::SetDiamondChange(int price) {
    if (price < 0 || !textDiamondChange) return;
    textDiamondChange->text = FormatNumber(price);
}

void UIManager::DisplayWelcome(bool show) {
    engine::Log::Info(std::string("display welcome+++") + (show ? "True" : "False"));
    if (welcome) welcome->SetActive(show);
}

void UIManager::DisableTopPanel(bool hide) {
    if (topPanel) topPanel->SetActive(!hide);
    if (changeButton) changeButton->SetActive(!hide);
}

void UIManager::DisplayWin(int coin) {
    if (topPanel) topPanel->SetActive(false);
    if (changeButton) changeButton->SetActive(false);
    if (winLayer) winLayer->SetActive(true);
    WinLayer::Instance().SetCoinGame(coin);
}

void UIManager::ShowGameOver(int score, int, int coin) {
    OverLayer& over = OverLayer::Instance();
    over.score = score;
    over.coinReward = coin;
    DisplayGameOver(true);
}

void UIManager::DisplayGameOver(bool show) {
    if (topPanel) topPanel->SetActive(!show);
    if (changeButton) changeButton->SetActive(!show);
    if (panelBlocks) panelBlocks->SetLocalPosition({0, show ? 1.2f : 0.51f, 0});
    if (gameOver) gameOver->SetActive(show);
}

void UIManager::ProcessChangeBlock() {
    if (buttonChange) buttonChange->DisableText();
    SetUpdateDiamond();
    GameGrainfit::Instance().ChangeBlockQueue();
}

void UIManager::OnContinueWelcomeButton() {
    Click();
    Invoke(0.5, [this] {
        GameGrainfit::Instance().ContinueGame();
        if (welcome) welcome->SetActive(false);
    });
}

void UIManager::OnNewWelComeButton() {
    Click();
    Invoke(0.5, [this] {
        if (welcome) welcome->SetActive(false);
        GameGrainfit::Instance().NewGame();
    });
}

void UIManager::OnButtonChangeBlock() {
    if (!GameGrainfit::Instance().CanPayQueueChange()) return;
    const std::string question = LanguageManager::Instance().GetData("txtQuestionChange");
    // The dialog outlives a scene change, so it holds the HUD by handle: answered after the board
    // screen is gone, it changes nothing.
    engine::Engine& e = engine();
    const engine::ComponentId self = Id();
    e.GetServices().dialog->Show("Grainfit", question, engine::MessageDialog::Buttons::OkCancel, [&e, self] {
        auto* ui = dynamic_cast<UIManager*>(e.ResolveComponent(self));
        if (!ui) return;
        // Paid at the moment of confirming: a second dialog confirmed after the first pays the
        // raised price.
        if (!GameGrainfit::Instance().PayQueueChange()) return;
        SoundManager::Instance().PlaySound("get_diamond");
        ui->ProcessChangeBlock();
    });
}

void UIManager::OnHomeButton() {
    Click();
    engine().LoadScene(Scenes::HOME);
}

void UIManager::OnRateButton() {
    Click();
    engine().GetServices().desktop->OpenUrl("market://details?id=" + std::string(VantroGame::VantroConfigs::APP_ID));
}

void UIManager::OnShopButton() { Click(); }

void ButtonChange::DisableText() {
    if (hintText) hintText->SetActive(false);
    if (touchImage) touchImage->SetActive(false);
}
