#include "board/GameGrainfit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/SoundManager.h"
#include "board/Block.h"
#include "board/CellModel.h"
#include "board/ClearMotion.h"
#include "board/Scoring.h"
#include "board/Tutorial.h"
#include "core/DataManager.h"
#include "core/JsonUtils.h"
#include "core/GameLimits.h"
#include "core/VantroExecute.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"
#include "platform/services/AnalyticsSdk.h"
#include "platform/services/Log.h"

using BoardRules::EMPTY;
using engine::Vec3;
using VantroGame::MODE_PLAY;
using VantroGame::SoundManager;
using VantroGame::VantroExecute;

namespace {
constexpr float HALF_CELL = Config::CELL_SIZE / 2;

template <class Hook, class... Args>
void Fire(const Hook& hook, Args... args) {
    if (hook) hook(args...);
}
}  // namespace

bool GameGrainfit::IsLevelMode() const { return VantroExecute::Instance().modeGame == MODE_PLAY::level; }

Vec3 GameGrainfit::CellCenter(int x, int y) const {
    return {botleftBoardPos.x + PITCH * x, botleftBoardPos.y + PITCH * y, 1};
}

// ---------------------------------------------------------------- screen start and input

void GameGrainfit::Start() {
    score = 0;
    numberChangeBlock = 0;
    coinReward = 0;
    bestScore = DataManager::GetBest();
    StarGame();
}

void GameGrainfit::Update() {
    const engine::Input& input = engine().GetInput();
    // Touches that began on a button or a panel belong to the UI.
    if (input.GetPointerDown() && !input.PointerOverUi()) OnTouchDown();
    if (input.GetPointerUp()) onTouchEnd();
}

Vec3 GameGrainfit::GetTouchPos() const {
    const Vec3 p = engine().GetCamera().ScreenToWorld(engine().GetInput().PointerScreen());
    return {p.x, p.y, 0};
}

void GameGrainfit::OnTouchDown() {
    if (listBlockQueue.empty() || currSelectionBlock) return;
    // The piece under the press, even when a slow frame also holds the moves after it.
    const Vec3 down = engine().GetCamera().ScreenToWorld(engine().GetInput().PointerDownScreen());
    const Vec3 p{down.x, down.y, 0};
    auto it = std::find_if(listBlockQueue.begin(), listBlockQueue.end(), [&](Block* b) { return b->CheckPointIn(p); });
    if (it == listBlockQueue.end()) return;
    SoundManager::Instance().PlaySound("tap_object");
    currSelectionBlock = *it;
    currSelectionBlock->SetSelection(GetTouchPos());
    StopRoutine(followLoop);
    followLoop = StartRoutine(UpdateBlockSelection());
}

engine::Routine GameGrainfit::UpdateBlockSelection() {
    co_await engine::WaitSeconds{0.05};
    while (currSelectionBlock) {
        currSelectionBlock->SetSelectionPos(GetTouchPos());
        checkGhost();
        co_await engine::NextFrame{};
    }
}

// ---------------------------------------------------------------- preview and drop

std::optional<std::array<int, 2>> GameGrainfit::TargetOf(const Block& block) const {
    const Vec3 q = block.gameObject().Position();
    const float cx = q.x + Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    const float cy = q.y + Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
    const bool inside = cx > botleftBoardPos.x - HALF_CELL && cy > botleftBoardPos.y - HALF_CELL &&
                        cx < toprightBoardPos.x + HALF_CELL && cy < toprightBoardPos.y + HALF_CELL;
    if (!inside) return std::nullopt;
    const int tx = std::min(8, static_cast<int>(std::fabs(cx - (botleftBoardPos.x - HALF_CELL)) / PITCH));
    const int ty = std::min(8, static_cast<int>(std::fabs(cy - (botleftBoardPos.y - HALF_CELL)) / PITCH));
    return std::array<int, 2>{tx, ty};
}

void GameGrainfit::checkGhost() {
    if (!currSelectionBlock) return;
    const auto target = TargetOf(*currSelectionBlock);
    if (target && BoardRules::FitsAt(boardData, *currSelectionBlock->array, (*target)[0], (*target)[1])) {
        currSelectionBlock->xTag = (*target)[0];
        currSelectionBlock->yTag = (*target)[1];
        setGhost();
    } else {
        resetGhost();
    }
}

