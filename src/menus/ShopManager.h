// The shop panel: a rewarded video for diamonds, behind a question, with a loading indicator while
// the video is on its way.
#pragma once

#include <functional>
#include <vector>

#include "core/VantroSingleton.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

// One item of the shop; the video item has a negative index.
class ItemsManager : public engine::Component {
  public:
    int index = 0;
    void BuyClick();
};

class ShopManager : public VantroGame::VantroSingleton<ShopManager> {
  public:
    static constexpr double OPEN_SECONDS = 0.1;  // the card grows in and shrinks out
    static constexpr int VIDEO_REWARD = 20;

    engine::GameObject* bg = nullptr;          // the panel body that opens and closes
    engine::GameObject* imgLoading = nullptr;  // spins while a video is on its way
    std::vector<ItemsManager*> listItems;
    std::vector<engine::Button*> buttons;  // in reading order, for the keyboard
    engine::Text* txtBalance = nullptr;  // the diamonds the player has
    std::function<void()> onDiamondsChanged;  // a video paid out: the screen's counter shows it

    void OpenShop();
    void CloseShop();
    void ShowLoading(bool isShown);
    bool IsOpen() const;
    // The player said yes to the video question.
    void WatchVideo();
    const std::vector<engine::Button*>& Buttons() const { return buttons; }

  protected:
    void Update() override;

  private:
    engine::Routine HideLoadingWhenAnswered();
    int shownBalance = -1;
};
