// The arithmetic of the board game in one place: points, the clear's word, the diamond chance of a
// piece, the queue-change price and the rewards. Every sum saturates instead of overflowing.
#pragma once

#include <string_view>

#include "board/BoardRules.h"

namespace engine {
class Random;
}

namespace Scoring {

constexpr int LINE_POINTS = 10;  // per cleared row, column or square
constexpr int GAME_OVER_REWARD_EXTRA =
    10;                                   // added to the game's reward counter on the result board
constexpr int FIRST_GAME_OVER_GIFT = 10;  // diamonds given once per visit, at the first game over
constexpr int DIAMOND_ROLL_RANGE = 10;    // a piece rolls 0..9 and carries a diamond above 5
constexpr int DIAMOND_ROLL_ABOVE = 5;

// a + b, held at the int limits.
int Add(int a, int b);
// a * b, held at the int limits.
int Times(int a, int b);
// A score after gaining `points`, held to 0 .. MAX_SCORE (core/GameLimits.h).
int AddPoints(int score, int points);
// A count of diamonds after `more`, held to 0 .. MAX_COIN.
int AddDiamonds(int diamonds, int more);

// Points for placing a piece of that type (0 for an unknown type).
int PiecePoints(int type);
// Points for a clear of `lines` rows, columns and squares at once.
int LinePoints(int lines);
// The sound, and word, that a clear earns: by how many lines and whether rows lead.
std::string_view ClearSound(const BoardRules::Lines& lines);

// Whether a new piece's first cell carries a diamond; draws exactly one number from `random`.
bool RollDiamond(engine::Random& random);

// The diamonds the next queue change costs after `changes` changes: 20, 40, 80, ... held at the
// int limit once doubling would pass it.
int QueuePrice(int changes);

// What the result board offers after a game over.
int GameOverReward(int coinReward);
// What a completed video pays on the level-completed panel.
int LevelVideoReward(int coinReward);

}  // namespace Scoring
