// The falling-brick game's arithmetic over integer well cells: the seven shapes and their turn,
// the speed per level, line points, levels, the clear word, full rows and the ghost's drop.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace BrickRules {

constexpr int NUM_COL = 10;
constexpr int TYPES = 7;
constexpr int VISIBLE_ROWS = 20;  // rows 0 to 19 show in the well; a lock at 20 or above can end the game
constexpr int COUNTED_ROWS = 21;  // rows 0 to 20 can become full

struct Cell {
    int x = 0, y = 0;
    friend Cell operator+(Cell a, Cell b) { return {a.x + b.x, a.y + b.y}; }
    friend bool operator==(Cell a, Cell b) = default;
};
using Shape = std::array<Cell, 4>;

// The four part offsets of `type` (0 to 6), in part order, y up.
const Shape& ShapeOf(int type);
// A clockwise quarter turn of a part offset around the type's rotation centre.
Cell Turned(Cell offset, int type);
// Where the preview centres a brick of `type`, in cells.
engine::Vec2 DisplayCentre(int type);

// Seconds per row of the automatic descent at level `diff` (from 1).
double CalculateSpeed(int diff);
// Line points of clearing `rows` rows at once: 1, 3, 5, 8.
int LinePoints(int rows);
// The score a clear adds: ten per line point, saturating.
int ScoreOf(int linePoints);

struct Level {
    int currDiff = 1;
    int goal = 0;
    int levelGoal = 10;
};
// Adds a clear's line points; at most one level per clear, the rest carries over. True on a level up.
bool AddLinePoints(Level& level, int points);

// The word spoken for a clear of `rows` rows, given a draw `r` in [0, 10).
std::string ClearWord(int rows, int r);

// Rows 0 to 20 that are full, in the order they became full while counting the parts brick by
// brick, part by part (not sorted).
std::vector<int> FullRows(const std::vector<std::vector<Cell>>& bricks);
// How many of `cleared` lie below `row`.
int ClearedBelow(int row, const std::vector<int>& cleared);
// Rows the brick with `cells` can fall before it lands on the floor or on one of `others`
// (each the cells of one brick), in the columns it covers.
int ShadowDrop(const std::vector<Cell>& cells, const std::vector<std::vector<Cell>>& others);

}  // namespace BrickRules
