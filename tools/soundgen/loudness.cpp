/*
 * Turns samples into loudness figures by filtering, squaring and averaging. Each channel runs
 * through its own shelf and high-pass, the squared outputs add up per frame, and sliding windows
 * over that power become a list of LUFS values. The maximum and percentile helpers then reduce
 * such a list to one number. Filter memory lives in the biquad itself, so a filter must be built
 * anew for each independent signal.
 */
#include "loudness.h"

#include <algorithm>
#include <cmath>

namespace loud {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kSilence = -120.0;

double toLufs(double meanSquare) {
    return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : kSilence;
}
}  // namespace

double Biquad::tick(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value must be shifted first, or x1 would overwrite it with the new sample.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// Both stages come from their analogue prototypes through the bilinear transform, so they hold at
// any rate (at 48 kHz they give the coefficients of the broadcast loudness standard).
Biquad kShelf(int rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // The tangent pre-warps the corner so that it lands on f0 after the transform; f0 must lie
    // below half the rate.
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    // These coefficients pass low frequencies at a gain of 1 and reach vh, about 1.58, at the top.
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2.0 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}

Biquad kHighPass(int rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    // The numerator is not divided by a0, so the gain at the top is a0 itself, about 1.005 at 48
    // kHz. Its terms sum to zero, which blocks DC.
    f.b0 = 1.0;
    f.b1 = -2.0;
    f.b2 = 1.0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}

std::vector<double> shortTerm(const std::vector<double>& interleaved, int channels, int rate) {
    std::vector<double> lufs;
    if (channels < 1 || rate < 1) return lufs;
    const std::size_t c = static_cast<std::size_t>(channels);
    // Integer division drops an incomplete last frame.
    const std::size_t frames = interleaved.size() / c;
    // Per frame, the K-weighted power summed over the channels.
    std::vector<double> power(frames, 0.0);
    for (std::size_t ch = 0; ch < c; ++ch) {
        Biquad shelf = kShelf(rate), hp = kHighPass(rate);
        for (std::size_t i = 0; i < frames; ++i) {
            const double y = hp.tick(shelf.tick(interleaved[i * c + ch]));
            power[i] += y * y;
        }
    }
    const std::size_t window = static_cast<std::size_t>(std::lround(kWindowSeconds * rate));
    // Below 500 Hz the hop would round to 0 and the window loop would never advance.
    const std::size_t hop = std::max<std::size_t>(1, std::lround(kHopSeconds * rate));
    if (frames < window) {
        double sum = 0;
        for (double p : power) sum += p;
        // Dividing by the full window treats a short clip as padded with silence: one of half the
        // length reads 3 dB lower than its own average.
        lufs.push_back(toLufs(sum / static_cast<double>(window)));
        return lufs;
    }
    // Summed afresh for every window: a running sum would drift over a long loop.
    std::vector<double> prefix(frames + 1, 0.0);
    for (std::size_t i = 0; i < frames; ++i) prefix[i + 1] = prefix[i] + power[i];
    // One second at 48 kHz has windows of 2400 frames every 48, which gives 951 values. Each is
    // the difference of two prefix sums, so its cost does not depend on the window length.
    for (std::size_t start = 0; start + window <= frames; start += hop)
        lufs.push_back(toLufs((prefix[start + window] - prefix[start]) / static_cast<double>(window)));
    return lufs;
}

std::vector<double> shortTerm16(const std::vector<short>& interleaved, int channels, int rate) {
    std::vector<double> x(interleaved.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = interleaved[i] / 32768.0;
    return shortTerm(x, channels, rate);
}

double maxOf(const std::vector<double>& lufs) {
    return lufs.empty() ? kSilence : *std::max_element(lufs.begin(), lufs.end());
}

// Takes the list by value because nth_element reorders it. With 951 windows and 0.95, k is 903;
// the min keeps a fraction of 1 on the last element.
double percentile(std::vector<double> lufs, double fraction) {
    if (lufs.empty()) return kSilence;
    const std::size_t k = std::min(lufs.size() - 1,
                                   static_cast<std::size_t>(fraction * static_cast<double>(lufs.size())));
    std::nth_element(lufs.begin(), lufs.begin() + static_cast<std::ptrdiff_t>(k), lufs.end());
    return lufs[k];
}

double energyAbove(const std::vector<double>& mono, int rate, double hz) {
    // Two second-order Butterworth high-passes (bilinear, pre-warped).
    const double k = std::tan(kPi * hz / rate), q = std::sqrt(0.5);
    const double a0 = 1.0 + k / q + k * k;
    Biquad hp;
    hp.b0 = 1.0 / a0;
    hp.b1 = -2.0 / a0;
    hp.b2 = 1.0 / a0;
    hp.a1 = 2.0 * (k * k - 1.0) / a0;
    hp.a2 = (1.0 - k / q + k * k) / a0;
    // Copied before any sample runs, so both sections start with empty memory.
    Biquad second = hp;
    double all = 0, high = 0;
    for (double x : mono) {
        const double y = second.tick(hp.tick(x));
        all += x * x;
        high += y * y;
    }
    // Silence returns 0 instead of dividing zero by zero.
    return all > 0 ? high / all : 0.0;
}

}  // namespace loud
