// The level-completed panel: the reward, a video for twice the reward, the next level and home.
#pragma once

#include "core/GameLimits.h"
#include "core/VantroSingleton.h"

namespace engine {
class Text;
}

class WinLayer : public VantroGame::VantroSingleton<WinLayer> {
public:
    static constexpr int LAST_LEVEL = VantroGame::LAST_LEVEL;

    int coinReward = 0;
    engine::Text* txtDiamond = nullptr;
    engine::Text* txtLevelFinish = nullptr;
    engine::Text* txtBack = nullptr;
    engine::Text* txtNextLevel = nullptr;

    void SetCoinGame(int coin);
    void RewardClick();
    void NextLevelClick();
    void BackClick();

protected:
    void Start() override;
};
