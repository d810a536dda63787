#include "bricks_screens/PauseManager.h"

#include "audio/SoundManager.h"
#include "bricks/GameManager.h"
#include "bricks_screens/PadFocus.h"
#include "core/SceneNames.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"

using VantroGame::SoundManager;

namespace {
void Click() { SoundManager::Instance().PlaySound("click"); }

void SetLeaving(engine::GameObject& panel, bool on) {
    if (auto* focus = panel.GetComponent<PadFocus>()) focus->SetLeaving(on);
}
}  // namespace

void PauseManager::ShowPause() {
    // Paused again while the card was leaving: it comes back instead of vanishing.
    if (Leaving()) SetLeaving(gameObject(), false);
    gameObject().SetActive(true);
    GameManager::Instance().Pause();
    if (card) cardmotion::Enter(engine(), *card, *this);
}

bool PauseManager::Leaving() const {
    return card && cardmotion::Leaving(*card);
}

bool PauseManager::Shown() const {
    return gameObject().ActiveInHierarchy() && !Leaving();
}

// The game runs again at once; the card shrinks out over it and takes no more taps meanwhile.
void PauseManager::CoutinueClick() {
    if (Leaving()) return;
    Click();
    GameManager::Instance().Resume();
    if (!card) {
        gameObject().SetActive(false);
        return;
    }
    SetLeaving(gameObject(), true);
    cardmotion::Leave(engine(), *card, *this).OnComplete([this] { gameObject().SetActive(false); });
}

void PauseManager::NewGame() {
    if (Leaving()) return;
    Click();
    engine().LoadScene(Scenes::CLASSIC);
}

void PauseManager::HomeClick() {
    if (Leaving()) return;
    Click();
    engine().LoadScene(Scenes::HOME);
}

void PauseManager::RateClick() {
    Click();
    if (showRate) showRate();
}
