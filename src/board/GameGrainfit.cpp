#include "board/GameGrainfit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/SoundManager.h"
#include "board/Block.h"
#include "board/ClearMotion.h"
#include "board/PieceColours.h"
#include "board/Scoring.h"
#include "board/Tutorial.h"
#include "core/DataManager.h"
#include "core/GameLimits.h"
#include "core/JsonUtils.h"
#include "core/VantroExecute.h"
#include "platform/engine/Engine.h"
#include "platform/services/AnalyticsSdk.h"
#include "platform/services/Log.h"

using BoardRules::EMPTY;
using engine::Vec3;
using VantroGame::MODE_PLAY;
using VantroGame::SoundManager;
using VantroGame::VantroExecute;

namespace {
constexpr float HALF_CELL = Config::CELL_SIZE / 2;
}  // namespace

bool GameGrainfit::IsLevelMode() const {
    return VantroExecute::Instance().modeGame == MODE_PLAY::level;
}

Vec3 GameGrainfit::CellCenter(int x, int y) {
    return {BOTTOM_LEFT.x + PITCH * x, BOTTOM_LEFT.y + PITCH * y, 1};
}

// ---------------------------------------------------------------- screen start and the held piece

void GameGrainfit::Start() {
    score = 0;
    numberChangeBlock = 0;
    coinReward = 0;
    bestScore = DataManager::GetBest();
    StarGame();
}

bool GameGrainfit::PickUp(Block& piece, Vec3 finger) {
    if (currSelectionBlock ||
        std::find(listBlockQueue.begin(), listBlockQueue.end(), &piece) == listBlockQueue.end())
        return false;
    SoundManager::Instance().PlaySound("tap_object");
    currSelectionBlock = &piece;
    piece.SetSelection(finger);
    return true;
}

void GameGrainfit::MoveHeld(Vec3 finger) {
    if (!currSelectionBlock) return;
    currSelectionBlock->SetSelectionPos(finger);
    checkGhost();
}

// ---------------------------------------------------------------- preview and drop

std::optional<std::array<int, 2>> GameGrainfit::TargetOf(const Block& block) const {
    // A held piece is judged where the finger holds it, not where its lift has drawn it so far.
    const Vec3 q = block.blockState == Block::BLOCKSTATE::SELECT ? block.HeldAt()
                                                                 : block.gameObject().Position();
    const float cx = q.x + Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    const float cy = q.y + Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    const bool inside = cx > BOTTOM_LEFT.x - HALF_CELL && cy > BOTTOM_LEFT.y - HALF_CELL &&
                        cx < TOP_RIGHT.x + HALF_CELL && cy < TOP_RIGHT.y + HALF_CELL;
    if (!inside) return std::nullopt;
    const int tx =
        std::min(8, static_cast<int>(std::fabs(cx - (BOTTOM_LEFT.x - HALF_CELL)) / PITCH));
    const int ty =
        std::min(8, static_cast<int>(std::fabs(cy - (BOTTOM_LEFT.y - HALF_CELL)) / PITCH));
    return std::array<int, 2>{tx, ty};
}

void GameGrainfit::checkGhost() {
    if (!currSelectionBlock) return;
    const auto target = TargetOf(*currSelectionBlock);
    if (target &&
        BoardRules::FitsAt(boardData, *currSelectionBlock->array, (*target)[0], (*target)[1])) {
        currSelectionBlock->xTag = (*target)[0];
        currSelectionBlock->yTag = (*target)[1];
        const Vec3 c = CellCenter((*target)[0], (*target)[1]);
        currSelectionBlock->SetLanding(Vec3{c.x - HALF_CELL * Config::CELL_SCALE_SELECTION,
                                            c.y - HALF_CELL * Config::CELL_SCALE_SELECTION, 0});
        setGhost();
    } else {
        currSelectionBlock->SetLanding(std::nullopt);
        FirePreview({}, {});
    }
}

