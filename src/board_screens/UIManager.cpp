#include "board_screens/UIManager.h"

#include <algorithm>

#include "audio/SoundManager.h"
#include "board/GameGrainfit.h"
#include "board/Scoring.h"
#include "board_screens/BoardEffects.h"
#include "board_screens/OverLayer.h"
#include "board_screens/WinLayer.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "core/VantroConfigs.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Easing.h"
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
    bestBefore = DataManager::GetBest();
    bestTarget = std::max(bestTarget, bestBefore);
    shownBest = bestBefore;
    if (textBestScore) textBestScore->text = FormatNumber(bestBefore);
    if (textScore) textScore->text = "0";
    shownDiamonds = DataManager::GetCoin();
    if (textDiamond) textDiamond->text = FormatNumber(shownDiamonds);
    if (newBest) newBest->SetActive(false);
    CentreBest();
    if (textDiamondChange) textDiamondChange->text = FormatNumber(Scoring::QueuePrice(0));
    const VantroExecute& app = VantroExecute::Instance();
    const bool level = app.modeGame == MODE_PLAY::level;
    for (engine::GameObject* o : objNotLevel) o->SetActive(!level);
    if (textLevel) {
        textLevel->gameObject().SetActive(level);
        textLevel->text = "Lv: " + std::to_string(app.Level);
    }
}

// The crown and the number together sit centred over the score, however long the number is.
void UIManager::CentreBest() {
    if (!textBestScore || !bestIcon) return;
    const float digitWidth = textBestScore->fontSize * 0.62f;
    const float number = digitWidth * static_cast<float>(textBestScore->text.size());
    const float icon = 40, gap = 8;
    const float left = -(icon + gap + number) / 2;
    bestIcon->SetLocalPosition({left + icon / 2, 2, 0});
    const float box = textBestScore->box.x;
    textBestScore->gameObject().SetLocalPosition({left + icon + gap + box / 2, 0, 0});
}

void UIManager::SetScore(int score) {
    if (score < 0) return;
    StopRoutine(countUp);
    if (score == 0) {
        newBestShown = false;
        bestBefore = DataManager::GetBest();
    }
    // A score that grows counts up to its value; a new game's zero shows at once.
    if (score > shownScore && textScore && IsActive()) {
        countUp = StartRoutine(CountUp(shownScore, score));
    } else {
        shownScore = score;
        if (textScore) textScore->text = FormatNumber(score);
        ShowBest();
    }
}

engine::Routine UIManager::CountUp(int from, int to) {
    for (double t = 0;;) {
        t += DeltaTime();
        const double q = std::min(1.0, t / COUNT_UP_SECONDS);
        const double eased = engine::Evaluate(engine::Ease::OutQuad, static_cast<float>(q));
        shownScore = q >= 1 ? to : from + static_cast<int>(static_cast<double>(to - from) * eased);
        if (textScore) textScore->text = FormatNumber(shownScore);
        ShowBest();
        if (q >= 1) co_return;
        co_await engine::NextFrame{};
    }
}

// The game raises the best in the same frame as the score, before the score has counted up to
// it; the label climbs with the shown score instead of jumping ahead of it.
void UIManager::SetBestScore(int score) {
    bestTarget = score;
    ShowBest();
}

void UIManager::ShowBest() {
    const int best = std::max(bestBefore, std::min(bestTarget, shownScore));
    if (best == shownBest && textBestScore && !textBestScore->text.empty()) return;
    shownBest = best;
    if (textBestScore) textBestScore->text = FormatNumber(best);
    CentreBest();
    // Beating a best that was there shows once per game, briefly, beside the best score.
    if (best > bestBefore && bestBefore > 0 && !newBestShown && newBest && IsActive()) {
        newBestShown = true;
        StopRoutine(newBestRoutine);
        newBestRoutine = StartRoutine(ShowNewBest());
    }
}

engine::Routine UIManager::ShowNewBest() {
    newBest->SetActive(true);
    auto* label = newBest->GetComponentInChildren<engine::Text>();
    for (double t = 0; t < 1.6;) {
        const float q = static_cast<float>(t);
        const float in = engine::Evaluate(engine::Ease::OutBack, std::min(1.0f, q / 0.18f));
        const float out = q > 1.3f ? 1 - (q - 1.3f) / 0.3f : 1;
        newBest->SetLocalScale({in, in, 1});
        if (label) label->color.a = std::clamp(out, 0.0f, 1.0f);
        co_await engine::NextFrame{};
        t += DeltaTime();
    }
    newBest->SetActive(false);
}

// The game tells the clear's points just before the clear itself, so the number may already be
// showing: it moves there in the same frame.
void UIManager::SetAddScoreAt(engine::Vec3 world) {
    addScoreFrom = world;
    if (addScoreRoutine && textAddScore) PlaceAddScore();
}

void UIManager::PlaceAddScore() {
    engine::GameObject& o = addScoreRoot ? *addScoreRoot : textAddScore->gameObject();
    const engine::Vec2 half{textAddScore->box.x / 2 * addScorePop, textAddScore->box.y / 2 * addScorePop};
    const engine::Vec3 at = addScoreFrom + engine::Vec3{0, addScoreRise, 0};
    o.SetPosition({BoardEffects::InsideScreen(at.x, half.x), BoardEffects::InsideScreenY(at.y, half.y), at.z});
    o.SetLocalScale({addScorePop, addScorePop, 1});
}

