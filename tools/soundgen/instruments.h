// Voices. Each renders one note from its onset to the end of its tail.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp.h"

namespace sg {

// Two-operator FM with an optional fast second modulator for the strike.
struct FmPatch {
    double modRatio = 1.0;
    double index = 1.0;       // modulation index at the onset
    double indexTau = 0.3;    // brightness fades with this time constant
    double indexFloor = 0.0;  // brightness left while the note is held
    double mod2Ratio = 0.0;   // 0 = no strike modulator
    double index2 = 0.0;
    double index2Tau = 0.01;
    double detuneCents = 0.0;  // second carrier, 0 = off; gives slow beating
    double velToIndex = 0.5;   // how much harder notes brighten
    Envelope amp;
};
Samples fmTone(int rate, double hz, double gate, double vel, const FmPatch& p);

// Sum of decaying sine modes; ratios above Nyquist are skipped.
struct Mode {
    double ratio;
    double gain;
    double tau;
};
struct ModalHit {
    double seconds = 0.2;
    double glide = 0.0;      // start this fraction sharp and settle
    double glideTau = 0.01;
    double noise = 0.0;      // strike noise level
    double noiseTau = 0.002;
    double noiseHz = 3000.0;  // strike noise band centre
    std::uint64_t seed = 1;
};
Samples modalTone(int rate, double hz, double vel, const std::vector<Mode>& modes, const ModalHit& hit);

Samples marimba(int rate, double hz, double vel);
// Partials above topHz (when above 0) are left out, for a softer top end.
Samples glockenspiel(int rate, double hz, double vel, double topHz = 0.0);
Samples bell(int rate, double hz, double gate, double vel, double brightness);
Samples electricPiano(int rate, double hz, double gate, double vel);
Samples warmPad(int rate, double hz, double gate, double vel);
Samples softBass(int rate, double hz, double gate, double vel);
Samples brass(int rate, double hz, double gate, double vel);

// Chip voices: band-limited pulse with delayed vibrato, and triangle.
Samples chipPulse(int rate, double hz, double gate, double vel, double duty, double vibratoSemis);
Samples chipTriangle(int rate, double hz, double gate, double vel);

// Percussion.
Samples kickDrum(int rate, double vel, double startHz, double endHz, double tau);
Samples snareDrum(int rate, double vel, std::uint64_t seed);
Samples hiHat(int rate, double vel, double tau, std::uint64_t seed);
Samples shaker(int rate, double vel, std::uint64_t seed);
Samples rimClick(int rate, double vel, std::uint64_t seed);

// Noise through a band-pass whose centre moves exponentially from fromHz
// to toHz; envelope rises for attack seconds then decays to the end.
Samples sweptNoise(int rate, double seconds, double fromHz, double toHz, double q, double attack,
                   std::uint64_t seed);

}  // namespace sg