void GameGrainfit::setGhost() {
    const Block& b = *currSelectionBlock;
    Cells landing;
    BoardRules::Board after = boardData;
    for (int x = 0; x < b.w; ++x)
        for (int y = 0; y < b.h; ++y) {
            if ((*b.array)[x][y] < 1) continue;
            landing.push_back({b.xTag + x, b.yTag + y});
            after[b.xTag + x][b.yTag + y] = BoardRules::OCCUPIED;
        }
    FirePreview(landing, BoardRules::FindLines(after));
}

void GameGrainfit::FirePreview(const Cells& landing, const BoardRules::Lines& completes) {
    // Told only while something shows, so a piece held off the board costs nothing per frame.
    if (landing.empty() && !previewShown) return;
    previewShown = !landing.empty();
    events.onPreview(landing, completes);
}

void GameGrainfit::DropHeld() {
    if (!currSelectionBlock) return;
    Block& b = *currSelectionBlock;
    if (b.blockState != Block::BLOCKSTATE::SELECT)
        return;  // already handed over, waiting for its frame
    const auto target = TargetOf(b);
    if (!target || !BoardRules::FitsAt(boardData, *b.array, (*target)[0], (*target)[1])) {
        FirePreview({}, {});
        b.SetUnSelection();
        currSelectionBlock = nullptr;
        return;
    }
    b.xTag = (*target)[0];
    b.yTag = (*target)[1];
    b.blockState = Block::BLOCKSTATE::INBOARD;
    b.TagToPos([this] { FinishTagPos(); });
}

void GameGrainfit::ScorePoints(int points) {
    score = Scoring::AddPoints(score, points);
    if (score > bestScore) {
        bestScore = score;
        PublishBestScore();
    }
    PublishScore();
}

// The store keeps the score of the game in progress and the best score of the way of play.
void GameGrainfit::PublishScore() {
    if (score >= 0) DataManager::SetCurrentScore(score);
    events.onScore(score);
}

void GameGrainfit::PublishBestScore() {
    DataManager::SetBest(bestScore);  // only a higher value is written
    events.onBestScore(bestScore);
}

void GameGrainfit::FinishTagPos() {
    if (!currSelectionBlock) return;
    Block& b = *currSelectionBlock;
    // Scored in the frame that saves the board, so the stored score and board always agree.
    const int bestBefore = bestScore;
    ScorePoints(Scoring::PiecePoints(b.type));
    if (bestScore > bestBefore && tutorial) tutorial->SetActive(false);
    FirePreview({}, {});
    Cells placed;
    for (int x = 0; x < b.w; ++x)
        for (int y = 0; y < b.h; ++y) {
            if ((*b.array)[x][y] < 1) continue;
            const int X = b.xTag + x, Y = b.yTag + y;
            boardData[X][Y] = BoardRules::OCCUPIED;
            // A level number freed by a clear still running keeps counting until that clear ends.
            cells[X][Y].diamond = x == 0 && y == 0 && b.HasDiamond();
            cells[X][Y].colour = PieceColours::OfType(b.type);
            ++cellStamp[X][Y];
            placed.push_back({X, Y});
        }
    std::erase(listBlockQueue, &b);
    engine().Destroy(b.gameObject());
    currSelectionBlock = nullptr;
    SoundManager::Instance().PlaySound("lay_object");

    const BoardRules::Lines lines = BoardRules::FindLines(boardData);
    std::vector<ClearedCell> cleared = CollectCleared(lines);
    events.onPlaced(placed);
    BoardRules::Clear(boardData, lines, IsLevelMode());
    if (!IsLevelMode()) SaveGame();
    // The diamonds are the player's as soon as the board is cleared, in the same frame's writes,
    // so leaving during the animation keeps them; the balance shows when the animation ends.
    const auto collected = std::count_if(cleared.begin(), cleared.end(),
                                         [](const ClearedCell& c) { return c.hit || c.diamond; });
    if (collected) DataManager::AddCoin(static_cast<int>(collected));
    StartRoutine(DestroyRowCol(lines, std::move(cleared), std::move(placed)));
}

// ---------------------------------------------------------------- clearing

