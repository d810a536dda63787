/*
 * Plays the board game through a BoardDriver on a TestWorld and checks its rules from outside:
 * what a drop scores, which lines clear, what is paid or refused and when the game ends. Typically
 * a test lays out a board and three queue slots with Setup, drops a piece or taps a button, lets
 * frames run, then compares the game, the stored data and the HUD. DataManager and UIManager are
 * reached through static calls, so the test reads the same state the game writes. Boards are
 * indexed [x][y], with -1 for an empty cell and 0 for a laid one; -1 in a queue slot means no
 * piece.
 */
#include <gtest/gtest.h>

#include <limits>

#include "board/CellModel.h"
#include "board/Scoring.h"
#include "board_screens/UIManager.h"
#include "core/DataManager.h"
#include "core/GameLimits.h"
#include "core/FormatNumber.h"
#include "core/VantroExecute.h"
#include "platform/render/Renderable.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;

namespace {
// GoogleTest builds a new fixture object for each test, so no score, diamonds or queue carry over.
// The member order matters: d takes w in its constructor, so w has to be declared first, which
// also makes it the last to be destroyed. The 11 is the driver's random seed.
class BoardGame : public ::testing::Test {
protected:
    std::vector<std::string> Effects() { return w.audio.TakeRecentEffects(); }
    bool Played(const std::vector<std::string>& effects, const std::string& name) {
        return std::find(effects.begin(), effects.end(), name) != effects.end();
    }
    bool GameOverShown() {
        engine::GameObject* p = w.engine->Find("GameOverPanel");
        return p != nullptr;
    }
    TestWorld w;
    BoardDriver d{w, 11};
};

// The braces value-initialise the grid, so every cell but [x][y] starts without a diamond.
GameGrainfit::CellGrid DiamondAt(int x, int y) {
    GameGrainfit::CellGrid cells{};
    cells[x][y].diamond = true;
    return cells;
}

// Every row, column and square holds one blocked cell, so nothing ever clears.
Board Unclearable(int fill) {
    Board b;
    for (auto& c : b) c.fill(fill);
    // The formula gives y = 0, 3, 6, 1, 4, 7, 2, 5, 8 for x = 0 to 8. Each y appears once, and
    // three neighbouring columns put their cells in three different squares, so one blocked cell
    // per column also covers each row and each square. Tests that open holes must leave these
    // cells alone unless they want a line to clear.
    for (int x = 0; x < 9; ++x) b[x][(3 * (x % 3) + x / 3) % 9] = BoardRules::BLOCKED;
    return b;
}
}  // namespace

TEST(BoardGameQueue, EmptyBoardQueueIsTheFirstThreeShuffledTypes) {
    for (std::uint64_t seed : {1, 2, 99}) {
        TestWorld w;
        BoardDriver d(w, seed);
        // A second generator with the same seed repeats the game's draws without touching the
        // game's own. The check holds only while the game draws nothing else before its queue, so
        // an extra random call at start-up would fail it.
        engine::Random replay(seed);
        std::vector<int> types(31);
        std::iota(types.begin(), types.end(), 0);
        std::vector<int> shuffled;
        while (!types.empty()) {
            // The index goes straight into types, so the upper bound has to be exclusive. Erasing
            // the picked type shortens the range for the next draw and keeps a type from coming up
            // twice.
            const int i = replay.Range(0, static_cast<int>(types.size()));
            shuffled.push_back(types[i]);
            types.erase(types.begin() + i);
        }
        ASSERT_EQ(d.Game().Queue().size(), 3u);
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(d.Game().Queue()[slot]->type, shuffled[slot]) << "seed " << seed << " slot " << slot;
            EXPECT_EQ(d.Game().Queue()[slot]->queueBlockIndex, slot);
        }
    }
}

