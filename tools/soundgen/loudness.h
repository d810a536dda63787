// Loudness as the ear weighs it: the K-weighting filter and short-term loudness in LUFS over
// 50 ms windows. Used by the sound tool to level every clip and by the tests on the game's mix.
#pragma once

#include <cstddef>
#include <vector>

namespace loud {

// One biquad section, direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double tick(double x);
};

// The two stages of K-weighting at `rate`: a high shelf of about +4 dB above 1.7 kHz (the head)
// and a high-pass near 38 Hz.
Biquad kShelf(int rate);
Biquad kHighPass(int rate);

inline constexpr double kWindowSeconds = 0.05;
inline constexpr double kHopSeconds = 0.001;

// The loudness of each 50 ms window, one every millisecond, of interleaved `channels`; the
// channels' powers add, as for a pair of speakers.
std::vector<double> shortTerm(const std::vector<double>& interleaved, int channels, int rate);
// The same for 16-bit samples (full scale 32768).
std::vector<double> shortTerm16(const std::vector<short>& interleaved, int channels, int rate);

double maxOf(const std::vector<double>& lufs);
// The loudness that `fraction` (0.95) of the windows stay under; silence counts as a window.
double percentile(std::vector<double> lufs, double fraction);

// Share of the energy above `hz` (a fourth-order high-pass), 0 to 1.
double energyAbove(const std::vector<double>& mono, int rate, double hz);

}  // namespace loud