void GameGrainfit::setGhost() {
    if (!currSelectionBlock) return;
    resetGhost();
    const Block& b = *currSelectionBlock;
    Cells landing;
    BoardRules::Board after = boardData;
    for (int x = 0; x < b.w; ++x)
        for (int y = 0; y < b.h; ++y) {
            if ((*b.array)[x][y] < 1) continue;
            landing.push_back({b.xTag + x, b.yTag + y});
            after[b.xTag + x][b.yTag + y] = BoardRules::OCCUPIED;
            CellModel* cell = spriteBoard[b.xTag + x][b.yTag + y];
            if (!cell) continue;
            cell->SetSpriteCell("brick");
            cell->gameObject().SetLocalScale({Config::CELL_SCALE_NORMAL, Config::CELL_SCALE_NORMAL, 1});
            cell->SetGhost(true);
            cell->SetActive(true);
        }
    FirePreview(landing, BoardRules::FindLines(after));
}

void GameGrainfit::FirePreview(const Cells& landing, const BoardRules::Lines& completes) {
    // Told only while something shows, so a piece held off the board costs nothing per frame.
    if (landing.empty() && !previewShown) return;
    previewShown = !landing.empty();
    if (events.onPreview) events.onPreview(landing, completes);
}

void GameGrainfit::resetGhost() {
    if (!currSelectionBlock) return;
    FirePreview({}, {});
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y)
            if (boardData[x][y] == EMPTY && spriteBoard[x][y]) {
                spriteBoard[x][y]->SetSpriteCell("Empty");
                spriteBoard[x][y]->SetActive(false);
            }
}

