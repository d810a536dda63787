// How loud each clip of the game is, in one table: the sound tool levels every clip to its row and
// its check, like the tests on the game's mix, holds the files to it. Loudness is the loudest
// 50 ms window, K-weighted (loudness.h); for the music loops, the level 95 % of windows stay
// under. The families climb with what the player did: ticks for every touch, placements, clears,
// the praise words rising with the size of the clear, rewards, jingles; the music sits under the
// ticks so that a tick is never lost in it.
#pragma once

#include <string_view>

namespace loud {

enum class Family { Tick, Placement, Clear, Praise, Reward, Jingle, Music };

struct Target {
    const char* clip;  // file name without extension, in sounds/ or music/
    Family family;
    double lufs;
};

inline constexpr double kTickLufs = -16.5;
inline constexpr double kMusicUnderTicks = 4.0;  // LU between the ticks and the music's 95 %
inline constexpr double kFileTolerance = 0.3;    // LU a rendered file may miss its target by
inline constexpr double kMaxPeakDb = -1.0;       // no clip peaks above this

inline constexpr Target kTargets[] = {
    {"click", Family::Tick, kTickLufs},
    {"tap_object", Family::Tick, kTickLufs},
    {"s_move", Family::Tick, kTickLufs},
    {"s_change", Family::Tick, kTickLufs},
    {"lay_object", Family::Placement, -15.5},
    {"brick_stop", Family::Placement, -15.5},
    {"s_fast_down", Family::Placement, -15.5},
    {"clear_1_row", Family::Clear, -13.5},
    {"s_clean", Family::Clear, -13.5},
    // In the order of the clears they praise: one line, then two, three, four, five and more.
    {"Nice", Family::Praise, -13.0},
    {"Good", Family::Praise, -12.5},
    {"Super", Family::Praise, -12.0},
    {"Great", Family::Praise, -11.5},
    {"Fantastic", Family::Praise, -11.0},
    {"You_have_got_it", Family::Praise, -10.5},
    {"get_diamond", Family::Reward, -12.5},
    {"claim_reward", Family::Reward, -12.5},
    {"win", Family::Jingle, -12.0},
    {"game_over", Family::Jingle, -12.0},
    {"background", Family::Music, kTickLufs - kMusicUnderTicks},
    {"m_game_bg", Family::Music, kTickLufs - kMusicUnderTicks},
};

// The row of `clip`, or null.
inline const Target* targetFor(std::string_view clip) {
    for (const Target& t : kTargets)
        if (clip == t.clip) return &t;
    return nullptr;
}

}  // namespace loud
