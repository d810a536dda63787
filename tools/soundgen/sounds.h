// The game's clips: what each one is made of lives in effects.cpp/music.cpp.
#pragma once

#include <string>
#include <vector>

#include "dsp.h"

namespace sg {

inline constexpr int kEffectRate = 44100;
// The device's rate: played as they are, the loops keep their length and seam; mono keeps a
// 53 s loop under 5 MB.
inline constexpr int kMusicRate = 44100;

struct Clip {
    std::string path;  // relative to the resources directory
    int rate;
    Samples samples;
};

std::vector<Clip> renderEffects();
std::vector<Clip> renderMusic();

}  // namespace sg
