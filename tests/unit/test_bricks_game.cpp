/*
 * Drives the falling-brick game frame by frame with a chosen frame length, so times in the tests
 * are counted frames and not real time. A test puts a brick of a known type in place, lays still
 * bricks around it, calls the press handlers or queues keys, runs some frames and then reads
 * positions, score, state, sounds or events. Columns run from 0 to 9 and row 0 is the floor. A new
 * brick steps or locks in its first frame, so many tests run one frame before they act.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Composition.h"
#include "bricks/Brick.h"
#include "bricks/GameManager.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "platform/services/Analytics.h"
#include "unit/TestWorld.h"

using BrickRules::Cell;
using GAMESTATE = GameManager::GAMESTATE;

namespace {
// The falling-brick controller on a scene of its own, without the screen, at a chosen frame rate.
class Bricks : public ::testing::Test {
protected:
    // The mode is set before the classic scene loads, and one frame then lets the game start and
    // spawn its first brick. Emptying the sound list last leaves the tests with just the sounds
    // they cause.
    Bricks() {
        w.engine->RegisterScene(Scenes::SPLASH, BuildSplashScene);
        w.engine->RegisterScene(Scenes::HOME, [](engine::Engine&) {});
        w.engine->RegisterScene(Scenes::CLASSIC, [](engine::Engine& e) {
            e.CreateObject("GameManager").AddComponent<GameManager>();
        });
        w.engine->LoadSceneNow(Scenes::SPLASH);
        w.Frames(2);
        VantroGame::VantroExecute::Instance().modeGame = VantroGame::MODE_PLAY::classic;
        w.engine->LoadSceneNow(Scenes::CLASSIC);
        Frames(1);
        w.audio.TakeRecentEffects();
    }
    GameManager& Game() { return GameManager::Instance(); }
    Brick& Current() { return *Game().currentBrick; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w.engine->Frame(1.0 / fps);
    }
    // Adding 0.5 rounds to the nearest frame: 0.25 s at 30 fps is 7.5 frames and runs 8.
    void Seconds(double s) { Frames(static_cast<int>(s * fps + 0.5)); }
    // Replaces the current brick with one of `type` whose pivot is at `at`, steering from the next frame.
    Brick& Place(int type, Cell at) {
        if (Game().currentBrick) Game().RemoveBrick(*Game().currentBrick);
        Game().SpawnABrick(type, true);
        Current().brickPos = at;
        Current().UpdateBrickPos();
        return Current();
    }
    // A still brick lying on `cells`, as if it had locked there.
    Brick& Still(const std::vector<Cell>& cells, int type = 6) {
        auto& o = w.engine->CreateObject("Still", Game().brickRegion);
        Brick& b = o.AddComponent<Brick>();
        b.brickType = type;
        b.movable = false;
        b.well = &Game();
        // brickPos is left alone, so the part offsets are the board cells themselves.
        for (Cell c : cells) b.parts.push_back({c, &Game().MakePart(o, type, false), nullptr});
        b.UpdateCorner();
        auto& list = Game().bricks;
        // The current brick is kept last in the list, so a still one goes in just before it, or at
        // the end when there is no current brick.
        list.insert(list.end() - (Game().currentBrick ? 1 : 0), &b);
        return b;
    }
    void FillRow(int row, int gapColumn = -1) {
        std::vector<Cell> cells;
        for (int x = 0; x < 10; ++x)
            if (x != gapColumn) cells.push_back({x, row});
        Still(cells);
    }
    // Sorted by column, then row, so two bricks compare equal whatever the order of their parts;
    // front() is in the leftmost column and back() in the rightmost.
    std::vector<std::pair<int, int>> CellsOf(const Brick& b) {
        std::vector<std::pair<int, int>> out;
        for (Cell c : b.Cells()) out.push_back({c.x, c.y});
        std::sort(out.begin(), out.end());
        return out;
    }
    // Taking the list empties it, so a second call hears just what came after the first, whichever
    // name was asked for.
    bool Played(const std::string& name) {
        const auto e = w.audio.TakeRecentEffects();
        return std::find(e.begin(), e.end(), name) != e.end();
    }
    TestWorld w;
    double fps = 60;
};

class BricksAtRates : public Bricks, public ::testing::WithParamInterface<double> {
protected:
    // The base constructor has run its frame at 60 by now; the rate counts from the test body on.
    BricksAtRates() { fps = GetParam(); }
};
}  // namespace

TEST_F(Bricks, StartSpawnsAtRowNineteenAndStepsDownOnItsFirstFrame) {
    EXPECT_EQ(Game().currDiff, 1);
    EXPECT_EQ(Game().levelGoal, 10);
    EXPECT_EQ(Game().State(), GAMESTATE::PLAYING);
    ASSERT_NE(Game().currentBrick, nullptr);
    EXPECT_EQ(Current().brickPos.x, 5);
    Place(6, {5, 19});
    Frames(1);  // its Start; it steps at once because its last move was long ago
    EXPECT_EQ(Current().brickPos.y, 18);
    EXPECT_DOUBLE_EQ(Current().normalSpeed, 0.9);
}

TEST_F(Bricks, ABrickThatCannotMoveOnItsFirstFrameLocksAtOnce) {
    // On the floor from the start, so the failed first step locks it without the half second given
    // to a brick that has come to rest after moving.
    Place(6, {4, 0});
    Frames(1);
    EXPECT_FALSE(Current().movable);
    Seconds(0.25);
    EXPECT_TRUE(Played("brick_stop"));
}

TEST_F(Bricks, TheBarKicksOffBothWallsAndATurnBelowTheFloorIsRefused) {
    struct Row {
        Cell at;
        int leftmost, rightmost;
    };
    // A standing bar at column 0 lies down over columns -1..2 and is pushed right to 0..3; at
    // column 9 it would reach 10 and is pushed left to 6..9.
    for (const Row r : {Row{{0, 10}, 0, 3}, Row{{9, 10}, 6, 9}}) {
        Brick& bar = Place(5, r.at);
        bar.Rotate();
        const auto cells = CellsOf(bar);
        EXPECT_EQ(cells.front().first, r.leftmost);
        EXPECT_EQ(cells.back().first, r.rightmost);
        for (auto [x, y] : cells) EXPECT_EQ(y, 11);
    }
    Brick& low = Place(5, {4, 0});  // lying would be fine, but standing it would reach row -1
    low.Rotate();
    low.Rotate();
    const auto before = CellsOf(low);
    low.Rotate();  // the lying bar turns to stand from row 0 down to row -2
    EXPECT_EQ(CellsOf(low), before);
}

TEST_F(Bricks, ATurnIntoAnotherBrickAfterTheKickIsUndoneExactly) {
    Brick& bar = Place(5, {0, 10});
    Still({{3, 11}});  // the kicked bar would lie on columns 0..3 of row 11
    const Cell pos = bar.brickPos;
    std::vector<Cell> offsets;
    for (const BrickPart& p : bar.parts) offsets.push_back(p.pos);
    const Cell low = bar.botLeft, high = bar.topRight;
    w.audio.TakeRecentEffects();
    bar.Rotate();
    EXPECT_TRUE(Played("s_change")) << "the turn was tried";
    EXPECT_EQ(bar.brickPos, pos);
    // Compared part by part because CellsOf sorts, and would hide two parts that had traded
    // places.
    for (std::size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(bar.parts[i].pos, offsets[i]);
    EXPECT_EQ(bar.botLeft, low);
    EXPECT_EQ(bar.topRight, high);
}

TEST_F(Bricks, HardDropOnceWithItsSoundAndSoftDropReleaseRestoresTheLevelSpeed) {
    Brick& b = Place(6, {4, 15});
    Frames(1);
    Game().OnMoveFlashPress();
    EXPECT_TRUE(Played("s_fast_down"));
    EXPECT_DOUBLE_EQ(b.speed, Brick::FLASH_SPEED);
    Game().OnMoveFlashPress();
    EXPECT_FALSE(Played("s_fast_down")) << "once per brick";
    // Letting go of down resets the speed even during a hard drop, but does not give the drop
    // back.
    Game().OnDownPressUp();
    EXPECT_DOUBLE_EQ(b.speed, b.normalSpeed);
    Game().OnMoveFlashPress();
    EXPECT_DOUBLE_EQ(b.speed, b.normalSpeed) << "the drop cannot be used a second time";
}

TEST_P(BricksAtRates, HeldSideMoveStepsAtOnceThenAfterTwoTenthsThenEveryTenth) {
    Place(6, {1, 15});
    Frames(1);
    Game().OnRightPressDown();
    struct Row {
        double at;
        int column;
    };
    // The steps fall at 0, just past 0.2 and just past 0.3 s: between them the count is clear at any rate.
    double elapsed = 0;
    // From column 1 the step at once gives 2, the one after 0.2 s gives 3 and the one after 0.3 s
    // gives 4. elapsed carries over between rows, so the times count from the press.
    for (const Row r : {Row{0.1, 2}, Row{0.28, 3}, Row{0.39, 4}}) {
        while (elapsed < r.at) {
            Frames(1);
            elapsed += 1.0 / fps;
        }
        EXPECT_EQ(Current().brickPos.x, r.column) << r.at << " s at " << fps << " fps";
    }
    Game().OnRightPressUp();
    const int stopped = Current().brickPos.x;
    Seconds(0.3);
    EXPECT_EQ(Current().brickPos.x, stopped);
}

TEST_P(BricksAtRates, HoldingAgainstABrickMovesAtOnceWhenTheWayIsFree) {
    Place(6, {3, 10});
    Brick& wall = Still({{2, 10}, {2, 11}});
    Frames(1);
    Game().OnLeftPressDown();
    Seconds(0.5);
    EXPECT_EQ(Current().brickPos.x, 3) << "blocked";
    Game().RemoveBrick(wall);
    // Blocked tries must not use up the first step, or the brick would wait here for the next
    // repeat.
    Frames(1);
    EXPECT_EQ(Current().brickPos.x, 2) << "the first step of the hold, at once";
}

TEST_P(BricksAtRates, APauseLongerThanARowMovesTheBrickOnTheFirstFrameAfter) {
    Place(6, {4, 15});
    Frames(1);
    const int row = Current().brickPos.y;
    Game().Pause();
    // Time goes on counting towards the next row during a pause, and 1.0 is more than the
    // normalSpeed of 0.9, so a step is due at once on resuming.
    Seconds(1.0);
    EXPECT_EQ(Current().brickPos.y, row) << "still while paused";
    Game().Resume();
    Frames(1);
    EXPECT_EQ(Current().brickPos.y, row - 1);
}

TEST_P(BricksAtRates, ARestingBrickPausedForMoreThanHalfASecondLocksInTheFirstFrameAfter) {
    Place(6, {4, 1});
    Frames(1);  // steps onto the floor
    ASSERT_EQ(Current().brickPos.y, 0);
    Game().Pause();
    // The half second of rest also runs on through the pause, but the lock itself waits for a
    // frame of play.
    Seconds(0.6);
    EXPECT_TRUE(Current().movable);
    Game().Resume();
    Frames(1);
    EXPECT_FALSE(Current().movable);
}

TEST_P(BricksAtRates, AHardDropLandsWithinAFrameOrTwoAndLocksHalfASecondLater) {
    Place(3, {4, 18});
    Frames(1);
    Game().OnMoveFlashPress();
    Frames(2);
    EXPECT_EQ(Current().brickPos.y + Current().botLeft.y, 0) << fps << " fps";
    // At 30 fps the 2 frames so far and 11 more make 0.43 s, short of the half second; the next 8
    // make 0.7 s, past it.
    Seconds(0.35);
    EXPECT_TRUE(Current().movable);
    Seconds(0.25);
    EXPECT_FALSE(Current().movable);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, BricksAtRates, ::testing::Values(30.0, 60.0, 144.0));

TEST_F(Bricks, ClearingRowsThreeAndFiveMovesEachPartByTheClearedRowsBeneath) {
    Brick& column = Still({{0, 2}, {0, 4}, {0, 7}}, 1);
    FillRow(3, 0);
    FillRow(5, 0);
    Still({{0, 3}, {0, 5}}, 2);  // closes both rows
    Place(6, {8, 8}).movable = false;
    Game().OnBrickStopped();  // the lock that finds them
    EXPECT_EQ(Game().GetClearRows().size(), 0u) << "cleared in the data at once";
    Seconds(0.45);
    // The part in row 2 has no cleared row beneath and stays, the one in row 4 has one and goes to
    // 3, the one in row 7 has two and goes to 5.
    EXPECT_EQ(CellsOf(column), (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {0, 5}}));
    EXPECT_EQ(Game().totalScore, 30);
    EXPECT_EQ(Game().goal, 3);
}

TEST_F(Bricks, FourRowsScoreEightyAndALockAtRowTwentyEndsOnlyWithoutAClear) {
    for (int row = 0; row < 4; ++row) FillRow(row, 9);
    Place(5, {9, 1});  // a standing bar fills column 9 of rows 0..3
    Frames(1);
    Seconds(1.5);
    EXPECT_EQ(Game().totalScore, 80);
    EXPECT_EQ(Game().goal, 8);
    EXPECT_TRUE(Played("Fantastic"));

    // A tower reaching row 20 that completes a row plays on, and the next brick spawns above it.
    for (int row = 0; row < 18; ++row) Still({{0, row}});
    FillRow(18, 5);
    // Holds the bar up from below, so it cannot step and locks in its first frame.
    Still({{5, 17}});
    Place(5, {5, 19});  // rows 18..21 of column 5, resting
    Frames(1);
    Seconds(1.5);
    EXPECT_EQ(Game().State(), GAMESTATE::PLAYING);
    EXPECT_EQ(Game().topRow, 21);
    EXPECT_EQ(Current().brickPos.y, 22) << "spawned at topRow + 2, then steps down";

    // Now the same top without a clear ends the game.
    w.analytics.TakeRecent();
    Place(5, {3, 20});
    // Just under the bar's lowest row, 19: the bar locks on rows 19 to 22 and completes no row.
    Still({{3, 18}});
    Frames(1);
    Seconds(1.5);
    EXPECT_EQ(Game().State(), GAMESTATE::ENDGAME);
    const auto events = w.analytics.TakeRecent();
    EXPECT_NE(std::find(events.begin(), events.end(), "GAME_OVER"), events.end());
}

TEST_F(Bricks, TheGhostStandsOnTheHighestPartBelowAndCoincidesWhenResting) {
    // The brick covers columns 4 and 5; column 5 is the higher at row 6, so the ghost rests on row
    // 7 and leaves a gap over (4, 3).
    Still({{4, 3}, {5, 6}});
    Place(6, {4, 15});
    Frames(1);
    const auto ghost = CellsOf(*Game().shadowBrick);
    EXPECT_EQ(ghost.front(), (std::pair<int, int>{4, 7}));
    Place(6, {4, 7});
    // Called by hand because running a frame would lock the resting brick.
    Game().UpdateShadow();
    EXPECT_EQ(CellsOf(*Game().shadowBrick), CellsOf(Current()));
}

TEST_F(Bricks, RemovePartTakesOnlyTheRowAndTheLastPartRemovesTheBrick) {
    Brick& bar = Still({{2, 0}, {2, 1}, {2, 2}}, 5);
    bar.RemovePart(1);
    EXPECT_EQ(CellsOf(bar), (std::vector<std::pair<int, int>>{{2, 0}, {2, 2}}));
    const std::size_t count = Game().bricks.size();
    bar.RemovePart(0);
    // The brick leaves the list with its last part, so bar must not be used after this.
    bar.RemovePart(2);
    EXPECT_EQ(Game().bricks.size(), count - 1);
}

TEST_F(Bricks, EscapeAndTurnsDoNothingWhilePausedAndHeldFlagsSurviveThePause) {
    Place(2, {4, 12});
    Frames(1);
    auto& in = w.engine->GetInput();
    in.QueueKey(engine::Key::Left, true);
    Frames(1);
    in.QueueKey(engine::Key::Escape, true);
    Frames(1);
    EXPECT_EQ(Game().State(), GAMESTATE::PAUSED);
    // Without this release the second press would count as a key repeat and show nothing about the
    // pause.
    in.QueueKey(engine::Key::Escape, false);
    Frames(1);
    in.QueueKey(engine::Key::Escape, true);
    Frames(1);
    EXPECT_EQ(Game().State(), GAMESTATE::PAUSED) << "Escape during a pause does nothing";
    const auto before = CellsOf(Current());
    in.QueueKey(engine::Key::Up, true);
    Frames(1);
    EXPECT_EQ(CellsOf(Current()), before) << "no turn behind the pause panel";
    EXPECT_TRUE(Current().leftPress);
}

TEST_F(Bricks, LosingFocusOrThePadPausesOnlyWhilePlaying) {
    w.engine->NotifyFocus(false);
    Frames(1);
    EXPECT_EQ(Game().State(), GAMESTATE::PAUSED);
    Game().Resume();
    w.engine->GetInput().QueuePadRemoved();
    Frames(1);
    EXPECT_EQ(Game().State(), GAMESTATE::PAUSED);
    Game().ShowEndGame(true, false);
    w.engine->NotifyFocus(false);
    Frames(1);
    EXPECT_EQ(Game().State(), GAMESTATE::ENDGAME);
}

TEST_F(Bricks, AGarbageBestScoreReadsAsZero) {
    LogCapture log;
    w.store.SetString("bestscoreclassic", "lots");
    Game().totalScore = 40;
    Game().ShowEndGame(false, false);
    // The unreadable best counts as 0 and is beaten by 40, which is written back as a number; a
    // missing key would give -1.
    EXPECT_EQ(w.store.GetInt("bestscoreclassic", -1), 40);
    EXPECT_TRUE(log.Contains("is not a number"));
}

TEST_F(Bricks, RepeatedKeyDownsFromTheSystemAddNoMoves) {
    Place(6, {5, 15});
    Frames(1);
    auto& in = w.engine->GetInput();
    // Six frames at 60 fps are 0.1 s, short of the 0.2 s hold delay, so a second step could come
    // from the repeats alone.
    for (int i = 0; i < 6; ++i) {  // a key-repeat burst: downs without ups, faster than the hold's own timing
        in.QueueKey(engine::Key::Right, true);
        Frames(1);
    }
    EXPECT_EQ(Current().brickPos.x, 6) << "one step at once; the next comes from the hold after 0.2 s";
    in.QueueKey(engine::Key::Right, false);
    Frames(1);
}
