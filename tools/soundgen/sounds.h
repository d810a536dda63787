// The game's clips: what each one is made of lives in effects.cpp/music.cpp.
#pragma once

#include <string>
#include <vector>

#include "dsp.h"

namespace sg {

inline constexpr int kEffectRate = 44100;
inline constexpr int kMusicRate = 32000;  // mono 32 kHz keeps a 50 s loop near 3 MB

struct Clip {
    std::string path;  // relative to the resources directory
    int rate;
    Samples samples;
};

std::vector<Clip> renderEffects();
std::vector<Clip> renderMusic();

}  // namespace sg