TEST_F(BoardGame, DraggedPieceScoresTenPerCellAndTheSavedTextFollowsTheBoard) {
    d.Setup(BoardRules::EmptyBoard(), {Config::TYPE_BLOCK_X, Config::TYPE_BLOCK_2_O_DOC, -1});
    // The piece covers five cells of a 3 x 3 box whose corner is at [3][3]: the centre [4][4] is
    // filled and the corner stays empty. Five cells at ten points give the 50 below.
    d.Drop(0, 3, 3);
    EXPECT_EQ(d.Game().Score(), 50);
    EXPECT_EQ(d.Game().Board()[4][4], 0);
    EXPECT_EQ(d.Game().Board()[3][3], -1);
    EXPECT_EQ(BoardRules::FromSaveText(DataManager::GetGame()), d.Game().Board());
    EXPECT_EQ(DataManager::GetCurrentScore(), 50);
    EXPECT_TRUE(Played(Effects(), "lay_object"));
    EXPECT_EQ(d.Game().Queue().size(), 1u);
    EXPECT_TRUE(d.Cell(4, 4).gameObject().ActiveSelf());
}

TEST_F(BoardGame, DropOffTheBoardOrOnAFullSpotSendsThePieceBack) {
    Board b = BoardRules::EmptyBoard();
    b[4][4] = 0;
    d.Setup(b, {Config::TYPE_BLOCK_O_VUONG_2X2, -1, -1});
    // A 2 x 2 box at [3, 3] covers x and y from 3 to 4, so its far corner meets the full cell
    // [4][4].
    d.Drop(0, 3, 3);
    d.Drop(0, 8, 8);  // the 2 x 2 box would hang off the board
    EXPECT_EQ(d.Game().Score(), 0);
    EXPECT_EQ(d.Game().Queue().size(), 1u);
    EXPECT_EQ(d.Game().Held(), nullptr);
    // The refused piece travels back over several frames, so its position is compared only after
    // they have run.
    d.Frames(10);
    const engine::Vec3 back = d.Piece(0)->gameObject().Position();
    EXPECT_NEAR(back.x, d.Piece(0)->QueuePosition().x, 1e-4);
    EXPECT_NEAR(back.y, d.Piece(0)->QueuePosition().y, 1e-4);
}

TEST_F(BoardGame, OnePieceCompletingARowAndAColumnScoresTwentyMoreAndSaysNice) {
    Board b = BoardRules::EmptyBoard();
    // Row 0 and column 0 share [0][0], the one hole left in both. Their square has only five of
    // its nine cells once the hole is filled, so two lines clear and not three.
    for (int i = 1; i < 9; ++i) b[i][0] = b[0][i] = 0;
    d.Setup(b, {Config::TYPE_BLOCK_O_VUONG_1X1, Config::TYPE_BLOCK_X, -1});
    // Drops whatever was heard up to here, so the check below sees only the sounds of the drop.
    Effects();
    d.Drop(0, 0, 0);
    EXPECT_EQ(d.Game().Score(), 10 + 20);
    const auto effects = Effects();
    EXPECT_TRUE(Played(effects, "Nice")) << ::testing::PrintToString(effects);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(d.Game().Board()[i][0], -1);
        EXPECT_FALSE(d.Cell(i, 0).gameObject().ActiveSelf()) << "cleared cells are hidden";
    }
    // The reward counts lines here, not points: two lines give 2 although they scored 20.
    EXPECT_EQ(d.Game().Reward(), 2);
}

