// The sane ranges of the player's stored numbers: what a store holds outside them is a fault; and
// the one capped sum the games keep their scores with.
#pragma once

#include <algorithm>
#include <cstdint>

namespace VantroGame {

constexpr int FIRST_LEVEL = 1;
constexpr int LAST_LEVEL = 46;  // the last level file that exists
// Far above any real game, far below int overflow, so sums of two in-range values stay exact.
constexpr int MAX_SCORE = 999'999'999;
constexpr int MAX_COIN = 999'999'999;

// value + more held to 0 .. cap, computed wide so no sum of two ints wraps around.
constexpr int AddCapped(int value, int more, int cap) {
    return static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{value} + more, 0, std::max(cap, 0)));
}

}  // namespace VantroGame
