/*
 * Checks how BoardRules::ParseLevel turns a level's text into a board, an item count and a sum,
 * first on made-up texts and then on the 46 level files in the resources. Items builds well-formed
 * texts for the table, and ReadLevel fetches the real ones. A number n at index 9 * y + x becomes
 * the board value n - 1 at [x, y], and 0 leaves the cell empty.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "board/BoardRules.h"

namespace {
// 81 numbers, all 0 but the given items.
std::string Items(const std::map<int, int>& set) {
    std::string text;
    for (int k = 0; k < 81; ++k) {
        const auto it = set.find(k);
        text += (k ? " " : "") + std::to_string(it == set.end() ? 0 : it->second);
    }
    return text;
}

std::string ReadLevel(int n) {
    // Binary mode keeps line ends as they are in the file. A file that cannot be opened yields an
    // empty string, which the caller has to rule out before it looks at the first or last
    // character.
    std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/level/level" + std::to_string(n) + ".txt",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(LevelFile, ParseTable) {
    struct Cell {
        int x, y, value;
    };
    struct Case {
        const char* what;
        std::string text;
        std::size_t items;
        int levelNumber;
        std::vector<Cell> cells;  // every other cell must be empty
    };
    // A separator at the start counts as an empty first item, one at the end adds nothing: "x 5 y"
    // has 2 items and "abc" has 1. An 82nd item is counted in items but left out of both board and
    // sum.
    const Case cases[] = {
        {"a 2 as the tenth number", Items({{9, 2}}), 81, 2, {{0, 1, 1}}},
        {"a leading space shifts every cell by one", " " + Items({{9, 2}}), 82, 2, {{1, 1, 1}}},
        {"leading junk shifts too", "x" + Items({{0, 3}}), 82, 3, {{1, 0, 2}}},
        {"first and last item", Items({{0, 1}, {80, 9}}), 81, 10, {{0, 0, 0}, {8, 8, 8}}},
        {"row by row from the bottom", Items({{8, 2}, {72, 3}}), 81, 5, {{8, 0, 1}, {0, 8, 2}}},
        {"a trailing newline adds no item", Items({{9, 2}}) + "\n", 81, 2, {{0, 1, 1}}},
        {"any run of non-digits separates", "3,0;\r\n\t2", 3, 5, {{0, 0, 2}, {2, 0, 1}}},
        {"items past the 81st are ignored", Items({}) + " 7", 82, 0, {}},
        {"missing file (the empty text)", "", 0, 0, {}},
        {"short text", "0 0 0 0 0 0 0 0 0 4", 10, 4, {{0, 1, 3}}},
        {"junk only", "abc", 1, 0, {}},
        {"junk around a number", "x 5 y", 2, 5, {{1, 0, 4}}},
    };
    for (const Case& c : cases) {
        const BoardRules::Level level = BoardRules::ParseLevel(c.text);
        EXPECT_EQ(level.items, c.items) << c.what;
        EXPECT_EQ(level.levelNumber, c.levelNumber) << c.what;
        BoardRules::Board expected = BoardRules::EmptyBoard();
        for (const Cell& cell : c.cells) expected[cell.x][cell.y] = cell.value;
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                EXPECT_EQ(level.board[x][y], expected[x][y]) << c.what << " at " << x << "," << y;
    }
}

TEST(LevelFile, EveryShippedLevelIsWellFormed) {
    for (int n = 1; n <= 46; ++n) {
        const std::string text = ReadLevel(n);
        ASSERT_FALSE(text.empty()) << "level " << n;
        EXPECT_TRUE(text.front() >= '0' && text.front() <= '9') << "level " << n;
        EXPECT_EQ(text.back(), '\n') << "level " << n;
        const BoardRules::Level level = BoardRules::ParseLevel(text);
        EXPECT_EQ(level.items, 81u) << "level " << n;
        int sum = 0, numbered = 0;
        for (char ch : text) {
            if (ch < '1' || ch > '9') continue;
            sum += ch - '0';
            ++numbered;
        }
        // The digits are added one by one, so a two-digit number would differ: 12 adds 12 to
        // levelNumber but only 1 + 2 = 3 here.
        EXPECT_EQ(level.levelNumber, sum) << "level " << n << ": every number is one digit";
        EXPECT_GT(numbered, 0) << "level " << n;
        // At most 36 numbered cells leave at least 45 of the 81 free.
        EXPECT_LE(numbered, 36) << "level " << n << ": room to play";
        EXPECT_TRUE(BoardRules::HasFreeCell(level.board)) << "level " << n;
        EXPECT_EQ(BoardRules::FindLines(level.board).Count(), 0)
            << "level " << n
            << ": a line complete from the start would clear at the first placement";
    }
}
