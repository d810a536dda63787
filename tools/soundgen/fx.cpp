/*
 * Runs delay-line effects one sample per call, with the state kept in the objects, so an instance
 * serves one continuous signal. Reverb feeds its combs the same input, sums them and passes the
 * sum through the allpasses in turn. A slot is read before it is overwritten, so buffer length
 * equals delay.
 */
#include "fx.h"

#include <cmath>

#include "dsp.h"

namespace sg {

namespace {
// Classic mutually prime tunings, given at 44.1 kHz and scaled to the rate.
constexpr int kCombLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassLengths[] = {556, 441, 341, 225};

// At 48 kHz a length of 1116 becomes 1214.7 and rounds to 1215 samples.
std::size_t scaled(int len, int rate) {
    return static_cast<std::size_t>(std::lround(len * static_cast<double>(rate) / 44100.0));
}
}  // namespace

// A roomSize of 0 to 1 gives a feedback of 0.70 to 0.98, below 1 so that the comb loops die away.
Reverb::Reverb(int rate, double roomSize, double damping)
    : feedback_(0.70 + 0.28 * roomSize), damp_(damping) {
    for (int len : kCombLengths) {
        Comb c;
        c.buf.assign(scaled(len, rate), 0.0);
        combs_.push_back(c);
    }
    for (int len : kAllpassLengths) {
        Allpass a;
        a.buf.assign(scaled(len, rate), 0.0);
        allpasses_.push_back(a);
    }
}

double Reverb::tick(double x) {
    const double in = x * 0.06;
    double out = 0.0;
    for (Comb& c : combs_) {
        double y = c.buf[c.pos];
        c.store = y * (1.0 - damp_) + c.store * damp_;
        c.buf[c.pos] = in + c.store * feedback_;
        if (++c.pos == c.buf.size()) c.pos = 0;
        out += y;
    }
    for (Allpass& a : allpasses_) {
        double b = a.buf[a.pos];
        // Stores the stage's input, so it must run before out is replaced.
        a.buf[a.pos] = out + b * 0.5;
        out = b - out;
        if (++a.pos == a.buf.size()) a.pos = 0;
    }
    return out;
}

Echo::Echo(int rate, double seconds, double feedback, double toneHz)
    : buf_(static_cast<std::size_t>(std::lround(seconds * rate)), 0.0),
      feedback_(feedback),
      lpCoef_(1.0 - std::exp(-kTwoPi * toneHz / rate)) {}

double Echo::tick(double x) {
    double y = buf_[pos_];
    // Filtering sits inside the loop, so the first repeat leaves undulled and later ones lose more
    // treble each time round.
    lpState_ += lpCoef_ * (y - lpState_);
    buf_[pos_] = x + lpState_ * feedback_;
    if (++pos_ == buf_.size()) pos_ = 0;
    return y;
}

}  // namespace sg
