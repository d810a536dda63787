/*
 * Checks the falling-brick rules by direct calls on cells and numbers, with no engine world, scene
 * or frames involved. The shape tests start from the table of part offsets and turn a copy cell by
 * cell; the speed, scoring and level tests walk small tables of expected values. The row and ghost
 * tests pass in bricks as bare lists of cells in well coordinates, where row 0 is the floor. Apart
 * from the level counter, which one test feeds step by step, nothing carries over from one call to
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bricks/BrickRules.h"

using BrickRules::Cell;

namespace {
// Drops the part order, so two shapes that cover the same cells with different parts compare
// equal.
std::set<std::pair<int, int>> AsSet(const std::vector<Cell>& cells) {
    std::set<std::pair<int, int>> s;
    for (Cell c : cells) s.insert({c.x, c.y});
    return s;
}
// Copies the shape's offsets and turns each cell of the copy in place, so the shared table stays
// as it was. With turns at 0 the offsets come back unchanged.
std::vector<Cell> TurnedShape(int type, int turns) {
    std::vector<Cell> cells(BrickRules::ShapeOf(type).begin(), BrickRules::ShapeOf(type).end());
    for (int t = 0; t < turns; ++t)
        for (Cell& c : cells) c = BrickRules::Turned(c, type);
    return cells;
}
}  // namespace

TEST(BrickShapes, EveryTypeTurnsClockwiseAndComesBackAfterFourTurns) {
    struct Row {
        int type;
        std::vector<Cell> once;  // the part offsets after one turn, in part order
    };
    const Row rows[] = {
        {0, {{-1, 0}, {0, 0}, {1, 0}, {-1, -1}}},  // L: the foot goes to the lower left
        {1, {{-1, 0}, {0, 0}, {1, 0}, {-1, 1}}},   // J
        {2, {{0, 1}, {0, 0}, {-1, 0}, {-1, -1}}},  // Z stands up
        {3, {{0, -1}, {0, 0}, {-1, 0}, {-1, 1}}},  // S stands up
        {4, {{0, 1}, {0, 0}, {0, -1}, {-1, 0}}},   // T points left
        {5, {{-1, 1}, {0, 1}, {1, 1}, {2, 1}}},    // the bar lies in row 1
        {6, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},     // the square keeps its cells
    };
    for (const Row& r : rows) {
        const auto once = TurnedShape(r.type, 1);
        EXPECT_EQ(once, r.once) << "type " << r.type;
        const auto back = TurnedShape(r.type, 4);
        // The comparison goes part by part, so four turns must bring each part back to its own
        // offset, not merely restore the outline.
        EXPECT_TRUE(std::equal(back.begin(), back.end(), BrickRules::ShapeOf(r.type).begin())) << "type " << r.type;
    }
    EXPECT_EQ(AsSet(TurnedShape(6, 1)), AsSet(TurnedShape(6, 0)));
}

TEST(BrickShapes, DisplayCentresAreTheMiddleOfEachShapesCells) {
    // A cell at offset p covers [p, p + 1]; the centre is the middle of that box.
    for (int type = 0; type < BrickRules::TYPES; ++type) {
        // The start values lie outside the offsets a shape uses, so the first cell replaces all
        // four. Cells at x 0 and 1 give minX 0 and maxX 2, hence a centre of 1.
        int minX = 9, minY = 9, maxX = -9, maxY = -9;
        for (Cell c : BrickRules::ShapeOf(type)) {
            minX = std::min(minX, c.x), minY = std::min(minY, c.y);
            maxX = std::max(maxX, c.x + 1), maxY = std::max(maxY, c.y + 1);
        }
        const engine::Vec2 centre = BrickRules::DisplayCentre(type);
        EXPECT_FLOAT_EQ(centre.x, (minX + maxX) / 2.0f) << "type " << type;
        EXPECT_FLOAT_EQ(centre.y, (minY + maxY) / 2.0f) << "type " << type;
    }
}

TEST(BrickSpeed, TableOfLevelsThenTheFloorFromLevelSixteen) {
    const double table[] = {0.9,  0.805, 0.715, 0.63, 0.55,  0.475, 0.405, 0.34,
                            0.28, 0.225, 0.175, 0.13, 0.09,  0.055, 0.025};
    for (int level = 1; level <= 15; ++level)
        EXPECT_NEAR(BrickRules::CalculateSpeed(level), table[level - 1], 1e-9) << "level " << level;
    // The largest int is in the list so that arithmetic on the level cannot overflow its way past
    // the floor value.
    for (int level : {16, 17, 40, 1000, 2147483647}) EXPECT_DOUBLE_EQ(BrickRules::CalculateSpeed(level), 0.02);
}

TEST(BrickScoring, LinePointsScoresAndClearWords) {
    struct Row {
        int rows, points, score;
        const char *low, *high;  // the word for a draw of 5 and of 6
    };
    // A score is ten times the line points, so two rows give 3 points and 30. Draws 5 and 6 lie on
    // either side of the switch between the two words; four rows have the same word for both.
    const Row table[] = {{1, 1, 10, "Nice", "s_clean"},
                         {2, 3, 30, "Good", "Nice"},
                         {3, 5, 50, "Super", "Great"},
                         {4, 8, 80, "Fantastic", "Fantastic"}};
    for (const Row& r : table) {
        EXPECT_EQ(BrickRules::LinePoints(r.rows), r.points);
        EXPECT_EQ(BrickRules::ScoreOf(BrickRules::LinePoints(r.rows)), r.score);
        EXPECT_EQ(BrickRules::ClearWord(r.rows, 5), r.low);
        EXPECT_EQ(BrickRules::ClearWord(r.rows, 6), r.high);
    }
    // Ten times 300000000 is 3000000000, beyond the int maximum of 2147483647, which is therefore
    // the answer.
    EXPECT_EQ(BrickRules::ScoreOf(300000000), 2147483647) << "saturates instead of overflowing";
}

TEST(BrickLevels, OneLevelPerClearAndTheRestCarriesOver) {
    BrickRules::Level level;
    // 1 + 3 + 5 = 9 stays just short of the first goal of 10. The next 3 points make 12, of which
    // 10 are used up, so 2 carry over towards the new goal of 12.
    for (int points : {1, 3, 5}) EXPECT_FALSE(BrickRules::AddLinePoints(level, points));
    EXPECT_EQ(level.currDiff, 1);
    EXPECT_EQ(level.goal, 9);
    EXPECT_TRUE(BrickRules::AddLinePoints(level, 3));
    EXPECT_EQ(level.currDiff, 2);
    EXPECT_EQ(level.goal, 2);
    EXPECT_EQ(level.levelGoal, 12);
    // Eight points at a time: 2 + 8 = 10 < 12, then 18 reaches level 3 with 6 over, goal 14.
    EXPECT_FALSE(BrickRules::AddLinePoints(level, 8));
    EXPECT_TRUE(BrickRules::AddLinePoints(level, 8));
    EXPECT_EQ(level.currDiff, 3);
    EXPECT_EQ(level.goal, 6);
    EXPECT_EQ(level.levelGoal, 14);
}

TEST(BrickRows, FullRowsComeInTheOrderTheyFilled) {
    // Brick A fills row 5 except column 9 and row 3 except column 0; brick B closes row 5 first,
    // then row 3: the answer is [5, 3], not sorted. Rows above 20 never count.
    std::vector<Cell> a, b;
    for (int x = 0; x < 9; ++x) a.push_back({x, 5});
    for (int x = 1; x < 10; ++x) a.push_back({x, 3});
    for (int x = 0; x < 10; ++x) a.push_back({x, 21});
    b = {{9, 5}, {0, 3}};
    EXPECT_EQ(BrickRules::FullRows({a, b}), (std::vector<int>{5, 3}));
    // Without brick B, rows 5 and 3 each hold nine parts, and the complete row 21 lies too high to
    // count.
    EXPECT_TRUE(BrickRules::FullRows({a}).empty());
}

TEST(BrickRows, PartsMoveDownByTheClearedRowsBeneath) {
    const std::vector<int> cleared = {5, 3};
    struct Row {
        int row, down;
    };
    // Row 4 has only the cleared row 3 beneath it and moves down one; row 6 has both and moves
    // two. The cleared list is unsorted, as FullRows returns it.
    for (const Row r : {Row{2, 0}, Row{4, 1}, Row{6, 2}, Row{7, 2}, Row{20, 2}}) EXPECT_EQ(BrickRules::ClearedBelow(r.row, cleared), r.down) << r.row;
}

TEST(BrickGhost, DropStopsOnTheHighestPartBelowInAnyColumn) {
    const std::vector<Cell> bar = {{4, 10}, {4, 11}, {4, 12}, {4, 13}};
    const std::vector<Cell> flat = {{3, 15}, {4, 15}, {5, 15}, {6, 15}};
    EXPECT_EQ(BrickRules::ShadowDrop(bar, {}), 10) << "to the floor";
    // The bar's lowest part is in row 10 and the highest part below is in row 6, so it comes to
    // rest in row 7, three down.
    EXPECT_EQ(BrickRules::ShadowDrop(bar, {{{4, 2}}, {{4, 6}}}), 3) << "onto the highest part below";
    EXPECT_EQ(BrickRules::ShadowDrop(bar, {{{4, 14}}}), 10) << "a part above does not hold it";
    // Column 6 decides: from row 15 down to row 10, just above the part in row 9, is five. Column
    // 5 alone would allow ten.
    EXPECT_EQ(BrickRules::ShadowDrop(flat, {{{3, 1}}, {{6, 9}}, {{5, 4}}}), 5) << "the highest of its columns";
    EXPECT_EQ(BrickRules::ShadowDrop(bar, {{{4, 9}}}), 0) << "resting: the ghost coincides";
}
