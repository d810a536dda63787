/*
 * Checks the scoring arithmetic: capped sums and products, prices that double, points and rewards,
 * the sound for a clear and the diamond draw. All tests but the diamond one walk a table of inputs
 * and expected results and print the failing row. The int limits recur in the tables because these
 * functions must hold at a bound where plain int arithmetic would overflow.
 */
#include <gtest/gtest.h>

#include <limits>

#include "board/Scoring.h"
#include "core/GameLimits.h"
#include "platform/engine/Random.h"

namespace {
constexpr int MAX = std::numeric_limits<int>::max();
constexpr int MIN = std::numeric_limits<int>::min();
}  // namespace

TEST(Scoring, SumsAndProductsHoldAtTheLimits) {
    struct Case {
        int a, b, sum, product;
    };
    // MIN times -1 is one more than an int can hold, so it stops at MAX. The last two rows bracket
    // the same edge: MAX / 2 + 1 is 1073741824, whose double is one too many, while MAX / 2
    // doubled is MAX - 1 and comes through unchanged.
    const Case cases[] = {
        {2, 3, 5, 6},
        {MAX, 1, MAX, MAX},
        {MAX - 10, 10, MAX, MAX},
        {MAX, MAX, MAX, MAX},
        {MIN, -1, MIN, MAX},
        {MIN, 1, MIN + 1, MIN},
        {-5, 3, -2, -15},
        {MAX / 2 + 1, 2, MAX / 2 + 3, MAX},
        {MAX / 2, 2, MAX / 2 + 2, MAX - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scoring::Add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(Scoring::Times(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
}

// Both games keep their totals with one capped sum: the board at its maximum score, the bricks at
// the int limit.
TEST(Scoring, ACappedSumStopsAtEachGamesCap) {
    constexpr int BOARD = VantroGame::MAX_SCORE;
    struct Case {
        int value, more, cap, sum;
    };
    // The sum is held from both sides: BOARD - 30 plus 30 reaches the cap exactly, plus 31 would
    // pass it by one, and both give BOARD, while -50 + 10 gives 0 and not -40.
    const Case cases[] = {
        {120, 30, BOARD, 150},
        {BOARD - 30, 30, BOARD, BOARD},
        {BOARD - 30, 31, BOARD, BOARD},
        {BOARD, 1, BOARD, BOARD},
        {BOARD, MAX, BOARD, BOARD},
        {MAX, MAX, BOARD, BOARD},
        {-50, 10, BOARD, 0},
        {0, MIN, BOARD, 0},
        {BOARD, 1, MAX, BOARD + 1},
        {MAX - 10, 10, MAX, MAX},
        {MAX - 10, 11, MAX, MAX},
        {MAX, MAX, MAX, MAX},
        {5, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VantroGame::AddCapped(c.value, c.more, c.cap), c.sum) << c.value << " + " << c.more << " to " << c.cap;
    // Signed overflow is not allowed in a constant expression, so this would not compile if the
    // function added in int first and applied the cap afterwards.
    static_assert(VantroGame::AddCapped(MAX, 1, MAX) == MAX);
}

TEST(Scoring, QueuePriceDoublesAndHoldsAtTheLimit) {
    struct Case {
        int changes, price;
    };
    // The price is 20 doubled once per change. 26 changes give 1342177280, the last that fits; 27
    // would give 2684354560, so MAX stands from there on. Counts of 32 and more could not be plain
    // shifts, as the language leaves those undefined, and a negative count costs the same as none.
    const Case cases[] = {{-3, 20},  {0, 20},   {1, 40},   {2, 80},     {3, 160},  {26, 20 << 26},
                          {27, MAX}, {31, MAX}, {32, MAX}, {1000, MAX}, {MAX, MAX}};
    for (const Case& c : cases) EXPECT_EQ(Scoring::QueuePrice(c.changes), c.price) << c.changes;
}

TEST(Scoring, PointsAndRewards) {
    struct Case {
        const char* what;
        int got, expected;
    };
    const Case cases[] = {
        {"1 x 1 piece", Scoring::PiecePoints(Config::TYPE_BLOCK_O_VUONG_1X1), 10},
        {"cross piece", Scoring::PiecePoints(Config::TYPE_BLOCK_X), 50},
        {"unknown piece", Scoring::PiecePoints(99), 0},
        {"one line", Scoring::LinePoints(1), 10},
        {"four lines", Scoring::LinePoints(4), 40},
        {"absurd lines", Scoring::LinePoints(MAX), MAX},
        {"game over reward", Scoring::GameOverReward(5), 15},
        {"game over reward at the limit", Scoring::GameOverReward(MAX - 3), VantroGame::MAX_COIN},
        {"level video", Scoring::LevelVideoReward(7), 14},
        {"level video at the limit", Scoring::LevelVideoReward(MAX / 2 + 1), VantroGame::MAX_COIN},
        {"points", Scoring::AddPoints(120, 30), 150},
        {"points at the top", Scoring::AddPoints(VantroGame::MAX_SCORE - 5, 30),
         VantroGame::MAX_SCORE},
        {"points past int", Scoring::AddPoints(MAX, MAX), VantroGame::MAX_SCORE},
        {"points from a bad score", Scoring::AddPoints(-50, 10), 0},
        {"diamonds", Scoring::AddDiamonds(4, 3), 7},
        {"diamonds at the top", Scoring::AddDiamonds(VantroGame::MAX_COIN, 1),
         VantroGame::MAX_COIN},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Scoring, TheClearsWord) {
    struct Case {
        int rows, cols, squares;
        const char* sound;
    };
    // The total alone does not settle the word: three rows give Great, but one row, one column and
    // one square give Good. Nor is the order of rows and columns free: 3 + 2 gives Fantastic, 2 +
    // 3 You_have_got_it.
    const Case cases[] = {
        {1, 0, 0, "clear_1_row"},     {0, 0, 1, "clear_1_row"},
        {2, 0, 0, "Super"},           {1, 1, 0, "Nice"},
        {4, 0, 0, "Super"},           {1, 3, 0, "Nice"},
        {3, 0, 0, "Great"},           {1, 1, 1, "Good"},
        {3, 2, 0, "Fantastic"},       {2, 3, 0, "You_have_got_it"},
        {1, 1, 3, "You_have_got_it"},
    };
    for (const Case& c : cases) {
        BoardRules::Lines lines;
        // The entries are all 0, so the sound has to follow from the sizes of the three lists.
        lines.rows.assign(c.rows, 0);
        lines.cols.assign(c.cols, 0);
        lines.squares.assign(c.squares, 0);
        EXPECT_EQ(Scoring::ClearSound(lines), c.sound)
            << c.rows << " " << c.cols << " " << c.squares;
    }
}

TEST(Scoring, APieceCarriesADiamondFourTimesInTenAndDrawsOneNumber) {
    // Equal seeds give equal sequences, so b foretells each roll of a. A roll that drew more or
    // fewer than one number would put the two out of step for the later comparisons.
    engine::Random a(5), b(5);
    int diamonds = 0;
    for (int i = 0; i < 1000; ++i) {
        const bool d = Scoring::RollDiamond(a);
        EXPECT_EQ(d, b.Range(0, 10) > 5) << i;
        diamonds += d;
    }
    // Four in ten of 1000 rolls is 400, and the bounds leave 70 on either side.
    EXPECT_GT(diamonds, 330);
    EXPECT_LT(diamonds, 470);
}
