/*
 * Runs the falling-brick game from spawn to game over and acts as the well its bricks ask. A
 * spawned brick moves itself and reports its lock to OnBrickStopped, which clears rows, ends the
 * game or schedules the next spawn; a clear schedules that spawn once it has finished. The list
 * bricks holds the current brick and those lying in the well, while the ghost and the preview stay
 * out of it and so never block a move. Score, level and pause changes go out through events.
 */
#include "bricks/GameManager.h"

#include <algorithm>
#include <limits>

#include "audio/SoundManager.h"
#include "bricks/Brick.h"
#include "core/DataManager.h"
#include "core/GameLimits.h"
#include "core/VantroExecute.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"
#include "platform/services/AnalyticsSdk.h"

using BrickRules::Cell;
using engine::Key;
using engine::PadButton;
using VantroGame::SoundManager;

namespace {
using Json = nlohmann::ordered_json;

Json CellsJson(const std::vector<Cell>& cells) {
    Json out = Json::array();
    for (const Cell c : cells) out.push_back(Json::array({c.x, c.y}));
    return out;
}
}  // namespace

// --- Start and frames ---

void GameManager::Start() {
    // This screen is the classic way of play whatever led here, so its best score never lands on
    // another way's key.
    VantroGame::VantroExecute::Instance().modeGame = VantroGame::MODE_PLAY::classic;
    currDiff = 1;
    levelGoal = 10;
    goal = 0;
    totalScore = 0;
    events.onLevel(currDiff);
    events.onBestScore(DataManager::GetBest());
    events.onScore(totalScore);
    if (tranScreen) {
        // The cast keeps the fraction: 2400 by 1080 gives 2.22 and the lower position of -60, 1920
        // by 1080 gives 1.78 and -20.
        const double ratio = static_cast<double>(engine().ScreenHeight()) / engine().ScreenWidth();
        tranScreen->SetLocalPosition({0, ratio >= 2 ? -60.0f : -20.0f, 0});
    }
    // Comes before the first spawn, which fills the ghost. The first brick's type is drawn
    // directly; later ones come from the preview.
    EnsureDisplayBricks();
    SpawnABrick(engine().Rand().Range(0, BrickRules::TYPES), true);
    RandomNextBrick();
    gameState = GAMESTATE::PLAYING;
    if (SoundManager::IsMusicOn()) {
        SoundManager::Instance().StopAllMusic();
        SoundManager::Instance().PlayMusic("m_game_bg", true);
    }
}

// Creates what is missing and keeps what is already set, so the spawn code can call it again. The
// ghost shares the bricks' parent, so its cell positions line up with theirs.
void GameManager::EnsureDisplayBricks() {
    if (!brickRegion) brickRegion = &engine().CreateObject("BrickRegion", &gameObject());
    if (!shadowBrick) {
        shadowBrick = &engine().CreateObject("GhostBrick", brickRegion).AddComponent<Brick>();
        shadowBrick->isShadow = true;
    }
    if (!nextBrick) nextBrick = &engine().CreateObject("NextBrick", &gameObject()).AddComponent<Brick>();
    shadowBrick->movable = false;
    shadowBrick->clipRow = BrickRules::VISIBLE_ROWS;
    // The preview is not marked as a shadow, so this flag is what keeps Brick::Update from
    // dropping it.
    nextBrick->movable = false;
}

void GameManager::Update() {
    const engine::Input& in = engine().GetInput();
    // An unplugged pad leaves the player without controls: stop as a lost focus would.
    if (in.PadRemovedThisFrame() && IsPlaying()) OnPauseClick();
    // Runs while paused too, so a key released behind the pause panel still ends its held move.
    if (currentBrick) HandleKeys();
}

// Presses of left, right, down and turn first, then the releases, then the drop, then the pause.
void GameManager::HandleKeys() {
    const engine::Input& in = engine().GetInput();
    auto down = [&in](Key a, Key b, PadButton p) { return in.GetKeyDown(a) || in.GetKeyDown(b) || in.GetPadDown(p); };
    auto up = [&in](Key a, Key b, PadButton p) { return in.GetKeyUp(a) || in.GetKeyUp(b) || in.GetPadUp(p); };
    if (down(Key::Left, Key::A, PadButton::Left)) OnLeftPressDown();
    if (down(Key::Right, Key::D, PadButton::Right)) OnRightPressDown();
    if (down(Key::Down, Key::S, PadButton::Down)) OnDownPressDown();
    if (down(Key::Up, Key::W, PadButton::A)) OnRotatePress();
    // Releases come after presses, so a key tapped within one frame does not leave the brick
    // sliding.
    if (up(Key::Left, Key::A, PadButton::Left)) OnLeftPressUp();
    if (up(Key::Right, Key::D, PadButton::Right)) OnRightPressUp();
    if (up(Key::Down, Key::S, PadButton::Down)) OnDownPressUp();
    if (in.GetKeyDown(Key::Space) || in.GetPadDown(PadButton::B) || in.GetPadDown(PadButton::Y)) OnMoveFlashPress();
    if ((in.GetKeyDown(Key::Escape) || in.GetPadDown(PadButton::Start)) && IsPlaying()) OnPauseClick();
}