std::vector<GameGrainfit::ClearedCell> GameGrainfit::CollectCleared(
    const BoardRules::Lines& lines) {
    std::vector<ClearedCell> cleared;
    for (const auto& [x, y] : BoardRules::ClearedCells(lines)) {
        const Cell& c = cells[x][y];
        // A number still shown but already counted down by a running clear is not hit again.
        const bool hit = IsLevelMode() && c.number - pendingHits[x][y] > 0;
        if (hit) ++pendingHits[x][y];
        // What the cell carries now is what the clear collects, whatever lands there later.
        cleared.push_back({x, y, cellStamp[x][y], !hit && c.diamond, hit});
    }
    return cleared;
}

engine::Routine GameGrainfit::DestroyRowCol(BoardRules::Lines lines,
                                            std::vector<ClearedCell> cleared, Cells placed) {
    if (!cleared.empty()) {
        const int n = lines.Count();
        ScorePoints(Scoring::LinePoints(n));
        events.onLinePoints(Scoring::LinePoints(n));
        coinReward = Scoring::AddDiamonds(coinReward, n);
        SoundManager::Instance().PlaySound(std::string(Scoring::ClearSound(lines)));
        Clear clear{lines, {}, placed, Scoring::LinePoints(n), Scoring::ClearSound(lines)};
        for (const ClearedCell& a : cleared)
            clear.cells.push_back({a.x, a.y, a.diamond, a.hit, cells[a.x][a.y].number});
        events.onClear(clear);

        // The game waits for the clear's animation, frame by frame like its view.
        for (float p = 0; p <= 1;) {
            p += DeltaTime() / ClearMotion::DURATION;
            co_await engine::NextFrame{};
        }
        for (const ClearedCell& a : cleared) {
            const bool untouched = cellStamp[a.x][a.y] == a.stamp;
            Cell& cell = cells[a.x][a.y];
            if (a.hit) {
                pendingHits[a.x][a.y] = std::max(0, pendingHits[a.x][a.y] - 1);
                coinReward = Scoring::AddDiamonds(coinReward, 1);
                --levelNumber;
                engine::Log::Info("Level number __" + std::to_string(levelNumber));
                events.onHitsLeft(std::max(0, levelNumber));
                // A block already standing where the number was hides it for good.
                cell.number = untouched ? std::max(0, cell.number - 1) : 0;
                continue;
            }
            if (a.diamond) coinReward = Scoring::AddDiamonds(coinReward, 1);
            // A piece dropped onto this cell during the animation owns it now.
            if (untouched) {
                cell.diamond = false;
                cell.colour = PieceColours::DEFAULT;
            }
        }
        events.onClearEnded(clear);
    }
    events.onDiamonds();
    HandOver();
}

void GameGrainfit::HandOver() {
    if (isTutorial) {
        if (Tutorial* t = TutorialOf()) t->StopTutorial();
        CheckNextTutorial();
    } else if (IsLevelMode() && levelLoaded && levelNumber <= 0) {
        // A clear still running when the level was won ends here too: the level is won once.
        if (!levelWon) ShowWin();
    } else {
        ReCreateNewListBlockQueue();
    }
}

Tutorial* GameGrainfit::TutorialOf() const {
    return tutorial ? tutorial->GetComponent<Tutorial>() : nullptr;
}

// ---------------------------------------------------------------- board

void GameGrainfit::ResetBoard() {
    engine::Log::Info("Reload Game");
    boardData = BoardRules::EmptyBoard();
}

void GameGrainfit::LayCells() {
    pendingHits = {};
    for (auto& column : cellStamp)
        for (unsigned& stamp : column) ++stamp;
    events.onBoardLaid();
}

void GameGrainfit::LayBoard(const BoardRules::Board& board, const CellGrid& carried) {
    boardData = board;
    cells = carried;
    LayCells();
    resetBlockQueue();
}

// ---------------------------------------------------------------- queue

bool GameGrainfit::checkInvalid(const Block& block) const {
    return !block.array || !BoardRules::FitsAnywhere(boardData, *block.array);
}

