// The rules of the 9 x 9 board on plain data: what fits, which lines are complete, how they clear,
// and the saved-game text. The controller, the bot and the benchmarks all decide through these.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "board/Config.h"

namespace BoardRules {

constexpr int SIZE = 9;
constexpr int EMPTY = -1;
constexpr int OCCUPIED = 0;
constexpr int BLOCKED = 100;

using Board = std::array<std::array<int, SIZE>, SIZE>;  // [x][y]

Board EmptyBoard();
inline bool IsFilled(int v) { return v >= 0 && v != BLOCKED; }
inline bool IsFree(int v) { return v == EMPTY; }

// The whole w x h box must lie on the board, and every filled shape cell must land on a free cell.
bool FitsAt(const Board& b, const Config::Shape& shape, int bx, int by);
bool FitsAnywhere(const Board& b, const Config::Shape& shape);
bool HasFreeCell(const Board& b);

struct Lines {
    std::vector<int> rows, cols, squares;  // y of rows, x of columns, square numbers
    int Count() const { return static_cast<int>(rows.size() + cols.size() + squares.size()); }
};
// Square s covers x 3*(s/3) .. +2 and y 3*(s%3) .. +2.
Lines FindLines(const Board& b);
// The cells of all complete lines, each once: rows first, then columns, then squares.
std::vector<std::array<int, 2>> ClearedCells(const Lines& lines);
// Clears the union once: to empty, or in level mode one step down (0 becomes empty).
void Clear(Board& b, const Lines& lines, bool levelMode);

// The types of a new queue for `board`, slot by slot, taken from `shuffled` in order: each must fit
// somewhere on its own, a type that did not fit is skipped for later slots, and past the end of the
// list only the 1 x 1 piece is left. Fewer than three when even that fits nowhere.
std::vector<int> QueueTypes(const Board& board, const std::vector<int>& shuffled);

// Splits at every run of non-digits; a text that starts with a non-digit gets an empty first item.
std::vector<std::string> SplitAtNonDigits(const std::string& text);

struct Level {
    Board board = EmptyBoard();
    int levelNumber = 0;  // the hits needed: the sum of the numbers shown
    std::size_t items = 0;
};
// A level file: row by row from the bottom, each row left to right; n >= 1 is a numbered cell
// showing n (board value n - 1); 0, missing and unreadable items are empty cells.
Level ParseLevel(const std::string& text);
// A tutorial board: column by column like the saved game, each item minus one (0 empty, 1
// occupied, 101 blocked); missing and unreadable items are empty cells.
Board ParseTutorial(const std::string& text);

// 81 values column by column, each column bottom to top, joined by commas.
std::string ToSaveText(const Board& b);
// Reads a saved text: missing items, items that are not integers and values a standard board
// cannot hold (anything but -1, 0 and 100) read as empty cells.
Board FromSaveText(const std::string& text);

}  // namespace BoardRules