TEST(BoardGameClears, SoundAndPointsFollowTheLineCounts) {
    struct Case {
        const char* what;
        int type, px, py;
        std::vector<int> rows, cols;
        bool square0;
        const char* sound;
        int lines;
    };
    // The listed rows and columns (and square 0) are full except where the piece goes.
    const Case cases[] = {
        {"one row", 0, 4, 4, {4}, {}, false, "clear_1_row", 1},
        {"row, column and their square", 0, 1, 1, {1}, {1}, true, "Good", 3},
        {"two rows", Config::TYPE_BLOCK_2_O_DOC, 4, 4, {4, 5}, {}, false, "Super", 2},
        {"three rows and their squares", Config::TYPE_BLOCK_3_O_DOC, 4, 3, {3, 4, 5}, {}, false, "Fantastic", 6},
        {"three columns and their squares", Config::TYPE_BLOCK_3_O_NGANG, 3, 4, {}, {3, 4, 5}, false,
         "You_have_got_it", 6},
    };
    for (const Case& c : cases) {
        TestWorld tw;
        BoardDriver bd(tw, 3);
        Board b = BoardRules::EmptyBoard();
        for (int y : c.rows)
            for (int x = 0; x < 9; ++x) b[x][y] = 0;
        for (int x : c.cols)
            for (int y = 0; y < 9; ++y) b[x][y] = 0;
        if (c.square0)
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y) b[x][y] = 0;
        // Opens exactly the cells the piece will cover, with the shape's first index going along x
        // and its second along y. Without this the piece would land on full cells and be sent
        // back.
        const Config::Shape& shape = *Config::GetArrayBlockFromType(c.type);
        for (std::size_t i = 0; i < shape.size(); ++i)
            for (std::size_t j = 0; j < shape[i].size(); ++j)
                if (shape[i][j]) b[c.px + i][c.py + j] = -1;
        bd.Setup(b, {c.type, -1, -1});
        tw.audio.TakeRecentEffects();
        bd.Drop(0, c.px, c.py);
        const auto effects = tw.audio.TakeRecentEffects();
        EXPECT_NE(std::find(effects.begin(), effects.end(), c.sound), effects.end())
            << c.what << ": " << ::testing::PrintToString(effects);
        // The points are the piece's own score plus ten per line, so a single block clearing one
        // row gives 10 + 10 = 20.
        EXPECT_EQ(bd.Game().Score(), Config::getScoreWithType(c.type) + 10 * c.lines) << c.what;
        EXPECT_TRUE(BoardRules::FindLines(bd.Game().Board()).rows.empty()) << c.what;
    }
}

TEST_F(BoardGame, ABlockedCellKeepsItsRowFromClearing) {
    Board b = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) b[x][2] = 0;
    // The blocked cell sits in the row's only other gap-free stretch, so after the drop all nine
    // cells are occupied and the blocked one alone decides that nothing clears. The score stays at
    // the 10 for the block.
    b[5][2] = BoardRules::BLOCKED;
    d.Setup(b, {0, Config::TYPE_BLOCK_X, -1});
    d.Drop(0, 0, 2);
    EXPECT_EQ(d.Game().Score(), 10);
    EXPECT_EQ(d.Game().Board()[0][2], 0);
    EXPECT_EQ(d.Game().Board()[5][2], 100);
}

TEST_F(BoardGame, CollectedDiamondIsAddedOnTopOfDiamondsGainedDuringTheAnimation) {
    Board b = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) b[x][6] = 0;
    // The flag gives the waiting piece a diamond and the grid puts a second one on the board at
    // [3][6], inside the row about to clear. That is where the 2 in the expected balance comes
    // from.
    d.Setup(b, {0, Config::TYPE_BLOCK_X, -1}, true, DiamondAt(3, 6));
    const int before = DataManager::GetCoin();
    Block* piece = d.Piece(0);
    ASSERT_TRUE(piece->HasDiamond());
    d.Drop(0, 0, 6, 5);       // the clear animation runs now
    // Changes the balance between the drop and the end of the animation. A game that wrote back a
    // total worked out at the drop would lose these 7.
    DataManager::AddCoin(7);  // diamonds that arrive meanwhile, a video reward say
    w.Frames(40);
    EXPECT_EQ(DataManager::GetCoin(), before + 7 + 2) << "the piece's diamond and the row's diamond, nothing lost";
}

