// The heads-up display of the board screen: score, best score, diamonds, the price of a queue
// change, the floating score of a clear, the welcome panel and the hand-over to the end panels.
#pragma once

#include <string>
#include <vector>

#include "core/VantroSingleton.h"
#include "platform/engine/Math.h"

namespace engine {
class Text;
class GameObject;
}  // namespace engine

class ButtonChange;
class BoardEffects;

class UIManager : public VantroGame::VantroSingleton<UIManager> {
public:
    engine::GameObject* welcome = nullptr;
    engine::GameObject* gameOver = nullptr;
    engine::GameObject* winLayer = nullptr;
    engine::GameObject* topPanel = nullptr;
    engine::GameObject* changeButton = nullptr;
    engine::GameObject* panelBlocks = nullptr;
    engine::Text* textDiamondChange = nullptr;
    engine::Text* textAddScore = nullptr;
    engine::Text* textScore = nullptr;
    engine::Text* textBestScore = nullptr;
    engine::Text* textDiamond = nullptr;
    engine::Text* textLevel = nullptr;
    std::vector<engine::GameObject*> objNotLevel;
    engine::GameObject* addScoreRoot = nullptr;  // what rises and scales with the floating score
    engine::GameObject* diamondIcon = nullptr;   // pops as each flying diamond lands
    engine::GameObject* newBest = nullptr;       // "New best!" beside the best score
    engine::GameObject* hitsLeft = nullptr;      // level mode: the counter of hits left
    engine::Text* textHitsLeft = nullptr;
    engine::GameObject* tutorialHint = nullptr;
    engine::GameObject* bestIcon = nullptr;
    BoardEffects* effects = nullptr;
    engine::Text* textTutorialHint = nullptr;

    static constexpr double COUNT_UP_SECONDS = 0.3;
    static constexpr double ADD_SCORE_SECONDS = 1.0;
    ButtonChange* buttonChange = nullptr;

    void SetScore(int score);
    void SetBestScore(int score);
    void ShowAddScore(const std::string& text);
    void SetUpdateDiamond();
    void SetDiamondChange(int price);
    void DisplayWelcome(bool show);
    void DisableTopPanel(bool hide);
    void DisplayWin(int coin);
    void ShowGameOver(int score, int best, int coin);
    void DisplayGameOver(bool show);
    void ProcessChangeBlock();
    // Level mode: the hits still needed, as the game counts them once a clear has ended.
    void SetHitsLeft(int left);
    // A clear that will make `hits` hits began: the counter shows them taken off at once, so it
    // reads its last number before the clear's end can bring the win card.
    void HitsClearing(int hits);
    // A clear ended: its hits have all reached the game's count.
    void HitsCleared(int hits);
    void ResetHits();  // a new board: no clear of the last one is still to be counted
    // The tutorial's line for step 1 to 3; 0 hides it.
    void SetTutorialStep(int step);
    // One flying diamond reached the counter: it shows one more, up to the stored balance.
    void TickDiamond();
    // Where the floating score of the next clear rises from (world units).
    void SetAddScoreAt(engine::Vec3 world);
    int ShownScore() const { return shownScore; }
    // Half the width of the floating score's box for `text`, in world units.
    static float AddScoreHalfWidth(const std::string& text, float fontSize);

    void OnContinueWelcomeButton();
    void OnNewWelComeButton();
    void OnButtonChangeBlock();
    void OnHomeButton();
    void OnRateButton();
    void OnShopButton();

protected:
    void Start() override;

private:
    engine::Routine FloatAddScore();
    engine::Routine CountUp(int from, int to);
    engine::Routine ShowNewBest();
    engine::Routine Pop(engine::GameObject* o, float amount);
    static void Click();
    void CentreBest();
    // The best shows at most what the score shows, unless it was there before this game.
    void ShowBest();
    void ShowHitsLeft();
    void PlaceAddScore();  // where the floating score is now, moved in to stay whole on screen
    int shownScore = 0, shownDiamonds = 0, bestBefore = 0, bestTarget = 0, shownBest = 0;
    int gameHitsLeft = 0, hitsAhead = 0;  // the game's count, and hits of running clears not in it yet
    bool newBestShown = false;
    engine::RoutineId addScoreRoutine = 0, countUp = 0, newBestRoutine = 0, diamondPop = 0, hitsPop = 0;
    engine::Vec3 addScoreFrom{0.02f, 1.3f, -1};
    float addScoreRise = 0, addScorePop = 1;
};

// The change button's hint and touch picture; hidden at start and after every change.
class ButtonChange : public engine::Component {
public:
    engine::GameObject* hintText = nullptr;
    engine::GameObject* touchImage = nullptr;
    void DisableText();

protected:
    void Start() override { DisableText(); }
};
