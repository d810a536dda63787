/*
 * Holds the table of piece shapes and the points for each, both indexed by type. The compact specs
 * are expanded into [x][y] matrices on first use, and the two lookups check the type before they
 * index.
 */
#include "board/Config.h"

#include <array>

namespace {
// The cell [x][y] is value x * h + y, so {2, 3, {1, 1, 1, 0, 0, 1}} has a full left column and
// only the top cell of the right one.
struct Spec {
    int w, h;
    std::vector<int> columnByColumn;  // x = 0 first, and within a column y = 0 first
};

// Each orientation is a type of its own; the values list the matrix column by column.
const std::array<Spec, Config::TOTAL_BLOCK> SPECS = {{
    {1, 1, {1}},
    {1, 2, {1, 1}},
    {2, 1, {1, 1}},
    {1, 3, {1, 1, 1}},
    {3, 1, {1, 1, 1}},
    {1, 4, {1, 1, 1, 1}},
    {4, 1, {1, 1, 1, 1}},
    {1, 5, {1, 1, 1, 1, 1}},
    {5, 1, {1, 1, 1, 1, 1}},
    {2, 2, {1, 1, 1, 1}},
    {2, 2, {1, 1, 1, 0}},
    {2, 2, {1, 1, 0, 1}},
    {2, 2, {1, 0, 1, 1}},
    {2, 2, {0, 1, 1, 1}},
    {3, 3, {1, 1, 1, 1, 0, 0, 1, 0, 0}},
    {3, 3, {1, 1, 1, 0, 0, 1, 0, 0, 1}},
    {3, 3, {1, 0, 0, 1, 0, 0, 1, 1, 1}},
    {3, 3, {0, 0, 1, 0, 0, 1, 1, 1, 1}},
    {2, 3, {1, 1, 1, 0, 0, 1}},
    {3, 2, {1, 0, 1, 0, 1, 1}},
    {2, 3, {1, 1, 1, 0, 1, 0}},
    {3, 2, {1, 0, 1, 1, 1, 0}},
    {2, 3, {1, 1, 0, 0, 1, 1}},
    {3, 2, {1, 0, 1, 1, 0, 1}},
    {3, 3, {1, 1, 1, 0, 1, 0, 0, 1, 0}},
    {3, 3, {0, 1, 0, 0, 1, 0, 1, 1, 1}},
    {2, 3, {1, 0, 1, 1, 1, 1}},
    {3, 2, {1, 1, 1, 0, 1, 1}},
    {3, 3, {0, 1, 0, 1, 1, 1, 0, 1, 0}},
    {3, 3, {1, 1, 0, 0, 1, 0, 0, 1, 1}},
    {3, 3, {0, 0, 1, 1, 1, 1, 1, 0, 0}},
}};

// Must stay in the same order as SPECS: entry 28, the plus with five filled cells, is 50.
const std::array<int, Config::TOTAL_BLOCK> SCORES = {10, 20, 20, 30, 30, 40, 40, 50, 50, 40, 30, 30, 30, 30, 50, 50,
                                                     50, 50, 40, 40, 40, 40, 40, 40, 50, 50, 50, 50, 50, 50, 50};

const std::array<Config::Shape, Config::TOTAL_BLOCK>& Shapes() {
    // A function-local static is built once and lives until the program ends, so pointers into it
    // stay valid between calls.
    static const auto shapes = [] {
        std::array<Config::Shape, Config::TOTAL_BLOCK> out;
        for (int t = 0; t < Config::TOTAL_BLOCK; ++t) {
            const Spec& s = SPECS[t];
            out[t].assign(s.w, std::vector<int>(s.h, 0));
            for (int x = 0; x < s.w; ++x)
                for (int y = 0; y < s.h; ++y) out[t][x][y] = s.columnByColumn[x * s.h + y];
        }
        return out;
    }();
    return shapes;
}
}  // namespace

const Config::Shape* Config::GetArrayBlockFromType(int typeB) {
    if (typeB < 0 || typeB >= TOTAL_BLOCK) return nullptr;
    // Points into the shared table; the caller must not delete it.
    return &Shapes()[typeB];
}

int Config::getScoreWithType(int typeB) {
    if (typeB < 0 || typeB >= TOTAL_BLOCK) return 0;
    return SCORES[typeB];
}
