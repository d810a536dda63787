// The board game's game-over panel: the no-moves banner, the result board with score and reward,
// the reward video, replay, home and rate.
#pragma once

#include <functional>

#include "core/VantroSingleton.h"

class BoardEffects;

namespace engine {
class GameObject;
class Text;
}  // namespace engine

class OverLayer : public VantroGame::VantroSingleton<OverLayer> {
public:
    engine::GameObject* objNoMoves = nullptr;
    engine::GameObject* objBoard = nullptr;
    engine::GameObject* boardDim = nullptr;  // shown with the result board, under it
    engine::Text* textScore = nullptr;
    engine::Text* txtCoinReward = nullptr;
    engine::Text* txtVideoReward = nullptr;  // the reward again, on the video button
    engine::Text* txtBest = nullptr;
    engine::Text* txtNewBest = nullptr;
    engine::GameObject* diamondCounter = nullptr;  // the balance, which a watched video's diamonds fly to
    engine::GameObject* diamondIcon = nullptr;
    engine::Text* txtDiamonds = nullptr;
    engine::GameObject* videoButton = nullptr;
    std::function<BoardEffects*()> effects;   // the screen's flying diamonds, if it has them
    // A video was answered: the screen's counter shows the balance.
    std::function<void()> onDiamondsChanged;
    std::function<void()> onSaveMe;           // the paid second chance: a fresh queue of pieces
    std::function<void()> greyBoard;          // the board's blocks turn grey as the result shows
    std::function<void(bool)> showQueue;      // the pieces that did not fit: hidden under the card
    int best = 0;
    bool isNewBest = false;
    int score = 0;
    int coinReward = 0;

    void SetScoreGame(int finalScore, int coin);
    void RewardClick();
    void ReplayClick();
    void HomeClick();
    void RateClick();
    void HighScoreClick() {}
    void SaveMeProcess();
    void DisplayGameOver(bool isShown);

protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine Sequence();
    void ShowResult(bool shown);  // the result board and its dim
    void ShowBoard();
    void PayOut(int diamonds);
    int shownDiamonds = 0;
    bool Leaving() const;  // replay was pressed: the board shrinks out and takes no taps
};
