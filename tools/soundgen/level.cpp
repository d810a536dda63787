/*
 * Measures a mono clip, applies one gain to reach its table target, then checks the resulting
 * peak.
 */
#include "level.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "loudness.h"
#include "loudness_targets.h"

namespace sg {

namespace {
const loud::Target& rowOf(const std::string& clip) {
    const loud::Target* t = loud::targetFor(clip);
    if (!t) throw std::runtime_error("no loudness target for " + clip);
    return *t;
}
}  // namespace

double measuredLoudness(const std::string& clip, const Samples& s, int rate) {
    const std::vector<double> st = loud::shortTerm(s, 1, rate);
    // Music uses a high percentile so that a few loud moments do not set the level of the whole
    // loop.
    return rowOf(clip).family == loud::Family::Music ? loud::percentile(st, 0.95) : loud::maxOf(st);
}

void levelToTarget(const std::string& clip, Samples& s, int rate) {
    // A target of -20 with a measured -26 gives +6 dB, about double the amplitude. A missing row
    // throws here, before s changes; the peak check below throws after s has been scaled.
    const double gain = dbToGain(rowOf(clip).lufs - measuredLoudness(clip, s, rate));
    for (double& v : s) v *= gain;
    const double peak = gainToDb(peakOf(s));
    if (peak > loud::kMaxPeakDb) {
        char why[160];
        std::snprintf(why, sizeof why, "%s would peak at %.1f dBFS at its loudness target", clip.c_str(), peak);
        throw std::runtime_error(why);
    }
}

}  // namespace sg
