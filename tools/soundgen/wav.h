// 16-bit PCM WAV writing and reading (reading is for the checker).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp.h"

namespace sg {

struct WavData {
    int format = 0;  // 1 = integer PCM
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

// TPDF dither keeps quiet reverb tails from turning into grainy steps.
std::vector<std::int16_t> toPcm16(const Samples& s, std::uint64_t ditherSeed);

bool writeWav16(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& interleaved);

// Walks the RIFF chunks rather than assuming a 44-byte header.
bool readWav(const std::string& path, WavData& out, std::string& error);

}  // namespace sg
