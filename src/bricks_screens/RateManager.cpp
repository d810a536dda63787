#include "bricks_screens/RateManager.h"

#include "audio/SoundManager.h"
#include "bricks/GameManager.h"
#include "bricks_screens/PadFocus.h"
#include "core/VantroConfigs.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "platform/services/Desktop.h"
#include "platform/services/Services.h"

void RateManager::Start() {
    if (stars < 0) ShowSendable(false);
}

void RateManager::OnEnable() {
    Cover();
    // Time stands still under this card, so its entrance runs on the wall clock.
    if (card) cardmotion::Enter(engine(), *card, *this).SetIgnoreTimeScale(true);
    if (auto* focus = gameObject().GetComponent<PadFocus>()) focus->SetLeaving(false);
}

void RateManager::OnDisable() {
    RunTime();
    Uncover();
}

bool RateManager::Leaving() const {
    return card && cardmotion::Leaving(*card);
}

void RateManager::Cover() {
    if (!stopped) engine().Time().SetTimeScale(0);
    stopped = true;
    if (!hidden.empty()) return;  // still hidden: it was asked for again while leaving
    // A card under this one would show round its edges through the dim.
    for (engine::GameObject* c : covered)
        if (c && c->ActiveInHierarchy()) {
            c->SetActive(false);
            hidden.push_back(c->Id());
        }
}

void RateManager::RunTime() {
    if (stopped) engine().Time().SetTimeScale(1);
    stopped = false;
}

void RateManager::Uncover() {
    for (engine::ObjectId id : hidden)
        if (engine::GameObject* c = engine().Resolve(id)) c->SetActive(true);
    hidden.clear();
}

void RateManager::ShowRate() {
    // Asked for again while its card was leaving: it comes back instead.
    if (Leaving()) OnEnable();
    gameObject().SetActive(true);
    GameManager::Instance().Pause();
}

// Closed at once, time running; the card shrinks out, and the card beneath comes back once it has
// gone, so it never shows round the shrinking one.
void RateManager::ClosePanel() {
    if (Leaving()) return;
    VantroGame::SoundManager::Instance().PlaySound("click");
    // Under the pause panel the game stays paused; an ended game stays ended either way.
    if (!(pauseShown && pauseShown())) GameManager::Instance().Resume();
    RunTime();
    if (!card || !gameObject().ActiveInHierarchy()) {
        gameObject().SetActive(false);
        return;
    }
    if (auto* focus = gameObject().GetComponent<PadFocus>()) focus->SetLeaving(true);
    cardmotion::Leave(engine(), *card, *this).SetIgnoreTimeScale(true).OnComplete([this] {
        gameObject().SetActive(false);
    });
}

void RateManager::SendRate() {
    ClosePanel();
    if (stars >= 4)
        engine().GetServices().desktop->OpenUrl("market://details?id=" + std::string(VantroGame::VantroConfigs::APP_ID));
}

void RateManager::setStars(int starIndex) {
    if (Leaving()) return;
    VantroGame::SoundManager::Instance().PlaySound("click");
    stars = starIndex;
    ShowSendable(true);
    for (std::size_t i = 0; i < listButtonRate.size(); ++i)
        if (listButtonRate[i]) listButtonRate[i]->SetStars(static_cast<int>(i) <= stars);
}

void RateManager::ShowSendable(bool sendable) {
    if (!btnSend) return;
    btnSend->interactable = sendable;
    if (auto* s = btnSend->gameObject().GetComponent<engine::Sprite>())
        s->color = sendable ? engine::Color::Rgb255(76, 196, 122) : engine::Color::Rgb255(150, 146, 176);
}

void ButtonRate::Start() {
    if (!stars) stars = gameObject().GetComponent<engine::Sprite>();
    if (auto* b = gameObject().GetComponent<engine::Button>()) b->onClick = [this] { StarsClick(); };
}

void ButtonRate::StarsClick() { RateManager::Instance().setStars(StarIndex); }

void ButtonRate::SetStars(bool isActive) {
    if (stars) stars->SetSprite(isActive ? starActive : starDeactive);
}
