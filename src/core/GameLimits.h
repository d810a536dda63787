// The sane ranges of the player's stored numbers: what a store holds outside them is a fault.
#pragma once

namespace VantroGame {

constexpr int FIRST_LEVEL = 1;
constexpr int LAST_LEVEL = 46;  // the last level file that exists
// Far above any real game, far below int overflow, so sums of two in-range values stay exact.
constexpr int MAX_SCORE = 999'999'999;
constexpr int MAX_COIN = 999'999'999;

}  // namespace VantroGame
