/*
 * Expands a 64-bit seed into four state words and draws integers and floats from them. Both ranges
 * consume the same sequence, so repeating a result takes the same seed and the same order of
 * calls.
 */
#include "platform/engine/Random.h"

namespace engine {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(std::uint64_t seed) {
    // SplitMix advances `seed` by reference, so the four words differ and cannot all be zero, a
    // state Next would never leave.
    for (auto& s : state) s = SplitMix(seed);
}

// xoshiro256**: fast, and the same sequence on every platform for a seed.
std::uint64_t Random::Next() {
    const std::uint64_t result = Rotl(state[1] * 5, 7) * 9;
    const std::uint64_t t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = Rotl(state[3], 45);
    return result;
}

int Random::Range(int low, int high) {
    // An empty range takes no draw and leaves the sequence where it was.
    if (high <= low) return low;
    // Widened first, because high - low can overflow an int.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low);
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t v;
    // `limit` is a multiple of `span`: for span 6 it is UINT64_MAX - 3, and the top four values
    // are redrawn.
    do v = Next();
    while (v >= limit);
    return static_cast<int>(low + static_cast<std::int64_t>(v % span));
}

float Random::Range(float low, float high) {
    // Keeps 53 bits, which a double holds exactly, and divides by the largest such value, so both
    // 0 and 1 can occur.
    const double unit = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740991.0);
    return static_cast<float>(low + (high - low) * unit);
}

}  // namespace engine
