// The falling-brick game's game-over panel: the final and best scores, a rewarded video for
// diamonds, replay, home, rating and the high scores.
#pragma once

#include "core/VantroSingleton.h"

namespace engine {
class Text;
}

class OverManager : public VantroGame::VantroSingleton<OverManager> {
public:
    engine::Text* txtScore = nullptr;    // the final score
    engine::Text* txtBest = nullptr;     // the stored best
    engine::Text* txtDiamond = nullptr;  // the stored balance
    engine::GameObject* card = nullptr;
    engine::GameObject* newBest = nullptr;  // shown when this game set the best
    int coinReward = 20;

    void ShowOver(int score, int best);
    void RewardClick();
    void ReplayClick();
    void HomeClick();
    void RateClick();
    void HighScoreClick();

protected:
    void Start() override;

private:
    void ShowDiamonds();
};
