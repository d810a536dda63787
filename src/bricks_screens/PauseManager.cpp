#include "bricks_screens/PauseManager.h"

#include "audio/SoundManager.h"
#include "bricks/GameManager.h"
#include "core/SceneNames.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"

using VantroGame::SoundManager;

namespace {
void Click() { SoundManager::Instance().PlaySound("click"); }
}  // namespace

void PauseManager::ShowPause() {
    gameObject().SetActive(true);
    GameManager::Instance().Pause();
    if (card) cardmotion::Enter(engine(), *card, *this);
}

bool PauseManager::Shown() const { return gameObject().ActiveInHierarchy(); }

void PauseManager::CoutinueClick() {
    Click();
    GameManager::Instance().Resume();
    gameObject().SetActive(false);
}

void PauseManager::NewGame() {
    Click();
    engine().LoadScene(Scenes::CLASSIC);
}

void PauseManager::HomeClick() {
    Click();
    engine().LoadScene(Scenes::HOME);
}

void PauseManager::RateClick() {
    Click();
    if (showRate) showRate();
}
