// The block puzzle game: the board and what its cells carry, the waiting pieces, placement and
// clearing, scoring, the queue and the end of the game, saving, level mode and the tutorial steps.
// It draws no board cell: its view follows its data and its events.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "board/BoardRules.h"
#include "core/StateSource.h"
#include "core/VantroSingleton.h"
#include "platform/engine/Math.h"
#include "platform/engine/Signal.h"
#include "platform/engine/Tween.h"

class Block;
class Tutorial;

class GameGrainfit : public VantroGame::VantroSingleton<GameGrainfit>, public StateSource {
  public:
    using Cells = std::vector<std::array<int, 2>>;  // board positions [x, y]
    // What a board cell carries besides its block.
    struct Cell {
        bool diamond = false;  // collected when the cell clears
        int number = 0;        // level mode: the number it shows, 0 for none
        int colour = 0;        // the colour of the piece that laid it (PieceColours)
    };
    using CellGrid = std::array<std::array<Cell, BoardRules::SIZE>, BoardRules::SIZE>;  // [x][y]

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
        std::string_view word;  // the clear's sound, which is also its word
    };

    // What the game tells its screen and view, each at the moment it happens. The game has
    // already written the store when a listener runs.
    struct Events {
        engine::Signal<int> onScore;
        engine::Signal<int> onBestScore;
        engine::Signal<int> onLinePoints;  // a clear's points, floated over the board
        engine::Signal<> onDiamonds;       // the stored balance may have changed: show it
        engine::Signal<int> onPrice;       // the next queue change's price
        engine::Signal<bool> onWelcome;    // a saved game waits to be continued
        engine::Signal<bool> onTopPanelHidden;
        engine::Signal<int, int, int> onGameOver;   // score, best, reward
        engine::Signal<int> onLevelWon;             // reward
        engine::Signal<const Clear&> onClear;       // a clear's animation starts
        engine::Signal<const Clear&> onClearEnded;  // its animation is over; the game goes on next
        engine::Signal<const Cells&> onPlaced;      // a piece's cells were laid on the board
        engine::Signal<> onBoardLaid;               // the whole board was laid anew
        // Where the held piece would land and what that drop would complete; both empty when it
        // would not fit, or nothing is held any more.
        engine::Signal<const Cells&, const BoardRules::Lines&> onPreview;
        engine::Signal<int> onHitsLeft;      // level mode: number hits still needed to win
        engine::Signal<int> onTutorialStep;  // 1 to 3 while the tutorial runs, 0 after it
    };
    Events events;

    static constexpr int WIDTH_BOARD = BoardRules::SIZE;
    static constexpr int HEIGHT_BOARD = BoardRules::SIZE;
    static constexpr float PITCH = Config::CELL_SIZE + 0.02f;
    static constexpr engine::Vec3 BOTTOM_LEFT{-2.78f, -1.8f, 0};  // the centre of cell [0, 0]
    static constexpr engine::Vec3 TOP_RIGHT{3.13f, 4.07f, 0};     // about the centre of cell [8, 8]
    static engine::Vec3 CellCenter(int x, int y);

    // Where the pieces wait and the tutorial's hand, both made by the screen's builder.
    void SetQueueHolder(engine::GameObject& holder) { parentsBlockQueue = &holder; }
    void SetTutorialHand(engine::GameObject& hand) { tutorial = &hand; }

    const BoardRules::Board& Board() const { return boardData; }
    const CellGrid& CellsOnBoard() const { return cells; }
    const std::vector<Block*>& Queue() const { return listBlockQueue; }
    Block* Held() const { return currSelectionBlock; }
    int Score() const { return score; }
    int BestScore() const { return bestScore; }
    int Reward() const { return coinReward; }  // the diamonds this game has earned so far
    int QueueChanges() const { return numberChangeBlock; }
    int HitsLeft() const { return levelNumber; }
    bool InTutorial() const { return isTutorial; }
    int TutorialStep() const { return tutorialIndex; }
    bool IsLevelMode() const;
    bool GameOverPending() const { return gameOverPending; }  // decided, its panel not shown yet

    // The player's piece: picked up under the finger, moved with it, dropped where it is.
    // False when a piece is held already or `piece` is not waiting.
    bool PickUp(Block& piece, engine::Vec3 finger);
    void MoveHeld(engine::Vec3 finger);
    void DropHeld();  // laid on the board if it fits where it is, else it flies back

    // A new game, the saved one, or the same way of play again from the start.
    void NewGame();
    void ContinueGame();
    void ResetGame();
    // Deals three new pieces for the board as it is; the game ends when not even one fits.
    void createNewBlockQueue();
    // Lays a board and what its cells carry, as a saved game or a level does, and says so.
    void LayBoard(const BoardRules::Board& board, const CellGrid& carried);
    void LayBoard(const BoardRules::Board& board) { LayBoard(board, CellGrid{}); }
    // Replaces the waiting pieces with `types` in slots 0, 1, 2 (none where negative).
    void LayQueue(std::array<int, 3> types, bool diamonds = false);

    // A fresh queue for diamonds (or the free second chance); refused while the end is pending.
    void ChangeBlockQueue();
    int QueuePrice() const;  // the diamonds the next queue change costs
    // The stored balance covers the price, and the game is not already over.
    bool CanPayQueueChange() const;
    // Takes the price of a queue change from the stored balance; false, and nothing taken, when it
    // falls short or the game is already over.
    bool PayQueueChange();
    void ShowWin();  // level mode: the level is won

    nlohmann::ordered_json AutomationState() const override;

  protected:
    void Start() override;

  private:
    // A cell of a clear, as it was when the clear was decided.
    struct ClearedCell {
        int x, y;
        unsigned stamp;
        bool diamond;  // carried a diamond
        bool hit;      // a level number the clear counts down
    };
    std::optional<std::array<int, 2>> TargetOf(const Block& block) const;
    void checkGhost();
    void setGhost();
    void FirePreview(const Cells& landing, const BoardRules::Lines& completes);
    void FinishTagPos();
    std::vector<ClearedCell> CollectCleared(const BoardRules::Lines& lines);
    engine::Routine DestroyRowCol(BoardRules::Lines lines, std::vector<ClearedCell> cleared,
                                  Cells placed);
    void ScorePoints(int points);  // the score and the best score, stored and announced
    void PublishScore();
    void PublishBestScore();
    void HandOver();
    void GameOverNoMoves();

    void StarGame();
    void ResetBoard();
    void LayCells();  // a new board laid: stamps move on, and the view redraws it all
    void resetBlockQueue();
    bool checkInvalid(const Block& block) const;
    Block& AddPiece(int type, int slot);
    void MoveBlockQueueToScreen();
    void ReCreateNewListBlockQueue();
    void CheckEndGame();
    void SaveGame();
    void LoadBoard();  // the saved game or the tutorial step, with the score and the HUD's figures
    void PlayLevel();
    void LoadLevel(int level);
    void NumberLevelCells();
    void TutorialGame();
    void CreateBlockTutorialQueue();
    void createNewBlockTutorial();
    void CheckNextTutorial();
    Tutorial* TutorialOf() const;

    BoardRules::Board boardData = BoardRules::EmptyBoard();
    CellGrid cells{};
    engine::GameObject* parentsBlockQueue = nullptr;
    engine::GameObject* tutorial = nullptr;
    std::vector<Block*> listBlockQueue;
    Block* currSelectionBlock = nullptr;
    int score = 0, bestScore = 0, coinReward = 0, numberChangeBlock = 0, levelNumber = 0;
    bool isTutorial = false;
    int tutorialIndex = 0;

    bool previewShown = false;
    engine::TweenId slideIn = 0;
    std::optional<engine::Vec3> queueRest;  // where the queue holder rests between slide-ins
    bool gameOverPending = false;
    bool gameOverGiftGiven = false;  // once per visit of the screen
    bool levelLoaded = false;        // a level file with numbers to hit was read
    bool levelWon = false;
    // Hits decided by clears whose animation still runs; the shown numbers drop when it ends.
    std::array<std::array<int, HEIGHT_BOARD>, WIDTH_BOARD> pendingHits{};
    // Bumped whenever a cell is placed, so a running clear leaves newer cells alone.
    std::array<std::array<unsigned, HEIGHT_BOARD>, WIDTH_BOARD> cellStamp{};
};