TEST_F(BoardGame, ClearedDiamondsAreStoredWithTheClearedBoardNotWhenTheAnimationEnds) {
    Board b = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) b[x][6] = 0;
    d.Setup(b, {0, Config::TYPE_BLOCK_X, -1}, true, DiamondAt(3, 6));
    const int before = DataManager::GetCoin();
    const std::string label = UIManager::Instance().textDiamond->text;
    // Runs no frames after the release, so the loop below can see the very frame in which the
    // board is stored.
    d.Drop(0, 0, 6, 0);
    // Frame by frame: the cleared board and its two diamonds reach the store together.
    bool placed = false;
    for (int frame = 0; frame < 5 && !placed; ++frame) {
        w.Frames(1);
        placed = !DataManager::GetGame().empty();
        // Until the saved text appears the balance must be untouched, and in the same frame it
        // must already hold both diamonds. A frame with only one of the two changes fails here.
        EXPECT_EQ(DataManager::GetCoin(), placed ? before + 2 : before) << frame;
    }
    ASSERT_TRUE(placed);
    EXPECT_EQ(BoardRules::FromSaveText(DataManager::GetGame()), BoardRules::EmptyBoard()) << "saved already cleared";
    EXPECT_EQ(UIManager::Instance().textDiamond->text, label) << "the balance shows when the animation ends";
    w.Frames(40);
    EXPECT_EQ(DataManager::GetCoin(), before + 2) << "not paid a second time";
    EXPECT_EQ(UIManager::Instance().textDiamond->text, FormatNumber(before + 2));
    EXPECT_EQ(d.Game().Reward(), 3) << "one line and two diamonds";
}

// Records each event with what the store held when it ran, beside the HUD that also listens.
struct EventLog {
    // The handlers capture this, so a log must stay where it was built: a copy would leave them
    // writing to the first one. Values are read from the store inside each handler, which shows
    // whether the game wrote before it raised the event.
    explicit EventLog(GameGrainfit& g) {
        GameGrainfit::Events& on = g.events;
        links += on.onScore.Connect([this](int v) { Add("score " + std::to_string(v) + " stored " + std::to_string(DataManager::GetCurrentScore())); });
        links += on.onBestScore.Connect([this](int v) { Add("best " + std::to_string(v) + " stored " + std::to_string(DataManager::GetBest())); });
        links += on.onLinePoints.Connect([this](int v) { Add("points " + std::to_string(v)); });
        links += on.onDiamonds.Connect([this] { Add("diamonds stored " + std::to_string(DataManager::GetCoin())); });
        links += on.onPrice.Connect([this](int v) { Add("price " + std::to_string(v)); });
        links += on.onGameOver.Connect([this](int score, int best, int reward) {
            Add("game over " + std::to_string(score) + " " + std::to_string(best) + " " + std::to_string(reward) +
                " saved '" + DataManager::GetGame() + "' stored " + std::to_string(DataManager::GetCoin()));
        });
    }
    void Add(std::string line) { lines.push_back(std::move(line)); }
    std::vector<std::string> lines;
    // Declared after lines, so it is destroyed before the vector the handlers write to.
    engine::Connections links;
};

TEST_F(BoardGame, EventsComeInTheOrderOfPlayWithTheStoreAlreadyWritten) {
    Board b = Unclearable(0);
    b[0][8] = b[4][0] = -1;
    // Overwrites the blocked cell at [7][5], the only one in column 7, in row 5 and in their
    // square. Filling that hole therefore completes all three, for 30 points.
    for (int y = 0; y < 9; ++y) b[7][y] = 0;
    b[7][5] = -1;  // column 7 lacks one cell and holds no blocked cell
    d.Setup(b, {0, -1, -1}, true);
    DataManager::SetCoin(100);
    // Created after Setup and SetCoin, so the log holds only what follows them.
    EventLog log(d.Game());
    d.Drop(0, 7, 5);  // completes column 7, row 5 and their square
    d.Setup(Unclearable(0), {-1, -1, -1});
    d.Game().createNewBlockQueue();  // nothing fits any more
    d.Frames(200);
    // The 14 in the game over line is three lines, one diamond and the gift of 10 that takes the
    // balance from 101 to 111. The best score is announced before the score each time.
    const std::vector<std::string> expected = {
        "best 10 stored 10",  "score 10 stored 10",  // the piece lands
        "best 40 stored 40",  "score 40 stored 40", "points 30",  // the clear's points
        "diamonds stored 101",                                     // its animation ends
        "game over 40 40 14 saved '' stored 111",                  // the saved game is gone, the gift stored
        "diamonds stored 111",
    };
    EXPECT_EQ(log.lines, expected);
    // The HUD heard the same events beside the log.
    EXPECT_TRUE(GameOverShown());
    EXPECT_EQ(UIManager::Instance().textDiamond->text, FormatNumber(111));
}

