// The level-completed panel: the reward, a video for twice the reward, the next level and home.
#pragma once

#include "core/GameLimits.h"
#include "core/VantroSingleton.h"

#include <array>
#include <functional>

class BoardEffects;

namespace engine {
class GameObject;
class Text;
}  // namespace engine

class WinLayer : public VantroGame::VantroSingleton<WinLayer> {
public:
    static constexpr int LAST_LEVEL = VantroGame::LAST_LEVEL;

    int coinReward = 0;
    engine::Text* txtDiamond = nullptr;
    engine::GameObject* card = nullptr;          // grows in as the layer opens
    std::array<engine::GameObject*, 3> stars{};  // left, middle, right
    engine::GameObject* rewardRow = nullptr;
    engine::GameObject* diamondIcon = nullptr;  // the balance, which a watched video's diamonds fly to
    engine::Text* txtDiamonds = nullptr;
    engine::GameObject* videoButton = nullptr;
    std::function<BoardEffects*()> effects;   // the screen's flying diamonds, if it has them
    // A video was answered: the screen's counter shows the balance.
    std::function<void()> onDiamondsChanged;
    static constexpr double STAR_GAP = 0.18;  // seconds between one star and the next
    static constexpr double POP_SECONDS = 0.3;  // each star's pop
    static constexpr float POP_FROM = 0.35f;    // the scale a star's pop starts from

    void SetCoinGame(int coin);
    void RewardClick();
    void NextLevelClick();
    void BackClick();

protected:
    void OnEnable() override;

private:
    engine::Routine BringIn();
    void PayOut(int diamonds);
    int shownDiamonds = 0;
};