float UIManager::AddScoreHalfWidth(const std::string& text, float fontSize) {
    // Wide enough for the game font's digits and sign, with room for the rim.
    return 0.5f * (0.76f * fontSize * static_cast<float>(text.size()) + 0.12f);
}

void UIManager::ShowAddScore(const std::string& text) {
    if (!textAddScore) return;
    engine::GameObject& o = addScoreRoot ? *addScoreRoot : textAddScore->gameObject();
    o.SetActive(false);
    o.SetActive(true);
    textAddScore->text = text;
    // The box fits the number, so keeping the box on screen keeps the number whole.
    textAddScore->box.x = 2 * AddScoreHalfWidth(text, textAddScore->fontSize);
    StopRoutine(addScoreRoutine);
    addScoreRoutine = StartRoutine(FloatAddScore());
}

// The floating score pops in over the clear, rises and fades; about a second after the call it
// is hidden again. It is placed where the clear happened in the same frame it is shown, moved in
// just enough to stay whole on screen.
engine::Routine UIManager::FloatAddScore() {
    engine::GameObject& o = addScoreRoot ? *addScoreRoot : textAddScore->gameObject();
    for (double t = 0;;) {
        const float q = static_cast<float>(t / ADD_SCORE_SECONDS);
        if (q >= 1) {
            o.SetActive(false);
            addScoreRoutine = 0;
            co_return;
        }
        addScorePop = q < 0.12f ? 0.4f + 0.6f * engine::Evaluate(engine::Ease::OutBack, q / 0.12f) : 1;
        const float alpha = q < 0.06f ? q / 0.06f : q > 0.65f ? 1 - (q - 0.65f) / 0.35f : 1;
        addScoreRise = 0.9f * engine::Evaluate(engine::Ease::OutQuad, q);
        PlaceAddScore();
        textAddScore->color.a = std::clamp(alpha, 0.0f, 1.0f);
        co_await engine::NextFrame{};
        t += DeltaTime();
    }
}

void UIManager::SetUpdateDiamond() {
    Invoke(0.01, [this] {
        shownDiamonds = DataManager::GetCoin();
        if (textDiamond) textDiamond->text = FormatNumber(shownDiamonds);
    });
}

void UIManager::TickDiamond() {
    shownDiamonds = std::min(shownDiamonds + 1, DataManager::GetCoin());
    if (textDiamond) textDiamond->text = FormatNumber(shownDiamonds);
    if (diamondIcon && IsActive()) {
        StopRoutine(diamondPop);
        diamondPop = StartRoutine(Pop(diamondIcon, 0.3f));
    }
}

engine::Routine UIManager::Pop(engine::GameObject* o, float amount) {
    for (double t = 0; t < 0.18;) {
        const float q = static_cast<float>(t / 0.18);
        const float s = 1 + amount * std::sin(3.14159265f * q);
        o->SetLocalScale({s, s, 1});
        co_await engine::NextFrame{};
        t += DeltaTime();
    }
    o->SetLocalScale({1, 1, 1});
}

void UIManager::SetHitsLeft(int left) {
    gameHitsLeft = left;
    // Inside a clear's end the game counts its hits one by one; they are already shown.
    if (hitsAhead == 0) ShowHitsLeft();
}

void UIManager::HitsClearing(int hits) {
    if (hits <= 0) return;
    hitsAhead += hits;
    ShowHitsLeft();
}

void UIManager::HitsCleared(int hits) {
    hitsAhead = std::max(0, hitsAhead - std::max(0, hits));
    ShowHitsLeft();
}

void UIManager::ResetHits() {
    hitsAhead = 0;
    ShowHitsLeft();
}

void UIManager::ShowHitsLeft() {
    if (!textHitsLeft || !hitsLeft) return;
    const bool level = VantroExecute::Instance().modeGame == MODE_PLAY::level;
    hitsLeft->SetActive(level);
    const std::string before = textHitsLeft->text;
    LanguageManager::Keyed(*textHitsLeft, "txtHitsLeft", LanguageManager::WithNumber(std::max(0, gameHitsLeft - hitsAhead)));
    if (textHitsLeft->text == before) return;
    const bool counted = !before.empty();
    if (counted && level && IsActive()) {
        StopRoutine(hitsPop);
        hitsPop = StartRoutine(Pop(hitsLeft, 0.18f));
    }
}

void UIManager::SetTutorialStep(int step) {
    if (!tutorialHint || !textTutorialHint) return;
    tutorialHint->SetActive(step >= 1 && step <= 3);
    if (step >= 1 && step <= 3)
        LanguageManager::Keyed(*textTutorialHint, "txtTutorial" + std::to_string(step));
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
    over.best = std::max(DataManager::GetBest(), score);
    over.isNewBest = score > bestBefore && score > 0;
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
    // The dialog outlives a scene change: answered after the board screen is gone, it changes nothing.
    auto confirmed = WhileAlive([this] {
        // Paid at the moment of confirming: a second dialog confirmed after the first pays the
        // raised price.
        if (!GameGrainfit::Instance().PayQueueChange()) return;
        SoundManager::Instance().PlaySound("get_diamond");
        ProcessChangeBlock();
    });
    engine().GetServices().dialog->Show("Grainfit", question, engine::MessageDialog::Buttons::OkCancel,
                                        confirmed);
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