void GameGrainfit::resetBlockQueue() {
    if (parentsBlockQueue)
        for (engine::GameObject* child : parentsBlockQueue->Children()) engine().Destroy(*child);
    listBlockQueue.clear();
    currSelectionBlock = nullptr;
    FirePreview({}, {});  // a held piece that goes with the queue takes its landing with it
}

Block& GameGrainfit::AddPiece(int type, int slot) {
    auto& o = engine().CreateObject("Piece" + std::to_string(slot), parentsBlockQueue);
    Block& block = o.AddComponent<Block>();
    block.setType(type, slot);
    listBlockQueue.push_back(&block);
    return block;
}

void GameGrainfit::LayQueue(std::array<int, 3> types, bool diamonds) {
    resetBlockQueue();
    for (int slot = 0; slot < 3; ++slot)
        if (types[slot] >= 0) AddPiece(types[slot], slot).SetDiamond(diamonds);
}

void GameGrainfit::createNewBlockQueue() {
    if (!listBlockQueue.empty()) resetBlockQueue();
    if (parentsBlockQueue && queueRest) {
        // Pieces are laid out for the holder at rest; a slide still running would offset them.
        engine().Tweens().Kill(slideIn);
        parentsBlockQueue->SetLocalPosition(*queueRest);
    }
    std::vector<int> all(Config::TOTAL_BLOCK);
    for (int t = 0; t < Config::TOTAL_BLOCK; ++t) all[t] = t;
    const std::vector<int> types =
        BoardRules::QueueTypes(boardData, VantroExecute::ShuffleList(all));
    for (int slot = 0; slot < static_cast<int>(types.size()); ++slot) AddPiece(types[slot], slot);
    if (types.size() < 3) {
        // Not even the 1 x 1 piece fits: no piece ever will, so the game is over.
        engine::Log::Info("No piece fits on this board: the game is over");
        MoveBlockQueueToScreen();
        GameOverNoMoves();
        return;
    }
    MoveBlockQueueToScreen();
}

void GameGrainfit::MoveBlockQueueToScreen() {
    if (!parentsBlockQueue) return;
    // A new queue during a slide-in starts from the resting place, not from mid-slide.
    if (!queueRest) queueRest = parentsBlockQueue->LocalPosition();
    engine().Tweens().Kill(slideIn);
    parentsBlockQueue->SetLocalPosition(*queueRest + Vec3{4.8f, 0, 0});
    slideIn = engine()
                  .Tweens()
                  .MoveLocalX(*parentsBlockQueue, queueRest->x, 0.2, *this)
                  .SetEase(engine::Ease::InSine)
                  .OnComplete([this] {
                      if (!isTutorial || !tutorial) return;
                      tutorial->SetActive(true);
                      if (Tutorial* t = TutorialOf()) t->RunTutorial();
                  })
                  .Id();
}

void GameGrainfit::ReCreateNewListBlockQueue() {
    if (listBlockQueue.empty())
        createNewBlockQueue();
    else
        CheckEndGame();
}

void GameGrainfit::CheckEndGame() {
    for (const Block* b : listBlockQueue)
        if (!checkInvalid(*b)) return;
    GameOverNoMoves();
}

void GameGrainfit::GameOverNoMoves() {
    if (gameOverPending) return;  // two clears ending together must not end the game twice
    gameOverPending = true;
    SoundManager& sound = SoundManager::Instance();
    if (SoundManager::IsSoundOn()) {
        sound.StopAllMusic();
        sound.PlaySound("game_over");
    }
    Invoke(1.0, [this] {
        Invoke(0.5, [this] {
            gameOverPending = false;
            // A level game is never saved; a standard game ends here, so its saved board goes.
            if (!IsLevelMode()) {
                DataManager::SaveGame("");
                DataManager::SetCurrentScore(0);
            }
            const bool gift = !gameOverGiftGiven;
            gameOverGiftGiven = true;
            if (gift) DataManager::AddCoin(Scoring::FIRST_GAME_OVER_GIFT);
            events.onGameOver(score, bestScore, Scoring::GameOverReward(coinReward));
            if (gift) events.onDiamonds();
        });
    });
}

