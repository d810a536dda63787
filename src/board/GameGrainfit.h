// The board game controller: the board and its drawn cells, the waiting pieces, placement with
// preview, clearing and scoring, the queue and the end of the game, and game setup and saving.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "board/BoardRules.h"
#include "core/StateSource.h"
#include "core/VantroSingleton.h"
#include "platform/engine/Math.h"
#include "platform/engine/Tween.h"

class Block;
class CellModel;
class Tutorial;

class GameGrainfit : public VantroGame::VantroSingleton<GameGrainfit>, public StateSource {
public:
    using Cells = std::vector<std::array<int, 2>>;  // board positions [x, y]
    // One clear as its animation starts: what was completed, each cell once, and what it earned.
    struct Clear {
        struct Cell {
            int x, y;
            bool diamond;  // a diamond on it is collected
            bool hit;      // a level number on it counts down
            int number;    // the level number it showed, 0 for a plain block
        };
        BoardRules::Lines lines;
        std::vector<Cell> cells;  // in the order they are animated
        Cells placed;             // the cells of the piece whose drop made the clear
        int points = 0;
        std::string_view word;    // the clear's sound, which is also its word
    };

    // What the game tells its screen, each at the moment it happens; a hook left empty is skipped.
    // The game has already written the store when a hook runs.
    struct Events {
        std::function<void(int score)> onScore;
        std::function<void(int best)> onBestScore;
        std::function<void(int points)> onLinePoints;  // a clear's points, floated over the board
        std::function<void()> onDiamonds;              // the stored balance may have changed: show it
        std::function<void(int price)> onPrice;        // the next queue change's price
        std::function<void(bool shown)> onWelcome;     // a saved game waits to be continued
        std::function<void(bool hidden)> onTopPanelHidden;
        std::function<void(int score, int best, int reward)> onGameOver;
        std::function<void(int reward)> onLevelWon;
        std::function<void(const Clear&)> onClear;           // a clear's animation starts
        std::function<void(const Cells& placed)> onPlaced;   // a piece's cells were laid on the board
        // Where the held piece would land and what that drop would complete; both empty when it
        // would not fit, or nothing is held any more.
        std::function<void(const Cells& landing, const BoardRules::Lines& completes)> onPreview;
        std::function<void(int left)> onHitsLeft;  // level mode: number hits still needed to win
        std::function<void(int step)> onTutorialStep;  // 1 to 3 while the tutorial runs, 0 after it
    };
    Events events;

    static constexpr int WIDTH_BOARD = 9;
    static constexpr int HEIGHT_BOARD = 9;
    static constexpr float PITCH = Config::CELL_SIZE + 0.02f;

    BoardRules::Board boardData = BoardRules::EmptyBoard();
    std::array<std::array<CellModel*, HEIGHT_BOARD>, WIDTH_BOARD> spriteBoard{};
    engine::Vec3 botleftBoardPos{-2.78f, -1.8f, 0};
    engine::Vec3 toprightBoardPos{3.13f, 4.07f, 0};
    engine::GameObject* parentsBoard = nullptr;
    engine::GameObject* parentsBlockQueue = nullptr;
    engine::GameObject* tutorial = nullptr;

    std::vector<Block*> listBlockQueue;
    Block* currSelectionBlock = nullptr;
    int score = 0, bestScore = 0, coinReward = 0, numberChangeBlock = 0, levelNumber = 0;
    bool isTutorial = false;
    int tutorialIndex = 0;

    // Input
    void OnTouchDown();
    void onTouchEnd();
    engine::Vec3 GetTouchPos() const;

    // Placement
    void checkGhost();
    void setGhost();
    void resetGhost();
    void FinishTagPos();
    // The board position for the held piece's first cell, if it is over the drop zone.
    std::optional<std::array<int, 2>> TargetOf(const Block& block) const;
    engine::Vec3 CellCenter(int x, int y) const;

    // Board
    void ResetBoard();
    void InitSpriteBoard();
    void ResetSpriteBoard();
    void DisableAllBrick();

    // Queue and end of game
    void createNewBlockQueue();
    void resetBlockQueue();
    bool checkInvalid(const Block& block) const;
    void MoveBlockQueueToScreen();
    void ReCreateNewListBlockQueue();
    void CheckEndGame();
    void ChangeBlockQueue();
    int GetNumberChangeBlock() const { return numberChangeBlock; }
    // The diamonds the next queue change costs.
    int QueuePrice() const;
    bool CanPayQueueChange() const;  // the stored balance covers the price
    // Takes the price of a queue change from the stored balance; false, and nothing taken, when it
    // falls short.
    bool PayQueueChange();

    // Setup and saved game
    void StarGame();
    void NewGame();
    void ContinueGame();
    void ResetGame();
    void SaveGame();
    void LoadSpriteBoard();

    // Level mode
    void PlayLevel();
    void LoadSpriteBoard(int level);
    void InitBoardLevel();
    void ResetBoardLevel();
    void ShowWin();

    // Tutorial
    void TutorialGame();
    void CreateBlockTutorialQueue();
    void createNewBlockTutorial();
    void CheckNextTutorial();

    nlohmann::ordered_json AutomationState() const override;

protected:
    void Start() override;
    void Update() override;

private:
    // A cell of a clear, as it was when the clear was decided.
    struct ClearedCell {
        int x, y;
        unsigned stamp;
        bool diamond;  // carried a diamond
        bool hit;      // a level number the clear counts down
    };
    std::vector<ClearedCell> CollectCleared(const BoardRules::Lines& lines);
    engine::Routine UpdateBlockSelection();
    engine::Routine DestroyRowCol(BoardRules::Lines lines, std::vector<ClearedCell> cells, Cells placed);
    void FirePreview(const Cells& landing, const BoardRules::Lines& completes);
    void SettlePlaced(const Cells& placed, const std::vector<ClearedCell>& cleared);
    static constexpr double SETTLE_SECONDS = 0.14;
    void ScorePoints(int points);  // the score and the best score, stored and announced
    void PublishScore();
    void PublishBestScore();
    void HandOver();
    void GameOverNoMoves();
    bool IsLevelMode() const;
    void CreateCells();  // a fresh grid of 81 drawn cells, replacing any earlier one
    void StyleLevelCell(int x, int y);
    Tutorial* TutorialOf() const;

    engine::RoutineId followLoop = 0;
    bool previewShown = false;
    std::vector<engine::TweenId> settles;  // the squash of the last piece laid
    engine::TweenId slideIn = 0;
    std::optional<engine::Vec3> queueRest;  // where the queue holder rests between slide-ins
    bool gameOverPending = false;
    bool gameOverGiftGiven = false;  // once per visit of the screen
    bool levelLoaded = false;        // a level file with numbers to hit was read
    bool levelWon = false;
    // Hits decided by clears whose animation still runs; the drawn numbers drop when it ends.
    std::array<std::array<int, HEIGHT_BOARD>, WIDTH_BOARD> pendingHits{};
    // Bumped whenever a cell is placed, so a running clear animation leaves newer cells alone.
    std::array<std::array<unsigned, HEIGHT_BOARD>, WIDTH_BOARD> cellStamp{};
};
