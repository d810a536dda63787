/*
 * Does the sample arithmetic behind the rendered clips: seeded noise, pitch and level conversion,
 * waveforms, envelopes, filters and buffer mixing. Rng, Svf and DcBlocker carry state from call to
 * call, so each object serves one stream, fed in sample order; the rest depends only on its
 * arguments. Oscillator phases run from 0 to 1 per cycle, and dt is the phase step per sample.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>

namespace sg {

std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits and divides by 2^53, so the largest result is still just below 1.
double Rng::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::bipolar() { return 2.0 * uniform() - 1.0; }

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

double gainToDb(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }

// Runs from 0 to 1 in the last step before the wrap and from -1 to 0 in the first step after it.
// At phase 0 the raw saw is -1 and subtracting -1 gives 0, the middle of the jump.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double sawBlep(double phase, double dt) { return 2.0 * phase - 1.0 - polyBlep(phase, dt); }

double pulseBlep(double phase, double dt, double duty) {
    double v = phase < duty ? 1.0 : -1.0;
    v += polyBlep(phase, dt);
    // Moves the falling edge to phase 0: with duty 0.25, phase 0.25 becomes 1.0 and wraps to 0.
    double shifted = phase + 1.0 - duty;
    shifted -= std::floor(shifted);
    v -= polyBlep(shifted, dt);
    // Remove the duty-cycle offset so narrow pulses carry no DC.
    return v - (2.0 * duty - 1.0);
}

double triangle(double phase) { return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; }

double Envelope::level(double t, double gate) const {
    if (t < 0.0) return 0.0;
    double a = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
    a = std::sin(0.5 * kPi * a);  // rounded shoulder, no corner at the peak
    double held = std::max(0.0, t - attack);
    double d = decayTau > 0.0 ? sustain + (1.0 - sustain) * std::exp(-held / decayTau) : 1.0;
    double r = 1.0;
    // Scales the level reached so far, so with a releaseTau above 0 a gate that closes during the
    // attack causes no jump.
    if (t > gate) r = releaseTau > 0.0 ? std::exp(-(t - gate) / releaseTau) : 0.0;
    return a * d * r;
}

void Svf::set(double rate, double cutoffHz, double q) {
    // The tangent below grows without bound towards half the rate, so the cutoff stops short of
    // it.
    cutoffHz = std::clamp(cutoffHz, 10.0, rate * 0.49);
    double g = std::tan(kPi * cutoffHz / rate);
    k_ = 1.0 / std::max(q, 0.05);
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

Svf::Out Svf::tick(double x) {
    double v3 = x - ic2_;
    double v1 = a1_ * ic1_ + a2_ * v3;
    double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, v1, x - k_ * v1 - v2};
}

DcBlocker::DcBlocker(double rate, double cornerHz) : r_(1.0 - kTwoPi * cornerHz / rate) {}

double DcBlocker::tick(double x) {
    double y = x - x1_ + r_ * y1_;
    x1_ = x;
    y1_ = y;
    return y;
}

void mixInto(Samples& dst, std::size_t offset, const Samples& src, double gain, bool wrap) {
    const std::size_t n = dst.size();
    if (n == 0) return;
    for (std::size_t i = 0; i < src.size(); ++i) {
        std::size_t j = offset + i;
        if (j >= n) {
            if (!wrap) break;
            // A modulo, not one subtraction, because src may be several times as long as dst.
            j %= n;
        }
        dst[j] += gain * src[i];
    }
}

double peakOf(const Samples& s) {
    double p = 0.0;
    for (double v : s) p = std::max(p, std::abs(v));
    return p;
}

void normalizePeak(Samples& s, double db) {
    double p = peakOf(s);
    if (p <= 0.0) return;
    double g = dbToGain(db) / p;
    for (double& v : s) v *= g;
}

void fadeIn(Samples& s, std::size_t n) {
    n = std::min(n, s.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Starts at exactly 0, so the first sample is silenced; fadeOut uses i + 1 to silence the
        // last one likewise.
        double x = static_cast<double>(i) / static_cast<double>(n);
        s[i] *= 0.5 - 0.5 * std::cos(kPi * x);
    }
}

void fadeOut(Samples& s, std::size_t n) {
    n = std::min(n, s.size());
    const std::size_t start = s.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        double x = static_cast<double>(i + 1) / static_cast<double>(n);
        s[start + i] *= 0.5 + 0.5 * std::cos(kPi * x);
    }
}

}  // namespace sg