int GameGrainfit::QueuePrice() const {
    return Scoring::QueuePrice(numberChangeBlock);
}

// Once the game has decided it is over, its panel follows whatever is paid: a change then would
// take the diamonds and still end the game, so none is sold.
bool GameGrainfit::CanPayQueueChange() const {
    return !gameOverPending && DataManager::GetCoin() >= QueuePrice();
}

bool GameGrainfit::PayQueueChange() {
    // Priced at the moment of paying: diamonds gained meanwhile count, and a change already made
    // raised the price.
    if (!CanPayQueueChange()) return false;
    DataManager::AddCoin(-QueuePrice());
    return true;
}

void GameGrainfit::ChangeBlockQueue() {
    if (gameOverPending) return;
    resetBlockQueue();
    createNewBlockQueue();
    if (numberChangeBlock < std::numeric_limits<int>::max()) ++numberChangeBlock;
    events.onPrice(QueuePrice());
}

// ---------------------------------------------------------------- setup and saved game

void GameGrainfit::StarGame() {
    if (tutorial) tutorial->SetActive(false);
    if (DataManager::GetRunTutorial() >= 1) {
        isTutorial = true;
        tutorialIndex = 1;
        events.onTopPanelHidden(true);
        TutorialGame();
        return;
    }
    SoundManager& sound = SoundManager::Instance();
    if (SoundManager::IsMusicOn()) {
        sound.StopAllMusic();
        sound.PlayMusic("background", true);
    }
    if (IsLevelMode())
        PlayLevel();
    else if (DataManager::GetGame().empty())
        NewGame();
    else
        events.onWelcome(true);
}

void GameGrainfit::NewGame() {
    ResetBoard();
    LayBoard(boardData);
    createNewBlockQueue();
}

void GameGrainfit::ContinueGame() {
    LoadBoard();
    const CellGrid carried = cells;  // the saved colours
    LayBoard(boardData, carried);
    createNewBlockQueue();
}

void GameGrainfit::LoadBoard() {
    coinReward = 0;
    score = DataManager::GetCurrentScore();
    bestScore = DataManager::GetBest();
    events.onDiamonds();
    PublishScore();
    PublishBestScore();
    events.onPrice(QueuePrice());
    const std::string text =
        isTutorial
            ? JsonUtils::ParserContentDataToText("level/tutorial" + std::to_string(tutorialIndex))
                  .value_or("")
            : DataManager::GetGame();
    cells = {};
    if (text.empty()) {
        ResetBoard();
        return;
    }
    boardData = isTutorial ? BoardRules::ParseTutorial(text) : BoardRules::FromSaveText(text);
    if (isTutorial) return;
    const PieceColours::Grid colours = PieceColours::FromSaveText(text, boardData);
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) cells[x][y].colour = colours[x][y];
}

void GameGrainfit::ResetGame() {
    if (IsLevelMode()) {
        LoadLevel(VantroExecute::Instance().Level);
        NumberLevelCells();
    } else {
        ResetBoard();
        cells = {};
        LayCells();
    }
    resetBlockQueue();
    createNewBlockQueue();
    events.onTopPanelHidden(false);
    score = 0;
    coinReward = 0;
    numberChangeBlock = 0;
    bestScore = DataManager::GetBest();
    PublishScore();
    PublishBestScore();
    events.onDiamonds();
    events.onPrice(QueuePrice());
    DataManager::SaveGame("");
    DataManager::SetCurrentScore(0);
}

void GameGrainfit::SaveGame() {
    PieceColours::Grid colours{};
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) colours[x][y] = cells[x][y].colour;
    DataManager::SaveGame(PieceColours::ToSaveText(boardData, colours));
}

// ---------------------------------------------------------------- level mode

void GameGrainfit::PlayLevel() {
    LoadLevel(VantroExecute::Instance().Level);
    NumberLevelCells();
    resetBlockQueue();
    createNewBlockQueue();
}