TEST_F(BoardGame, TheQueuePriceHoldsAtTheLimitAfterManyChanges) {
    GameGrainfit& g = d.Game();
    // Steps of 20 would reach only 820 after forty changes, so this relies on a price that
    // multiplies. Doubling from 20 would pass the largest int at the 27th change, well inside the
    // loop.
    for (int i = 0; i < 40; ++i) g.ChangeBlockQueue();
    EXPECT_EQ(g.QueuePrice(), std::numeric_limits<int>::max());
    EXPECT_EQ(UIManager::Instance().textDiamondChange->text, FormatNumber(std::numeric_limits<int>::max()));
    DataManager::SetCoin(1000);
    EXPECT_FALSE(g.PayQueueChange());
    EXPECT_EQ(DataManager::GetCoin(), 1000) << "nothing taken when the balance falls short";
}

TEST_F(BoardGame, TheScoreHoldsAtTheLimitInsteadOfWrapping) {
    Board b = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) b[x][6] = 0;
    // A saved game whose score is about to run out of room.
    DataManager::SaveGame(BoardRules::ToSaveText(b));
    // Leaves room for 5 points while the drop is worth 20, ten for the block and ten for the row,
    // so the sum has to stop at the limit.
    DataManager::SetCurrentScore(VantroGame::MAX_SCORE - 5);
    d.Game().ContinueGame();
    d.Frames(20);  // its queue slides in
    d.Setup(b, {0, -1, -1});
    // Setup swaps the board and queue but keeps the score that ContinueGame restored; the test
    // depends on that.
    ASSERT_EQ(d.Game().Score(), VantroGame::MAX_SCORE - 5);
    d.Drop(0, 0, 6);
    EXPECT_EQ(d.Game().Score(), VantroGame::MAX_SCORE);
    EXPECT_EQ(DataManager::GetCurrentScore(), VantroGame::MAX_SCORE);
    EXPECT_EQ(DataManager::GetBest(), VantroGame::MAX_SCORE);
}

TEST_F(BoardGame, APieceDroppedDuringAClearStaysDrawn) {
    Board b = BoardRules::EmptyBoard();
    for (int x = 1; x < 9; ++x) b[x][0] = 0;
    d.Setup(b, {0, 0, Config::TYPE_BLOCK_X});
    d.Drop(0, 0, 0, 2);   // completes row 0: its cells shrink for half a second
    d.Drop(1, 4, 0);      // lands on a cell of that row while it still shrinks
    // The shrinking cell and the newly laid one are the same CellModel. The clear's leftover steps
    // must not hide or shrink it again, while its neighbour [3][0], with nothing laid on it, still
    // has to end hidden.
    CellModel& cell = d.Cell(4, 0);
    EXPECT_EQ(d.Game().Board()[4][0], 0);
    EXPECT_TRUE(cell.gameObject().ActiveSelf());
    EXPECT_EQ(cell.spriteCell->spriteName, "brick");
    EXPECT_FLOAT_EQ(cell.gameObject().LocalScale().x, 1);
    EXPECT_FALSE(d.Cell(3, 0).gameObject().ActiveSelf());
}

TEST_F(BoardGame, OnlyIsolatedHolesGiveThreeSinglePieces) {
    Board b = Unclearable(0);
    // No two of these holes touch, so a piece of two or more cells fits nowhere.
    b[0][8] = b[4][0] = b[8][4] = -1;
    d.Setup(b, {-1, -1, -1});
    d.Game().createNewBlockQueue();
    ASSERT_EQ(d.Game().Queue().size(), 3u);
    for (const Block* p : d.Game().Queue()) EXPECT_EQ(p->type, 0);
}