void GameManager::OnApplicationFocus(bool focused) {
    if (!focused && IsPlaying()) OnPauseClick();
}

// --- Buttons ---

void GameManager::OnLeftPressDown() {
    if (currentBrick) currentBrick->StartMoveLeft();
}
void GameManager::OnLeftPressUp() {
    if (currentBrick) currentBrick->StopMoveLeft();
}
void GameManager::OnRightPressDown() {
    if (currentBrick) currentBrick->StartMoveRight();
}
void GameManager::OnRightPressUp() {
    if (currentBrick) currentBrick->StopMoveRight();
}
void GameManager::OnDownPressDown() {
    if (currentBrick) currentBrick->StartMoveFast();
}
void GameManager::OnDownPressUp() {
    if (currentBrick) currentBrick->StopMoveFast();
}
// A turn or a drop asked for behind the pause panel would change the game the player cannot see.
void GameManager::OnRotatePress() {
    if (currentBrick && IsPlaying()) currentBrick->Rotate();
}
void GameManager::OnMoveFlashPress() {
    // MoveFlash does not check movable itself, unlike Rotate, so a brick already locking is kept
    // out here.
    if (currentBrick && IsPlaying() && currentBrick->movable) currentBrick->MoveFlash();
}

void GameManager::OnPauseClick() {
    SoundManager::Instance().PlaySound("click");
    // Pause has no effect outside PLAYING, but onPaused fires regardless; the key, pad and focus
    // paths therefore test IsPlaying first.
    Pause();
    events.onPaused();
}

void GameManager::Pause() {
    if (gameState == GAMESTATE::PLAYING) gameState = GAMESTATE::PAUSED;
}

void GameManager::Resume() {
    // Only a paused game resumes, so a finished one cannot be brought back.
    if (gameState == GAMESTATE::PAUSED) gameState = GAMESTATE::PLAYING;
}

// --- What the bricks ask ---

bool GameManager::FindPart(Cell cell, const Brick* exceptBrick) const {
    // The asking brick is skipped, as its target cells often overlap the ones it fills now.
    for (const Brick* b : bricks) {
        if (b == exceptBrick) continue;
        for (const BrickPart& p : b->parts)
            if (b->brickPos + p.pos == cell) return true;
    }
    return false;
}

// Tests overlap alone; the brick checks walls and floor itself. A delta of (0, 0) asks whether the
// brick fits where it stands, as Rotate does after a slide.
bool GameManager::CanMove(const Brick& brick, Cell delta) const {
    for (const BrickPart& p : brick.parts)
        if (FindPart(brick.brickPos + p.pos + delta, &brick)) return false;
    return true;
}

bool GameManager::CanRotate(const Brick& brick) const {
    for (const BrickPart& p : brick.parts) {
        const Cell turned = brick.brickPos + BrickRules::Turned(p.pos, brick.brickType);
        // The floor is refused here because Rotate has no upward push. Walls are left out because
        // Rotate slides the brick back from them.
        if (turned.y < 0 || FindPart(turned, &brick)) return false;
    }
    return true;
}

void GameManager::UpdateShadow() {
    if (!currentBrick || !shadowBrick) return;
    Brick& ghost = *shadowBrick;
    // The ghost has no parts between a lock and the next spawn, so the shorter list sets the
    // count. Otherwise both were built from the same type, and equal indices are the same part.
    const std::size_t n = std::min(ghost.parts.size(), currentBrick->parts.size());
    for (std::size_t i = 0; i < n; ++i) ghost.parts[i].pos = currentBrick->parts[i].pos;
    ghost.UpdateCorner();
    std::vector<std::vector<Cell>> others;
    others.reserve(bricks.size());
    for (const Brick* b : bricks)
        if (b != currentBrick) others.push_back(b->Cells());
    const int drop = BrickRules::ShadowDrop(currentBrick->Cells(), others);
    // In an empty well a T with its pivot at 19 has its lowest cell at 18, so it drops 18 and the
    // ghost's pivot lands at 1.
    ghost.brickPos = {currentBrick->brickPos.x, currentBrick->brickPos.y - drop};
    ghost.RedrawParts();
    ghost.UpdateAnchoredPos();
}