void GameGrainfit::onTouchEnd() {
    if (!currSelectionBlock) return;
    StopRoutine(followLoop);
    Block& b = *currSelectionBlock;
    if (b.blockState != Block::BLOCKSTATE::SELECT) return;  // already handed over, waiting for its frame
    const auto target = TargetOf(b);
    if (!target || !BoardRules::FitsAt(boardData, *b.array, (*target)[0], (*target)[1])) {
        resetGhost();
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
    Fire(events.onScore, score);
}

void GameGrainfit::PublishBestScore() {
    DataManager::SetBest(bestScore);  // only a higher value is written
    Fire(events.onBestScore, bestScore);
}

void GameGrainfit::FinishTagPos() {
    if (!currSelectionBlock) return;
    Block& b = *currSelectionBlock;
    // Scored in the frame that saves the board, so the stored score and board always agree.
    const int bestBefore = bestScore;
    ScorePoints(Scoring::PiecePoints(b.type));
    if (bestScore > bestBefore && tutorial) tutorial->SetActive(false);
    FirePreview({}, {});
    for (engine::TweenId id : settles) engine().Tweens().Kill(id);
    settles.clear();
    Cells placed;
    for (int x = 0; x < b.w; ++x)
        for (int y = 0; y < b.h; ++y) {
            if ((*b.array)[x][y] < 1) continue;
            const int X = b.xTag + x, Y = b.yTag + y;
            CellModel* cell = spriteBoard[X][Y];
            boardData[X][Y] = BoardRules::OCCUPIED;
            ++cellStamp[X][Y];
            placed.push_back({X, Y});
            if (!cell) continue;
            cell->gameObject().SetPosition(CellCenter(X, Y));  // a running clear may have shaken it
            cell->SetSpriteCell("brick");
            // A level cell freed by a clear still running: its last hit is counted when that clear
            // ends, but its number no longer shows on the new block.
            if (cell->number > 0) cell->HideNumber();
            const CellModel* own = b.listCellModel[x + y * b.w];
            cell->SetDiamond(own && own->GetHasDiamond());
            cell->SetActive(true);
            cell->SetOverLayer();
            cell->SetGhost(false);
            cell->gameObject().SetLocalScale({Config::CELL_SCALE_NORMAL, Config::CELL_SCALE_NORMAL, 1});
        }
    std::erase(listBlockQueue, &b);
    engine().Destroy(b.gameObject());
    currSelectionBlock = nullptr;
    SoundManager::Instance().PlaySound("lay_object");

    const BoardRules::Lines lines = BoardRules::FindLines(boardData);
    std::vector<ClearedCell> cells = CollectCleared(lines);
    SettlePlaced(placed, cells);
    Fire(events.onPlaced, placed);
    BoardRules::Clear(boardData, lines, IsLevelMode());
    if (!IsLevelMode()) SaveGame();
    // The diamonds are the player's as soon as the board is cleared, in the same frame's writes,
    // so leaving during the animation keeps them; the balance shows when the animation ends.
    const auto collected = std::count_if(cells.begin(), cells.end(), [](const ClearedCell& c) { return c.hit || c.diamond; });
    if (collected) DataManager::AddCoin(static_cast<int>(collected));
    StartRoutine(DestroyRowCol(lines, std::move(cells), std::move(placed)));
}

// The laid blocks give a little under their own weight; those about to clear swell instead.
void GameGrainfit::SettlePlaced(const Cells& placed, const std::vector<ClearedCell>& cleared) {
    for (const auto& at : placed) {
        const int x = at[0], y = at[1];
        const bool clears = std::any_of(cleared.begin(), cleared.end(), [x, y](const ClearedCell& c) { return c.x == x && c.y == y; });
        CellModel* cell = spriteBoard[x][y];
        if (clears || !cell) continue;
        engine::GameObject& o = cell->gameObject();
        o.SetLocalScale({1.1f, 0.88f, 1});
        settles.push_back(engine().Tweens().Scale(o, {1, 1, 1}, SETTLE_SECONDS, *this).SetEase(engine::Ease::OutBack).Id());
    }
}

// ---------------------------------------------------------------- clearing

std::vector<GameGrainfit::ClearedCell> GameGrainfit::CollectCleared(const BoardRules::Lines& lines) {
    std::vector<ClearedCell> cells;
    for (const auto& [x, y] : BoardRules::ClearedCells(lines)) {
        const CellModel* c = spriteBoard[x][y];
        // A number still shown but already counted down by a running clear is not hit again.
        const bool hit = IsLevelMode() && c && c->number - pendingHits[x][y] > 0;
        if (hit) ++pendingHits[x][y];
        // What the cell carries now is what the clear collects, whatever lands there later.
        cells.push_back({x, y, cellStamp[x][y], !hit && c && c->GetHasDiamond(), hit});
    }
    return cells;
}

engine::Routine GameGrainfit::DestroyRowCol(BoardRules::Lines lines, std::vector<ClearedCell> cells, Cells placed) {
    if (!cells.empty()) {
        const int n = lines.Count();
        ScorePoints(Scoring::LinePoints(n));
        Fire(events.onLinePoints, Scoring::LinePoints(n));
        coinReward = Scoring::AddDiamonds(coinReward, n);
        SoundManager::Instance().PlaySound(std::string(Scoring::ClearSound(lines)));
        if (events.onClear) {
            Clear clear{lines, {}, placed, Scoring::LinePoints(n), Scoring::ClearSound(lines)};
            for (const ClearedCell& a : cells) {
                const CellModel* c = spriteBoard[a.x][a.y];
                clear.cells.push_back({a.x, a.y, a.diamond, a.hit, c ? c->number : 0});
            }
            events.onClear(clear);
        }

        Cells positions;
        for (const ClearedCell& a : cells) positions.push_back({a.x, a.y});
        const float farthest = ClearMotion::Farthest(positions, placed);
        std::vector<float> starts;
        for (const ClearedCell& a : cells) starts.push_back(ClearMotion::StartOf(a.x, a.y, placed, farthest));
        auto untouched = [this](const ClearedCell& a) { return cellStamp[a.x][a.y] == a.stamp && spriteBoard[a.x][a.y]; };
        for (float p = 0; p <= 1;) {
            p += DeltaTime() / ClearMotion::DURATION;
            const engine::Vec2 shake = ClearMotion::ShakeAt(p, n);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const ClearedCell& a = cells[i];
                if (!untouched(a)) continue;
                engine::GameObject& o = spriteBoard[a.x][a.y]->gameObject();
                const float s = ClearMotion::ScaleAt(p, starts[i]);
                o.SetLocalScale({s, s, 1});
                // Lit while it swells: the flash costs nothing beyond the block already redrawn.
                spriteBoard[a.x][a.y]->SetSpriteCell(ClearMotion::Flashing(p, starts[i]) ? "brick_flash" : "brick");
                o.SetPosition(CellCenter(a.x, a.y) + Vec3{shake.x, shake.y, 0});
            }
            co_await engine::NextFrame{};
        }
        for (const ClearedCell& a : cells) {
            CellModel* cell = spriteBoard[a.x][a.y];
            if (cell && untouched(a)) {
                cell->gameObject().SetPosition(CellCenter(a.x, a.y));
                cell->SetSpriteCell("brick");
            }
            if (a.hit) {
                pendingHits[a.x][a.y] = std::max(0, pendingHits[a.x][a.y] - 1);
                coinReward = Scoring::AddDiamonds(coinReward, 1);
                --levelNumber;
                engine::Log::Info("Level number __" + std::to_string(levelNumber));
                Fire(events.onHitsLeft, std::max(0, levelNumber));
                if (!cell) continue;
                if (untouched(a))
                    cell->ReduceNumber();
                else
                    cell->SetNumber(0);  // a block already stands where the number was
                continue;
            }
            if (a.diamond) coinReward = Scoring::AddDiamonds(coinReward, 1);
            // A piece dropped onto this cell during the animation owns it now; leave it drawn.
            if (!untouched(a)) continue;
            cell->gameObject().SetLocalScale({1, 1, 1});
            cell->SetSpriteCell("Empty");
            cell->SetDiamond(false);
            cell->SetActive(false);
        }
    }
    Fire(events.onDiamonds);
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

Tutorial* GameGrainfit::TutorialOf() const { return tutorial ? tutorial->GetComponent<Tutorial>() : nullptr; }

// ---------------------------------------------------------------- board

void GameGrainfit::ResetBoard() {
    engine::Log::Info("Reload Game");
    boardData = BoardRules::EmptyBoard();
}

void GameGrainfit::CreateCells() {
    for (auto& column : spriteBoard)
        for (CellModel*& cell : column) {
            // A repeated build (one per tutorial step) replaces the grid instead of stacking on it.
            if (cell) engine().Destroy(cell->gameObject());
            cell = nullptr;
        }
    pendingHits = {};
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) {
            CellModel& cell = CellModel::Create(engine(), parentsBoard,
                                                "o_cot: " + std::to_string(x) + ",dong: " + std::to_string(y), 0,
                                                IsLevelMode());
            cell.gameObject().SetPosition(CellCenter(x, y));
            spriteBoard[x][y] = &cell;
            ++cellStamp[x][y];
        }
}

