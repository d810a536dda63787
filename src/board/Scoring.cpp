/*
 * Stateless rules that turn placements, clears and queue changes into points, sound names and
 * diamond amounts. Products go through Times, which stops at the int limits, while running totals
 * go through AddCapped with the game's own lower ceilings.
 */
#include "board/Scoring.h"

#include <algorithm>
#include <limits>

#include "core/GameLimits.h"
#include "platform/engine/Random.h"

namespace Scoring {

namespace {
constexpr int MAX = std::numeric_limits<int>::max();
constexpr int MIN = std::numeric_limits<int>::min();
}  // namespace

int Add(int a, int b) {
    int sum = 0;
    // A sum overflows only when both operands share a sign, so the sign of b alone picks the
    // limit.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? MAX : MIN;
    return sum;
}

int Times(int a, int b) {
    int product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? MIN : MAX;
    return product;
}

int AddPoints(int score, int points) {
    return VantroGame::AddCapped(score, points, VantroGame::MAX_SCORE);
}

int AddDiamonds(int diamonds, int more) {
    return VantroGame::AddCapped(diamonds, more, VantroGame::MAX_COIN);
}

int PiecePoints(int type) {
    return Config::getScoreWithType(type);
}

int LinePoints(int lines) {
    return Times(LINE_POINTS, lines);
}

std::string_view ClearSound(const BoardRules::Lines& lines) {
    const int n = lines.Count();
    const int r = static_cast<int>(lines.rows.size()), c = static_cast<int>(lines.cols.size());
    if (n == 1) return "clear_1_row";
    // Columns and mixed clears both land on "Nice": one row plus one column gives r == 1.
    if (n == 2 || n == 4) return r == 2 || r == 4 ? "Super" : "Nice";
    if (n == 3) return r == 3 ? "Great" : "Good";
    return r > c ? "Fantastic" : "You_have_got_it";
}

bool RollDiamond(engine::Random& random) {
    return random.Range(0, DIAMOND_ROLL_RANGE) > DIAMOND_ROLL_ABOVE;
}

int QueuePrice(int changes) {
    if (changes <= 0) return Config::DIAMOND_CHANGE;
    int price = Config::DIAMOND_CHANGE;
    // Stopping at MAX bounds the loop however large the count; from 20, the 27th doubling
    // saturates.
    for (int i = 0; i < changes && price < MAX; ++i) price = Times(price, 2);
    return price;
}

int GameOverReward(int coinReward) {
    return AddDiamonds(coinReward, GAME_OVER_REWARD_EXTRA);
}

int LevelVideoReward(int coinReward) {
    // Doubling saturates before the clamp, so a huge reward can't wrap negative and pay 0.
    return std::clamp(Times(coinReward, 2), 0, VantroGame::MAX_COIN);
}

}  // namespace Scoring
