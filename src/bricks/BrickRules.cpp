/*
 * Holds the rules as plain functions over cells and numbers, without engine objects or stored game
 * state. Brick takes its shapes and turns from here, while GameManager passes in cell lists, line
 * points and a Level and applies the results to the bricks and the score. Types outside 0 to 6 are
 * clamped, so the table lookups stay in range.
 */
#include "bricks/BrickRules.h"

#include <algorithm>
#include <limits>

namespace BrickRules {

namespace {
// The index is the type. CENTRES follows the same order, and Turned relies on the bar and the
// square being types 5 and 6.
const std::array<Shape, TYPES> SHAPES = {{
    {{{0, -1}, {0, 0}, {0, 1}, {1, -1}}},    // L
    {{{0, -1}, {0, 0}, {0, 1}, {-1, -1}}},   // J
    {{{-1, 0}, {0, 0}, {0, -1}, {1, -1}}},   // Z
    {{{1, 0}, {0, 0}, {0, -1}, {-1, -1}}},   // S
    {{{-1, 0}, {0, 0}, {1, 0}, {0, -1}}},    // T
    {{{0, -1}, {0, 0}, {0, 1}, {0, 2}}},     // I
    {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},      // O
}};
const std::array<engine::Vec2, TYPES> CENTRES = {
    {{1, 0.5f}, {0, 0.5f}, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}}};

int ClampType(int type) { return std::clamp(type, 0, TYPES - 1); }
}  // namespace

const Shape& ShapeOf(int type) { return SHAPES[ClampType(type)]; }

Cell Turned(Cell p, int type) {
    // The bar and the square turn around the centre (0.5, 0.5): (x, y) -> (y, 1 - x); the others
    // around their pivot: (x, y) -> (y, -x).
    const int t = ClampType(type);
    // The square's cells just trade places: (0, 0) goes to (0, 1), (1, 1), (1, 0) and back.
    return t >= 5 ? Cell{p.y, 1 - p.x} : Cell{p.y, -p.x};
}

engine::Vec2 DisplayCentre(int type) { return CENTRES[ClampType(type)]; }

// Level 1 gives 1 - 0.1 = 0.9, level 2 gives 0.805, and the floor of 0.02 is reached at level 16.
double CalculateSpeed(int diff) {
    double sum = 0;
    // Past level 200 every further term is 0.01 and the floor of 0.02 was reached long before.
    const int terms = std::clamp(diff, 0, 200);
    for (int i = 0; i < terms; ++i) sum += std::max(0.01, 0.1 - 0.005 * i);
    return std::max(0.02, 1 - sum);
}

int LinePoints(int rows) {
    switch (rows) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 5;
        default: return 8;
    }
}

int ScoreOf(int linePoints) {
    constexpr int MAX = std::numeric_limits<int>::max();
    // The limit is compared before multiplying, so the product cannot overflow; negative points
    // count as 0.
    return linePoints > MAX / 10 ? MAX : 10 * std::max(0, linePoints);
}

bool AddLinePoints(Level& level, int points) {
    level.goal += points;
    if (level.goal < level.levelGoal) return false;
    level.currDiff += 1;
    // Uses the old levelGoal, so it comes before the new one is set. With goal 9 of 10, 8 points
    // lead to level 2 with goal 7 of 12.
    level.goal -= level.levelGoal;
    level.levelGoal = 2 * level.currDiff + 8;
    return true;
}

std::string ClearWord(int rows, int r) {
    // Draws 6 to 9 are high, four of the ten.
    const bool high = r > 5;
    switch (rows) {
        case 1: return high ? "s_clean" : "Nice";
        case 2: return high ? "Nice" : "Good";
        case 3: return high ? "Great" : "Super";
        default: return "Fantastic";
    }
}

std::vector<int> FullRows(const std::vector<std::vector<Cell>>& bricks) {
    std::array<int, COUNTED_ROWS> counts{};
    std::vector<int> rows;
    for (const auto& brick : bricks)
        for (const Cell c : brick) {
            if (c.y < 0 || c.y >= COUNTED_ROWS) continue;
            // Testing for equality adds a row once, at its tenth cell, even if more cells were
            // counted there.
            if (++counts[static_cast<std::size_t>(c.y)] == NUM_COL) rows.push_back(c.y);
        }
    return rows;
}

int ClearedBelow(int row, const std::vector<int>& cleared) {
    return static_cast<int>(std::count_if(cleared.begin(), cleared.end(), [row](int r) { return r < row; }));
}

int ShadowDrop(const std::vector<Cell>& cells, const std::vector<std::vector<Cell>>& others) {
    if (cells.empty()) return 0;
    int bottom = cells.front().y;
    for (const Cell c : cells) bottom = std::min(bottom, c.y);
    // Starts from the distance to the floor. A cell at row 10 above one at row 3 lowers it to 10 -
    // 3 - 1 = 6; cells level with it or higher do not count.
    int drop = std::max(0, bottom);
    for (const Cell c : cells)
        for (const auto& other : others)
            for (const Cell r : other)
                if (r.x == c.x && c.y > r.y) drop = std::min(drop, c.y - r.y - 1);
    return drop;
}

}  // namespace BrickRules
