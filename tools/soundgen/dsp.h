// Basic building blocks: noise, oscillators, envelopes, filters, buffer helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sg {

using Samples = std::vector<double>;

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// Own generator (splitmix64): std distributions differ between library
// versions, and every run must render byte-identical files.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();  // [0, 1)
    double bipolar();  // [-1, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint64_t state_;
};

double midiToHz(double midi);
double dbToGain(double db);
double gainToDb(double gain);

// Band-limited step correction; keeps pulse/saw waves from aliasing.
double polyBlep(double t, double dt);
double sawBlep(double phase, double dt);
double pulseBlep(double phase, double dt, double duty);
double triangle(double phase);

// Linear-ish attack, exponential decay towards sustain, exponential release
// after the gate closes. Times in seconds.
struct Envelope {
    double attack = 0.005;
    double decayTau = 0.3;
    double sustain = 0.0;
    double releaseTau = 0.05;

    double level(double t, double gate) const;
    // Point where the release has fallen by about 60 dB.
    double length(double gate) const { return gate + 7.0 * releaseTau; }
};

// Topology-preserving state-variable filter: stays stable while the
// cutoff is swept every sample, which the whooshes rely on.
class Svf {
public:
    struct Out {
        double low;
        double band;
        double high;
    };
    void set(double rate, double cutoffHz, double q);
    Out tick(double x);

private:
    double a1_ = 0.0, a2_ = 0.0, a3_ = 0.0, k_ = 1.0;
    double ic1_ = 0.0, ic2_ = 0.0;
};

class DcBlocker {
public:
    explicit DcBlocker(double rate, double cornerHz = 12.0);
    double tick(double x);

private:
    double r_;
    double x1_ = 0.0, y1_ = 0.0;
};

// Adds src into dst starting at offset; with wrap the overhang goes to the
// start of dst, which is how loops stay seamless.
void mixInto(Samples& dst, std::size_t offset, const Samples& src, double gain, bool wrap);
double peakOf(const Samples& s);
void normalizePeak(Samples& s, double db);
void fadeIn(Samples& s, std::size_t n);
void fadeOut(Samples& s, std::size_t n);

}  // namespace sg
