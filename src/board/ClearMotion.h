// How the cells of a clear move inside its half second: an eased shrink that starts next to the
// placed piece and runs outward, and a small shake for big clears. Pure functions of progress.
#pragma once

#include <array>
#include <vector>

#include "platform/engine/Math.h"

namespace ClearMotion {

constexpr float DURATION = 0.5f;  // seconds of game time, the whole clear
constexpr float STAGGER = 0.35f;  // progress by which the farthest cell starts after the nearest
constexpr int SHAKE_FROM = 4;     // lines at once that shake the board
constexpr float SWELL = 0.2f;      // share of a cell's own time spent swelling before it shrinks
constexpr float SWELL_SIZE = 0.03f;  // small enough that a block never overlaps its neighbours

// Progress (0 to STAGGER) at which the cell at [x, y] starts to shrink: 0 next to the placed cells,
// STAGGER for the farthest cell of the clear.
float StartOf(int x, int y, const std::vector<std::array<int, 2>>& placed, float farthest);
// The largest distance in cells from `placed` among `cells`; at least 1.
float Farthest(const std::vector<std::array<int, 2>>& cells, const std::vector<std::array<int, 2>>& placed);
// A cell's scale at progress p (0 to 1 over the clear) when it starts at `start`: a small swell,
// then an accelerating shrink; exactly 1 before its start and exactly 0 from p = start + 1 - STAGGER.
float ScaleAt(float p, float start);
// Whether the cell is in its flash at progress p: from the clear's start through its swell.
bool Flashing(float p, float start);
// The board's shake at progress p for a clear of `lines` lines, in world units; zero below
// SHAKE_FROM lines and from half-way through the clear.
engine::Vec2 ShakeAt(float p, int lines);

}  // namespace ClearMotion