void GameManager::RemoveBrick(Brick& brick) {
    // The pointers are dropped before the object is destroyed, so neither the list nor the key
    // handlers can reach a dead brick.
    bricks.erase(std::remove(bricks.begin(), bricks.end(), &brick), bricks.end());
    if (currentBrick == &brick) currentBrick = nullptr;
    engine().Destroy(brick.gameObject());
}

engine::GameObject& GameManager::MakePart(engine::GameObject& parent, int type, bool shadow) {
    // A template, if set, replaces the default tile and has to return the part object itself.
    if (partTemplate) return partTemplate(parent, type, shadow);
    engine::GameObject& o = engine().CreateObject("BrickPart", &parent);
    auto& s = o.AddComponent<engine::Sprite>(shadow ? "tile_ghost" : "tile");
    s.size = engine::Vec2{Brick::BRICK_SIZE, Brick::BRICK_SIZE};
    return o;
}

void GameManager::PartCleared(engine::Vec3 world, int type) {
    events.onPartCleared(world, type);
}

// --- Flow ---

void GameManager::SpawnABrick(int type, bool) {
    if (!brickRegion) EnsureDisplayBricks();
    engine::GameObject& o = engine().CreateObject("Brick", brickRegion);
    Brick& brick = o.AddComponent<Brick>();
    brick.clipRow = BrickRules::VISIBLE_ROWS;
    // No shape reaches lower than one cell below its pivot, so two rows above topRow keeps the new
    // brick clear of that row. A topRow of 18 gives pivot row 20; lower values give 19.
    brick.brickPos = {5, std::max(topRow + 2, 19)};
    brick.SpawnBrick(*this, type, false);
    // SpawnBrick places the parts but not the brick object, so the object is moved to its cell
    // here.
    brick.UpdateAnchoredPos();
    brick.onStopped.push_back([this] { OnBrickStopped(); });
    // Both are set because Start copies normalSpeed into speed. The brick keeps this pace for its
    // whole fall, and a level gained by its clear applies from the next spawn.
    brick.normalSpeed = brick.speed = CalculateSpeed(currDiff);
    currentBrick = &brick;
    bricks.push_back(&brick);
    if (shadowBrick) {
        shadowBrick->DestroyAllPart();
        shadowBrick->SpawnBrick(*this, type, true);
        // Needs currentBrick set and the ghost's parts built, or there would be nothing to copy.
        UpdateShadow();
    }
}

void GameManager::RandomNextBrick() {
    if (!nextBrick) EnsureDisplayBricks();
    nextBrick->DestroyAllPart();
    nextBrick->SpawnBrick(*this, engine().Rand().Range(0, BrickRules::TYPES), false);
    nextBrick->movable = false;
    // The drawn cells sit centred on their offsets, so the shape's middle is half a cell nearer.
    const engine::Vec2 c = nextBrick->GetCenter();
    // The shift is in the parent's units, so it takes in the preview's own scale. At scale 1 the
    // bar, with centre (0.5, 1), moves by (0, -21).
    const float scale = nextBrick->gameObject().LocalScale().x * Brick::BRICK_SIZE;
    nextBrick->gameObject().SetLocalPosition({-(c.x - 0.5f) * scale, -(c.y - 0.5f) * scale, 0});
    events.onNextBrick(nextBrick->brickType);
}

void GameManager::OnBrickStopped() {
    Brick* locked = currentBrick;
    if (!locked) return;
    const int top = locked->brickPos.y + locked->topRight.y;
    topRow = std::max(topRow, top);
    SoundManager::Instance().PlaySound("brick_stop");
    // The ghost stays away until the next spawn builds it again.
    if (shadowBrick) shadowBrick->DestroyAllPart();
    std::vector<int> rows = GetClearRows();
    // A clear is looked for before the end of the game, so a lock at row 20 or above that fills a
    // row plays on.
    if (!rows.empty()) {
        StartRoutine(ClearRows(std::move(rows)));
    } else if (top >= BrickRules::VISIBLE_ROWS) {
        ShowEndGame(false, false);
    } else {
        ScheduleSpawn();
    }
}

std::vector<int> GameManager::GetClearRows() const {
    std::vector<std::vector<Cell>> cells;
    cells.reserve(bricks.size());
    for (const Brick* b : bricks) cells.push_back(b->Cells());
    return BrickRules::FullRows(cells);
}