TEST_F(BoardGame, BoardWithoutAFreeCellEndsTheGameInsteadOfHanging) {
    d.Setup(Unclearable(0), {-1, -1, -1});
    d.Game().createNewBlockQueue();
    EXPECT_TRUE(d.Game().Queue().empty());
    // At 60 frames a second, 100 frames are about 1.67 s, just past the 1.5 s wait before the
    // panel.
    d.Frames(100);
    EXPECT_TRUE(GameOverShown());
}

TEST_F(BoardGame, EndOfGameWhenNoWaitingPieceFits) {
    struct Case {
        const char* what;
        std::array<int, 3> queue;
        bool over;
    };
    const Case cases[] = {
        {"one left that fits nowhere", {0, Config::TYPE_BLOCK_5_O_NGANG, -1}, true},
        {"two left and only the second fits", {0, Config::TYPE_BLOCK_5_O_NGANG, 0}, false},
    };
    for (const Case& c : cases) {
        TestWorld tw;
        BoardDriver bd(tw, 5);
        Board b = Unclearable(0);
        // The first drop fills [4][0] and clears nothing, as row 0 and column 4 keep their blocked
        // cells. Two single holes remain: the five-cell piece fits neither, but a single block
        // still does.
        b[0][8] = b[4][0] = b[8][4] = -1;
        bd.Setup(b, c.queue);
        bd.Drop(0, 4, 0);
        bd.Frames(100);
        EXPECT_EQ(tw.engine->Find("GameOverPanel") != nullptr, c.over) << c.what;
    }
}

TEST_F(BoardGame, QueueChangeCostsTwentyThenFortyAndNeedsTheDiamonds) {
    DataManager::SetCoin(30);
    // A failed ASSERT returns only from the lambda, so the test itself carries on after a missed
    // tap.
    auto tapChange = [&] { ASSERT_TRUE(d.Tap("ChangeButton")); };
    tapChange();
    ASSERT_NE(w.dialog->Current(), nullptr);
    EXPECT_EQ(w.dialog->Current()->title, "Grainfit");
    w.dialog->AnswerOk();
    w.Frames(2);
    EXPECT_EQ(DataManager::GetCoin(), 10);
    EXPECT_EQ(d.Game().QueueChanges(), 1);
    EXPECT_EQ(UIManager::Instance().textDiamondChange->text, "40");
    tapChange();
    EXPECT_EQ(w.dialog->Current(), nullptr) << "10 diamonds do not buy a change at 40";
    // 45 covers the price of 40, so the question opens this time, and answering Cancel must leave
    // the balance whole.
    DataManager::SetCoin(45);
    tapChange();
    w.dialog->AnswerCancel();
    EXPECT_EQ(DataManager::GetCoin(), 45);
}

TEST_F(BoardGame, TheResultBoardsRateButtonOpensTheStorePage) {
    d.Setup(Unclearable(0), {-1, -1, -1});
    d.Game().createNewBlockQueue();
    d.Frames(200);
    ASSERT_TRUE(d.Tap("RateButton"));
    ASSERT_EQ(w.desktop.OpenedUrls().size(), 1u);
    EXPECT_EQ(w.desktop.OpenedUrls()[0], "market://details?id=com.grainfit.blockpuzzle");
}