void GameGrainfit::InitSpriteBoard() {
    CreateCells();
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) {
            const int v = boardData[x][y];
            spriteBoard[x][y]->SetSpriteCell(v < 0 ? "Empty" : v >= BoardRules::BLOCKED ? "brick_1" : "brick");
            spriteBoard[x][y]->SetActive(v >= 0);
        }
}

void GameGrainfit::ResetSpriteBoard() {
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) {
            CellModel* cell = spriteBoard[x][y];
            if (!cell) continue;
            ++cellStamp[x][y];
            const bool blocked = boardData[x][y] > 99;
            cell->gameObject().SetLocalScale({1, 1, 1});
            cell->SetGhost(false);
            cell->SetDiamond(false);
            cell->SetSpriteCell(blocked ? "brick_1" : "Empty");
            cell->SetActive(blocked);
        }
}

void GameGrainfit::DisableAllBrick() {
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) {
            CellModel* cell = spriteBoard[x][y];
            if (!cell || boardData[x][y] == EMPTY) continue;
            cell->SetSpriteCell("brick_1");
            cell->SetDiamond(false);
            cell->SetActive(true);
        }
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

void GameGrainfit::createNewBlockQueue() {
    if (!listBlockQueue.empty()) resetBlockQueue();
    if (parentsBlockQueue && queueRest) {
        // Pieces are laid out for the holder at rest; a slide still running would offset them.
        engine().Tweens().Kill(slideIn);
        parentsBlockQueue->SetLocalPosition(*queueRest);
    }
    std::vector<int> all(Config::TOTAL_BLOCK);
    for (int t = 0; t < Config::TOTAL_BLOCK; ++t) all[t] = t;
    const std::vector<int> types = BoardRules::QueueTypes(boardData, VantroExecute::ShuffleList(all));
    for (int slot = 0; slot < static_cast<int>(types.size()); ++slot) {
        auto& o = engine().CreateObject("Piece" + std::to_string(slot), parentsBlockQueue);
        Block& block = o.AddComponent<Block>();
        block.setType(types[slot], slot);
        listBlockQueue.push_back(&block);
    }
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
    slideIn = engine().Tweens().MoveLocalX(*parentsBlockQueue, queueRest->x, 0.2, *this).SetEase(engine::Ease::InSine)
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
            Fire(events.onGameOver, score, bestScore, Scoring::GameOverReward(coinReward));
            if (gift) Fire(events.onDiamonds);
        });
    });
}