// Takes the rows by value, because the routine outlives the caller's list across the wait.
engine::Routine GameManager::ClearRows(std::vector<int> rows) {
    clearing = true;
    // Nothing moves down until the wait is over, so the row numbers hold in whatever order they
    // come. The bricks are walked from the back because RemovePart can take a brick out of the
    // list.
    for (const int row : rows)
        for (std::size_t i = bricks.size(); i-- > 0;)
            if (i < bricks.size()) bricks[i]->RemovePart(row);
    events.onRowsCleared(rows);
    co_await engine::WaitSeconds{CLEAR_SECONDS};
    // Each remaining part moves down by the cleared rows beneath it; bricks do not fall as a whole.
    for (Brick* b : bricks) {
        // Changes the offsets, not brickPos, so the halves of a split brick move separately. With
        // rows 0 and 2 cleared, a part at row 1 drops by one and a part at row 3 by two.
        for (BrickPart& p : b->parts) p.pos.y -= BrickRules::ClearedBelow(b->brickPos.y + p.pos.y, rows);
        b->RedrawParts();
        // Parts have gone and moved, so the cached corners are out of date until this call.
        b->UpdateCorner();
    }
    const int n = static_cast<int>(rows.size());
    PlaySoundWhenClear(n);
    // Scored before the spawn is scheduled, so the next brick already has the new level's speed.
    // Four rows give 8 line points and 80 score.
    AddScoreClassic(BrickRules::LinePoints(n));
    events.onLinePoints(n, BrickRules::LinePoints(n));
    clearing = false;
    ScheduleSpawn();
}

void GameManager::ScheduleSpawn() {
    Invoke(SPAWN_DELAY, [this] {
        // The previewed type enters the well before a new one is drawn; the other way round, the
        // player would get a brick the preview had not announced.
        SpawnABrick(nextBrick ? nextBrick->brickType : 0, true);
        RandomNextBrick();
    });
}

void GameManager::AddScoreClassic(int points) {
    const int add = BrickRules::ScoreOf(points);
    // The total stops at the largest int instead of wrapping round.
    totalScore = VantroGame::AddCapped(totalScore, add, std::numeric_limits<int>::max());
    events.onScore(totalScore);
    // The three fields go through a Level and back, so the level rule itself stays in BrickRules.
    BrickRules::Level level{currDiff, goal, levelGoal};
    const bool up = BrickRules::AddLinePoints(level, points);
    currDiff = level.currDiff;
    goal = level.goal;
    levelGoal = level.levelGoal;
    if (up) events.onLevel(currDiff);
}

void GameManager::PlaySoundWhenClear(int count) {
    SoundManager::Instance().PlaySound(BrickRules::ClearWord(count, engine().Rand().Range(0, 10)));
}

void GameManager::ShowEndGame(bool, bool) {
    gameState = GAMESTATE::ENDGAME;
    SoundManager::Instance().PlaySound("game_over");
    DataManager::SetBest(totalScore);
    // Read back after SetBest, so the event carries the stored best and not one from before this
    // game.
    const int best = DataManager::GetBest();
    engine::AnalyticsSdk::LogEvent("GAME_OVER");
    events.onGameOver(totalScore, best);
}

// The spawn row plus 2, the bar's highest offset: a pivot at 19 reaches row 21. The first part has
// to stay in step with SpawnABrick.
int GameManager::HighestRow() const { return std::max(topRow + 2, 19) + 2; }

nlohmann::ordered_json GameManager::AutomationState() const {
    const int rows = HighestRow() + 1;
    // Indexed by column, then row, with -1 for an empty cell. The extra row counts row 0, and the
    // falling brick's cells are included.
    std::vector<std::vector<int>> well(NUM_COL, std::vector<int>(static_cast<std::size_t>(rows), -1));
    for (const Brick* b : bricks)
        for (const Cell c : b->Cells())
            if (c.x >= 0 && c.x < NUM_COL && c.y >= 0 && c.y < rows)
                well[static_cast<std::size_t>(c.x)][static_cast<std::size_t>(c.y)] = b->brickType;
    Json brick = nullptr;
    if (currentBrick)
        brick = Json{{"type", currentBrick->brickType},
                     {"pivot", Json::array({currentBrick->brickPos.x, currentBrick->brickPos.y})},
                     {"cells", CellsJson(currentBrick->Cells())},
                     {"movable", currentBrick->movable}};
    return Json{{"well", well},
                {"brick", brick},
                {"ghost", shadowBrick ? CellsJson(shadowBrick->Cells()) : Json::array()},
                {"next", nextBrick ? Json(nextBrick->brickType) : Json(nullptr)},
                {"totalScore", totalScore},
                {"currDiff", currDiff},
                {"goal", goal},
                {"levelGoal", levelGoal},
                {"topRow", topRow},
                {"gameState", static_cast<int>(gameState)},
                {"secondsPerRow", CalculateSpeed(currDiff)},
                {"clearing", clearing}};
}