// Once the game has decided it is over, its panel follows 1.5 s later whatever the player does:
// a queue change asked or confirmed in that wait is refused, and no diamond is taken for it.
TEST(BoardGameOverWait, AQueueChangeInTheWaitBeforeTheResultIsRefusedAndCostsNothing) {
    // Row 0 lacks [4, 0]; a blocked cell in every other row, every column and every square keeps
    // the rest from clearing. Once row 0 is cleared, only that row is free: no 2 x 2 box fits.
    Board b;
    for (auto& column : b) column.fill(0);
    // Row 0 may not hold a blocked cell, yet nine columns and nine squares each need one. The
    // other eight rows therefore share nine cells, and row 1 takes two of them, at x = 0 and x =
    // 6.
    for (auto [x, y] : {std::array{0, 1}, {1, 3}, {2, 6}, {3, 2}, {4, 4}, {5, 7}, {6, 1}, {7, 5}, {8, 8}})
        b[x][y] = BoardRules::BLOCKED;
    b[4][0] = -1;
    struct Case {
        const char* what;
        bool askedDuringTheClear;  // the question is up before the end is decided, answered after
    };
    const Case cases[] = {{"asked in the wait", false}, {"asked during the clear, confirmed in the wait", true}};
    for (const Case& c : cases) {
        TestWorld tw;
        BoardDriver bd(tw, 5);
        bd.Setup(b, {0, Config::TYPE_BLOCK_O_VUONG_2X2, -1});
        DataManager::SetCoin(100);
        bd.Drop(0, 4, 0, 3);  // the clear of row 0 runs now
        ASSERT_FALSE(bd.Game().GameOverPending()) << c.what;
        if (c.askedDuringTheClear) {
            ASSERT_TRUE(bd.Tap("ChangeButton"));
            ASSERT_NE(tw.dialog->Current(), nullptr) << c.what;
        }
        // Forty frames outlast the half-second clear but end well before the 1.5 s wait does, so
        // the checks below run inside that wait.
        bd.Frames(40);  // the clear ends: the box left fits nowhere
        ASSERT_TRUE(bd.Game().GameOverPending()) << c.what;
        EXPECT_FALSE(bd.Game().CanPayQueueChange()) << c.what;
        if (c.askedDuringTheClear) {
            // The question was put while a change could still be bought, so the refusal has to
            // come from a second check at the moment of the answer.
            tw.dialog->AnswerOk();
        } else {
            ASSERT_TRUE(bd.Tap("ChangeButton"));
            EXPECT_EQ(tw.dialog->Current(), nullptr) << c.what << ": no question for a change that is not sold";
        }
        bd.Frames(2);
        EXPECT_EQ(DataManager::GetCoin(), 100) << c.what;
        EXPECT_EQ(bd.Game().QueueChanges(), 0) << c.what;
        ASSERT_EQ(bd.Game().Queue().size(), 1u) << c.what << ": the queue stays as it was";
        EXPECT_EQ(bd.Game().Queue()[0]->type, Config::TYPE_BLOCK_O_VUONG_2X2) << c.what;
        bd.Frames(100);
        EXPECT_NE(tw.engine->Find("GameOverPanel"), nullptr) << c.what << ": the game still ends";
        EXPECT_EQ(DataManager::GetCoin(), 100 + Scoring::FIRST_GAME_OVER_GIFT) << c.what << ": only the gift is added";
        EXPECT_EQ(UIManager::Instance().textDiamondChange->text, "20") << c.what;
    }
}

// A cell's diamond is the game's: laid with the piece, gone with the clear, and the drawn cell
// shows what the board data says at each step.
TEST_F(BoardGame, ALaidDiamondIsInTheBoardDataAndTheDrawnCellFollowsIt) {
    Board b = BoardRules::EmptyBoard();
    // Leaves two holes, [0][2] and [1][2], so the first drop lays its diamond without clearing the
    // row and the second drop clears it.
    for (int x = 2; x < 9; ++x) b[x][2] = 0;
    d.Setup(b, {0, 0, Config::TYPE_BLOCK_X}, true);
    auto shown = [&](int x, int y) {
        const CellModel& cell = d.Cell(x, y);
        // Both objects are asked, since a hidden cell could still have its diamond sprite switched
        // on.
        return cell.gameObject().ActiveSelf() && cell.diamondSprite->gameObject().ActiveSelf();
    };
    d.Drop(0, 0, 2);  // row 2 still lacks [1, 2]
    EXPECT_TRUE(d.Game().CellsOnBoard()[0][2].diamond);
    EXPECT_TRUE(shown(0, 2));
    EXPECT_FALSE(d.Game().CellsOnBoard()[3][2].diamond);
    EXPECT_FALSE(shown(3, 2));
    d.Drop(1, 1, 2);  // completes it
    EXPECT_EQ(d.Game().Board()[0][2], -1);
    for (int x = 0; x < 9; ++x) {
        EXPECT_FALSE(d.Game().CellsOnBoard()[x][2].diamond) << x;
        EXPECT_FALSE(d.Cell(x, 2).gameObject().ActiveSelf()) << x;
    }
}
