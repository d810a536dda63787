// Level mode played on plain data by a bot, with the game's own rules and shuffle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/BoardRules.h"

namespace levelcheck {

// More numbered cells than this leave too little room to play.
constexpr int MAX_NUMBERED = 36;

// What is wrong with a level file's text; empty when nothing is.
std::vector<std::string> FormatProblems(const std::string& text);

struct Game {
    bool won = false;
    int placements = 0;
};
// One level game from `level` with the queue shuffled by `seed`; gives up after `cap` placements.
Game Play(const BoardRules::Level& level, std::uint64_t seed, int cap);

}  // namespace levelcheck