void GameGrainfit::LoadLevel(int level) {
    score = 0;
    levelNumber = 0;
    levelLoaded = false;
    levelWon = false;
    const std::string path = "level/level" + std::to_string(level);
    const std::string text = JsonUtils::ParserContentDataToText(path).value_or("");
    if (text.empty()) {
        // No level to win: the board plays on empty instead of handing out a win per piece.
        engine::Log::Error("Level file " + path + " is missing or empty: there is no level " +
                           std::to_string(level));
        ResetBoard();
        return;
    }
    const BoardRules::Level parsed = BoardRules::ParseLevel(text);
    engine::Log::Info("Load data Size : ______________ " + std::to_string(parsed.items));
    if (parsed.items > 0) {
        boardData = parsed.board;
        levelNumber = parsed.levelNumber;
    }
    levelLoaded = levelNumber > 0;
    if (!levelLoaded)
        engine::Log::Error("Level file " + path + " has no numbered cell: nothing to win");
    engine::Log::Info("LevelNumber: " + std::to_string(levelNumber));
    events.onHitsLeft(levelNumber);
}

// Every block of a level shows the hits it takes: its board value plus one.
void GameGrainfit::NumberLevelCells() {
    cells = {};
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y)
            if (boardData[x][y] >= 0) cells[x][y].number = boardData[x][y] + 1;
    LayCells();
}

void GameGrainfit::ShowWin() {
    levelWon = true;
    SoundManager::Instance().PlaySound("win");
    VantroExecute& app = VantroExecute::Instance();
    engine::AnalyticsSdk::LogEvent("levelwin" + std::to_string(app.Level));
    events.onLevelWon(coinReward);
    // Every win unlocks one more, up to the last level there is.
    app.LevelUnLock = std::clamp(Scoring::Add(app.LevelUnLock, 1), VantroGame::FIRST_LEVEL,
                                 VantroGame::LAST_LEVEL);
    DataManager::SetLevelUnlock(app.LevelUnLock);
}

// ---------------------------------------------------------------- tutorial

void GameGrainfit::TutorialGame() {
    LoadBoard();
    LayBoard(boardData);
    CreateBlockTutorialQueue();
}

void GameGrainfit::CreateBlockTutorialQueue() {
    if (Tutorial* t = TutorialOf()) t->SetIndex(tutorialIndex);
    events.onTutorialStep(tutorialIndex);
    createNewBlockTutorial();
}

void GameGrainfit::createNewBlockTutorial() {
    listBlockQueue.clear();
    AddPiece(Config::TYPE_BLOCK_O_VUONG_1X1, 1);
    MoveBlockQueueToScreen();
}

void GameGrainfit::CheckNextTutorial() {
    if (tutorialIndex < 3) {
        ++tutorialIndex;
        TutorialGame();
        return;
    }
    isTutorial = false;
    events.onTutorialStep(0);
    DataManager::SetTutorialed();
    ResetGame();
}

// ---------------------------------------------------------------- automation

nlohmann::ordered_json GameGrainfit::AutomationState() const {
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    for (const auto& column : boardData) board.push_back(column);
    nlohmann::ordered_json queue = nlohmann::ordered_json::array();
    for (const Block* b : listBlockQueue)
        queue.push_back(
            {{"slot", b->queueBlockIndex}, {"type", b->type}, {"diamond", b->HasDiamond()}});
    const VantroExecute& app = VantroExecute::Instance();
    return {
        {"boardData", board},
        {"queue", queue},
        {"held", currSelectionBlock ? nlohmann::ordered_json(currSelectionBlock->queueBlockIndex)
                                    : nullptr},
        {"score", score},
        {"bestScore", bestScore},
        {"coinReward", coinReward},
        {"numberChangeBlock", numberChangeBlock},
        {"levelNumber", levelNumber},
        {"isTutorial", isTutorial},
        {"tutorialIndex", tutorialIndex},
        {"modeGame", std::string(VantroGame::ModeName(app.modeGame))},
        {"Level", app.Level},
        {"LevelUnLock", app.LevelUnLock}};
}