int GameGrainfit::QueuePrice() const { return Scoring::QueuePrice(numberChangeBlock); }

bool GameGrainfit::CanPayQueueChange() const { return DataManager::GetCoin() >= QueuePrice(); }

bool GameGrainfit::PayQueueChange() {
    // Priced at the moment of paying: diamonds gained meanwhile count, and a change already made
    // raised the price.
    if (!CanPayQueueChange()) return false;
    DataManager::AddCoin(-QueuePrice());
    return true;
}

void GameGrainfit::ChangeBlockQueue() {
    resetBlockQueue();
    createNewBlockQueue();
    if (numberChangeBlock < std::numeric_limits<int>::max()) ++numberChangeBlock;
    Fire(events.onPrice, QueuePrice());
}

// ---------------------------------------------------------------- setup and saved game

void GameGrainfit::StarGame() {
    if (tutorial) tutorial->SetActive(false);
    if (DataManager::GetRunTutorial() >= 1) {
        isTutorial = true;
        tutorialIndex = 1;
        Fire(events.onTopPanelHidden, true);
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
        Fire(events.onWelcome, true);
}

void GameGrainfit::NewGame() {
    ResetBoard();
    InitSpriteBoard();
    resetBlockQueue();
    createNewBlockQueue();
}

void GameGrainfit::ContinueGame() {
    LoadSpriteBoard();
    InitSpriteBoard();
    resetBlockQueue();
    createNewBlockQueue();
}

void GameGrainfit::LoadSpriteBoard() {
    coinReward = 0;
    score = DataManager::GetCurrentScore();
    bestScore = DataManager::GetBest();
    Fire(events.onDiamonds);
    PublishScore();
    PublishBestScore();
    Fire(events.onPrice, QueuePrice());
    const std::string text = isTutorial
                                 ? JsonUtils::ParserContentDataToText("level/tutorial" + std::to_string(tutorialIndex))
                                       .value_or("")
                                 : DataManager::GetGame();
    if (text.empty()) {
        ResetBoard();
        return;
    }
    boardData = isTutorial ? BoardRules::ParseTutorial(text) : BoardRules::FromSaveText(text);
}

void GameGrainfit::ResetGame() {
    if (IsLevelMode()) {
        LoadSpriteBoard(VantroExecute::Instance().Level);
        ResetBoardLevel();
    } else {
        ResetBoard();
        ResetSpriteBoard();
    }
    resetBlockQueue();
    createNewBlockQueue();
    Fire(events.onTopPanelHidden, false);
    score = 0;
    coinReward = 0;
    numberChangeBlock = 0;
    bestScore = DataManager::GetBest();
    PublishScore();
    PublishBestScore();
    Fire(events.onDiamonds);
    Fire(events.onPrice, QueuePrice());
    DataManager::SaveGame("");
    DataManager::SetCurrentScore(0);
}

void GameGrainfit::SaveGame() { DataManager::SaveGame(BoardRules::ToSaveText(boardData)); }

// ---------------------------------------------------------------- level mode

void GameGrainfit::PlayLevel() {
    LoadSpriteBoard(VantroExecute::Instance().Level);
    InitBoardLevel();
    resetBlockQueue();
    createNewBlockQueue();
}

void GameGrainfit::LoadSpriteBoard(int level) {
    score = 0;
    levelNumber = 0;
    levelLoaded = false;
    levelWon = false;
    const std::string path = "level/level" + std::to_string(level);
    const std::string text = JsonUtils::ParserContentDataToText(path).value_or("");
    if (text.empty()) {
        // No level to win: the board plays on empty instead of handing out a win per piece.
        engine::Log::Error("Level file " + path + " is missing or empty: there is no level " + std::to_string(level));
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
    if (!levelLoaded) engine::Log::Error("Level file " + path + " has no numbered cell: nothing to win");
    engine::Log::Info("LevelNumber: " + std::to_string(levelNumber));
    Fire(events.onHitsLeft, levelNumber);
}

void GameGrainfit::StyleLevelCell(int x, int y) {
    CellModel* cell = spriteBoard[x][y];
    if (!cell) return;
    const int v = boardData[x][y];
    cell->gameObject().SetLocalScale({1, 1, 1});
    cell->SetGhost(false);
    cell->SetDiamond(false);
    if (v < 0) {
        cell->SetNumber(0);
        cell->SetSpriteCell("Empty");
        cell->SetActive(false);
        return;
    }
    cell->SetSpriteCell("brick");
    cell->SetNumber(v + 1);
    cell->SetActive(true);
}

void GameGrainfit::InitBoardLevel() {
    engine::Log::Info("Init Board Game");
    CreateCells();
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) StyleLevelCell(x, y);
}

void GameGrainfit::ResetBoardLevel() {
    for (int x = 0; x < WIDTH_BOARD; ++x)
        for (int y = 0; y < HEIGHT_BOARD; ++y) {
            ++cellStamp[x][y];
            StyleLevelCell(x, y);
        }
}

void GameGrainfit::ShowWin() {
    levelWon = true;
    SoundManager::Instance().PlaySound("win");
    VantroExecute& app = VantroExecute::Instance();
    engine::AnalyticsSdk::LogEvent("levelwin" + std::to_string(app.Level));
    Fire(events.onLevelWon, coinReward);
    // Every win unlocks one more, up to the last level there is.
    app.LevelUnLock = std::clamp(Scoring::Add(app.LevelUnLock, 1), VantroGame::FIRST_LEVEL, VantroGame::LAST_LEVEL);
    DataManager::SetLevelUnlock(app.LevelUnLock);
}

// ---------------------------------------------------------------- tutorial

void GameGrainfit::TutorialGame() {
    LoadSpriteBoard();
    InitSpriteBoard();
    resetBlockQueue();
    CreateBlockTutorialQueue();
}

void GameGrainfit::CreateBlockTutorialQueue() {
    if (Tutorial* t = TutorialOf()) t->SetIndex(tutorialIndex);
    Fire(events.onTutorialStep, tutorialIndex);
    createNewBlockTutorial();
}

void GameGrainfit::createNewBlockTutorial() {
    listBlockQueue.clear();
    auto& o = engine().CreateObject("Piece1", parentsBlockQueue);
    Block& block = o.AddComponent<Block>();
    block.setType(Config::TYPE_BLOCK_O_VUONG_1X1, 1);
    listBlockQueue.push_back(&block);
    MoveBlockQueueToScreen();
}

void GameGrainfit::CheckNextTutorial() {
    if (tutorialIndex < 3) {
        ++tutorialIndex;
        TutorialGame();
        return;
    }
    isTutorial = false;
    Fire(events.onTutorialStep, 0);
    DataManager::SetTutorialed();
    ResetGame();
}

// ---------------------------------------------------------------- automation

nlohmann::ordered_json GameGrainfit::AutomationState() const {
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    for (const auto& column : boardData) board.push_back(column);
    nlohmann::ordered_json queue = nlohmann::ordered_json::array();
    for (const Block* b : listBlockQueue)
        queue.push_back({{"slot", b->queueBlockIndex}, {"type", b->type}, {"diamond", b->HasDiamond()}});
    const VantroExecute& app = VantroExecute::Instance();
    return {{"boardData", board},
            {"queue", queue},
            {"held", currSelectionBlock ? nlohmann::ordered_json(currSelectionBlock->queueBlockIndex) : nullptr},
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
