/*
 * Checks a 9 by 9 board of ints, and the catalogue of shapes laid on it, by calling plain
 * functions with no engine running. Boards and shapes are both indexed [x][y], column first, with
 * y counted up from the bottom and -1 for an empty cell. The tests cover the steps of a move:
 * whether a shape fits, which full lines result, how clearing changes the cells, and how a board
 * goes to save text and back.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/BoardRules.h"
#include "board/Config.h"

using BoardRules::Board;

namespace {
// The sum equals the number of filled cells as long as a shape's matrix holds just 0 and 1; the
// score and drawing tests lean on that.
int Cells(const Config::Shape& s) {
    int n = 0;
    for (const auto& col : s)
        for (int v : col) n += v;
    return n;
}

Board Filled(std::initializer_list<std::array<int, 2>> cells, int value = BoardRules::OCCUPIED) {
    Board b = BoardRules::EmptyBoard();
    for (const auto& [x, y] : cells) b[x][y] = value;
    return b;
}
}  // namespace

TEST(ShapeCatalogue, EveryTypeScoresTenPerCellAndTouchesItsBottomAndLeft) {
    for (int t = 0; t < Config::TOTAL_BLOCK; ++t) {
        const Config::Shape* s = Config::GetArrayBlockFromType(t);
        ASSERT_NE(s, nullptr) << t;
        EXPECT_EQ(Config::getScoreWithType(t), 10 * Cells(*s)) << t;
        bool bottom = false, left = false;
        for (const auto& col : *s) bottom |= col[0] == 1;
        for (int v : (*s)[0]) left |= v == 1;
        EXPECT_TRUE(bottom && left) << t;
        EXPECT_EQ(Config::GetArrayBlockFromType(t), s) << "one shared matrix per type";
    }
    for (int bad : {-1, 31, 1000}) {
        EXPECT_EQ(Config::GetArrayBlockFromType(bad), nullptr);
        EXPECT_EQ(Config::getScoreWithType(bad), 0);
    }
}

TEST(ShapeCatalogue, SampleShapesMatchTheirDrawings) {
    struct Row {
        int type, w, h;
        std::vector<std::array<int, 2>> filled;
    };
    const Row rows[] = {
        {Config::TYPE_BLOCK_5_O_NGANG, 5, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {Config::TYPE_BLOCK_2_2_LD, 2, 2, {{0, 1}, {1, 0}, {1, 1}}},
        {Config::TYPE_BLOCK_4_1_NGANG, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
        {Config::TYPE_BLOCK_Z_NGANG, 3, 3, {{0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}},
        {Config::TYPE_BLOCK_O_VUONG_1x3, 3, 3, {{0, 1}, {1, 1}, {2, 0}, {2, 1}, {2, 2}}},
    };
    for (const Row& r : rows) {
        const Config::Shape& s = *Config::GetArrayBlockFromType(r.type);
        ASSERT_EQ(static_cast<int>(s.size()), r.w) << r.type;
        ASSERT_EQ(static_cast<int>(s[0].size()), r.h) << r.type;
        // The same count, with each listed cell found to be 1 below, leaves no room for an
        // unlisted filled cell.
        EXPECT_EQ(Cells(s), static_cast<int>(r.filled.size())) << r.type;
        for (const auto& [x, y] : r.filled) EXPECT_EQ(s[x][y], 1) << r.type << " at " << x << "," << y;
    }
    for (int t : {13, 17, 25, 28, 30}) EXPECT_EQ((*Config::GetArrayBlockFromType(t))[0][0], 0) << t;
}

TEST(BoardRulesTest, FitNeedsTheWholeBoxOnTheBoardAndFreeCellsUnderFilledOnes) {
    const auto& cross = *Config::GetArrayBlockFromType(Config::TYPE_BLOCK_X);
    Board b = BoardRules::EmptyBoard();
    EXPECT_TRUE(BoardRules::FitsAt(b, cross, 6, 6));
    EXPECT_FALSE(BoardRules::FitsAt(b, cross, 7, 0)) << "the empty corner may not hang off the board";
    b[7][7] = BoardRules::BLOCKED;
    EXPECT_FALSE(BoardRules::FitsAt(b, cross, 6, 6));
    b[7][7] = BoardRules::EMPTY;
    b[6][6] = BoardRules::OCCUPIED;  // under an empty corner of the cross
    EXPECT_TRUE(BoardRules::FitsAt(b, cross, 6, 6));
    for (int v : {0, 1, 99, 100}) {
        Board one = Filled({{4, 4}}, v);
        EXPECT_FALSE(BoardRules::FitsAt(one, *Config::GetArrayBlockFromType(0), 4, 4)) << v;
    }
}

TEST(BoardRulesTest, FindsRowsColumnsAndSquaresAndABlockedCellStopsThem) {
    Board b = BoardRules::EmptyBoard();
    for (int i = 0; i < 9; ++i) b[i][2] = b[5][i] = 0;
    for (int x = 6; x < 9; ++x)
        for (int y = 6; y < 9; ++y) b[x][y] = 0;
    auto l = BoardRules::FindLines(b);
    EXPECT_EQ(l.rows, std::vector<int>{2});
    EXPECT_EQ(l.cols, std::vector<int>{5});
    // Squares are numbered upwards first, then to the right: 8 starts at x = 3 * (8 / 3) = 6 and y
    // = 3 * (8 % 3) = 6.
    EXPECT_EQ(l.squares, std::vector<int>{8});
    b[3][2] = BoardRules::BLOCKED;
    l = BoardRules::FindLines(b);
    EXPECT_TRUE(l.rows.empty());
    EXPECT_EQ(l.Count(), 2);
}

// The fit and line tests read the board as bits; a shift that runs past a column's top into the
// next column, or a line mask one cell off, shows as a disagreement with the cell-by-cell reading.
TEST(BoardRulesTest, FitAnywhereAndLinesAgreeWithACellByCellReadingOfCrowdedBoards) {
    // A fixed seed, with % in place of a standard distribution, gives the same boards with any
    // library, so a failing round can be repeated.
    std::mt19937 random(11);
    const int values[] = {BoardRules::EMPTY, BoardRules::OCCUPIED, 3, 98, BoardRules::BLOCKED};
    for (int round = 0; round < 400; ++round) {
        Board b = BoardRules::EmptyBoard();
        const int density = round % 10;  // in tenths: empty boards to full ones
        for (auto& col : b)
            for (int& v : col)
                if (static_cast<int>(random() % 10) < density) v = values[1 + random() % 4];
        // Whole lines now and then, so that clears are found at every place.
        if (round % 3 == 0)
            for (int i = 0; i < 9; ++i) b[i][round % 9] = BoardRules::OCCUPIED;
        // Written after the row, so the shared cell takes the 2; round 24 gets both row 6 and
        // column 6.
        if (round % 4 == 0)
            for (int i = 0; i < 9; ++i) b[round % 9][i] = 2;
        for (int t = 0; t < Config::TOTAL_BLOCK; ++t) {
            const auto& shape = *Config::GetArrayBlockFromType(t);
            bool somewhere = false;
            // Positions one step off each side are asked too, and FitsAt has to answer false there
            // without reading past the array.
            for (int x = -1; x <= 9; ++x)
                for (int y = -1; y <= 9; ++y) somewhere |= BoardRules::FitsAt(b, shape, x, y);
            ASSERT_EQ(BoardRules::FitsAnywhere(b, shape), somewhere) << "round " << round << " type " << t;
        }
        // The slow reading that FindLines is held against: a line is full when its nine cells pass
        // IsFilled, which a blocked cell must not.
        auto full = [&](auto cell) {
            for (int k = 0; k < 9; ++k)
                if (!BoardRules::IsFilled(cell(k))) return false;
            return true;
        };
        std::vector<int> rows, cols, squares;
        for (int i = 0; i < 9; ++i) {
            if (full([&](int k) { return b[k][i]; })) rows.push_back(i);
            if (full([&](int k) { return b[i][k]; })) cols.push_back(i);
            // k / 3 walks the columns and k % 3 the rows of square i; i = 5 covers x 3 to 5 and y
            // 6 to 8. Indices are gathered in rising order, so FindLines has to return them that
            // way.
            if (full([&](int k) { return b[3 * (i / 3) + k / 3][3 * (i % 3) + k % 3]; })) squares.push_back(i);
        }
        const auto lines = BoardRules::FindLines(b);
        ASSERT_EQ(lines.rows, rows) << "round " << round;
        ASSERT_EQ(lines.cols, cols) << "round " << round;
        ASSERT_EQ(lines.squares, squares) << "round " << round;
    }
}

TEST(BoardRulesTest, ClearTakesEachCellOnceAndLevelCellsStepDown) {
    Board b = BoardRules::EmptyBoard();
    for (int i = 0; i < 9; ++i) b[i][0] = b[0][i] = 0;
    b[0][0] = 2;  // a numbered cell at the crossing of a full row and a full column
    b[3][0] = 1;
    const auto lines = BoardRules::FindLines(b);
    ASSERT_EQ(lines.Count(), 2);
    // The row and the column share (0, 0), so 9 + 9 - 1 = 17 cells remain when it is listed once.
    EXPECT_EQ(BoardRules::ClearedCells(lines).size(), 17u);
    Board level = b;
    // With true a cleared cell drops by one, 2 to 1, 1 to 0 and 0 to -1, so a numbered cell can
    // outlast its line; with false it goes straight to -1. Working on a copy leaves b untouched
    // for the second call.
    BoardRules::Clear(level, lines, true);
    EXPECT_EQ(level[0][0], 1) << "hit once however many lines cross it";
    EXPECT_EQ(level[3][0], 0);
    EXPECT_EQ(level[5][0], -1);
    BoardRules::Clear(b, lines, false);
    EXPECT_EQ(b[0][0], -1);
}

TEST(SavedGameText, OrderIsColumnByColumnFromTheBottom) {
    Board b = Filled({{2, 5}});
    const std::string text = BoardRules::ToSaveText(b);
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    ASSERT_EQ(items.size(), 81u);
    // Cell (2, 5) is item 2 * 9 + 5 = 23.
    EXPECT_EQ(items[23], "0");
    EXPECT_EQ(std::count(items.begin(), items.end(), "-1"), 80);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(BoardRules::FromSaveText(text), b);
}

TEST(SavedGameText, DamagedTextsLoadWithEmptyCells) {
    // Items 0 to 79 are present; item 8 * 9 + 8 = 80, the top right cell, is missing.
    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += (i ? ",0" : "0");
    struct Case {
        const char* what;
        std::string text;
        int x, y, expected;
    };
    // Twenty nines and -2147483649, one below the least 32-bit int, must neither wrap round into a
    // valid value nor throw.
    const Case cases[] = {
        {"80 items: the last cell is empty", eighty, 8, 8, -1},
        {"80 items: the others load", eighty, 8, 7, 0},
        {"junk item", "abc,0", 0, 0, -1},
        {"junk keeps the rest", "abc,0", 0, 1, 0},
        {"value outside the vocabulary", "57,100", 0, 0, -1},
        {"blocked value loads", "57,100", 0, 1, 100},
        {"empty text", "", 4, 4, -1},
        {"garbage", ",,,,;;;\x01\xff", 0, 0, -1},
        {"item past an int", "99999999999999999999,0", 0, 0, -1},
        {"an item past an int keeps the rest", "99999999999999999999,0", 0, 1, 0},
        {"negative past an int", "-2147483649,100", 0, 0, -1},
    };
    // A bad item costs its own cell but still takes up its place, so the items after it land where
    // they should.
    for (const Case& c : cases) EXPECT_EQ(BoardRules::FromSaveText(c.text)[c.x][c.y], c.expected) << c.what;
}
