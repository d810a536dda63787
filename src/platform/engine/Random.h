// The one seedable random generator; every random draw of the game comes from here.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { Seed(seed); }
    void Seed(std::uint64_t seed);
    // Uniform integer in [low, high); returns low when high <= low.
    int Range(int low, int high);
    // Uniform float in [low, high].
    float Range(float low, float high);

private:
    std::uint64_t Next();
    std::uint64_t state[4] = {};
};

}  // namespace engine
