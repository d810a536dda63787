// The way of play; its enumerator names are part of stored keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VantroGame {

enum class MODE_PLAY : std::int32_t { grainfit = 0, hard = 1, level = 2, classic = 3 };

// The last return serves a value outside the enumerators, such as one cast from the integer 7,
// which reads as "grainfit".
constexpr std::string_view ModeName(MODE_PLAY mode) {
    switch (mode) {
        case MODE_PLAY::grainfit: return "grainfit";
        case MODE_PLAY::hard: return "hard";
        case MODE_PLAY::level: return "level";
        case MODE_PLAY::classic: return "classic";
    }
    return "grainfit";
}

// Searches through ModeName, so both directions share one spelling. The match is exact: "Level"
// gives nullopt.
inline std::optional<MODE_PLAY> ModeFromName(std::string_view name) {
    for (MODE_PLAY m : {MODE_PLAY::grainfit, MODE_PLAY::hard, MODE_PLAY::level, MODE_PLAY::classic})
        if (ModeName(m) == name) return m;
    return std::nullopt;
}

}  // namespace VantroGame
