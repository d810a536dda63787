// The rating panel over the falling-brick game: five stars, a send button that works once a star
// is chosen, the store page for a top rating. Time stands still while it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/VantroSingleton.h"

namespace engine {
class Button;
class Sprite;
}  // namespace engine

class ButtonRate;

class RateManager : public VantroGame::VantroSingleton<RateManager> {
public:
    std::vector<ButtonRate*> listButtonRate;  // first star first
    int stars = -1;                           // the chosen star's StarIndex; none yet
    engine::Button* btnSend = nullptr;
    engine::GameObject* card = nullptr;
    std::function<bool()> pauseShown;  // whether the pause panel is under this one
    std::vector<engine::GameObject*> covered;  // cards it opens over: hidden while it shows

    void ShowRate();
    void ClosePanel();
    void SendRate();
    void setStars(int starIndex);
    bool Leaving() const;  // closed, its card still shrinking out

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ShowSendable(bool sendable);
    void Cover();    // stops time and hides the cards under it
    void RunTime();  // time runs again
    void Uncover();  // the cards it hid come back
    std::vector<engine::ObjectId> hidden;  // the covered cards it hid, shown again on close
    bool stopped = false;  // it holds the game's time
};

// One star of the rating panel.
class ButtonRate : public engine::Component {
public:
    engine::Sprite* stars = nullptr;
    std::string starActive = "star";
    std::string starDeactive = "star_empty";
    int StarIndex = 0;

    void StarsClick();
    void SetStars(bool isActive);

protected:
    void Start() override;
};
