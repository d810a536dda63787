/*
 * Renders single notes and drum hits into freshly sized mono buffers. The pitched voices either
 * fill in a patch or mode list for the shared FM and modal renderers, or run their own oscillator
 * loop; the drums mix decaying sines and filtered noise in the same way. Oscillator phases are
 * counted in cycles and wrapped to 0..1 after each step, which keeps precision on long notes.
 * Phase advances after the sample is computed, so frequency can change from sample to sample
 * without a jump. Every voice ends by closing its tail, directly or through a shared renderer.
 */
#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace sg {

namespace {
// Rounds up so that a fraction of a sample is not cut off; a negative duration gives an empty
// buffer.
std::size_t samplesFor(int rate, double seconds) {
    return static_cast<std::size_t>(std::ceil(std::max(0.0, seconds) * rate));
}

// Every voice ends exactly at zero, so mixing never leaves a step.
void closeTail(Samples& s, int rate) { fadeOut(s, static_cast<std::size_t>(0.004 * rate)); }
}  // namespace

// The envelope decides the length, so the result outlasts gate by whatever the envelope adds.
// Velocity acts twice: on the output level and, through velToIndex, on the brightness.
Samples fmTone(int rate, double hz, double gate, double vel, const FmPatch& p) {
    Samples out(samplesFor(rate, p.amp.length(gate)));
    const double dt = 1.0 / rate;
    // 4 cents is a factor of 1.0023, so a 440 Hz note beats about once a second against its second
    // carrier.
    const double detune = std::pow(2.0, p.detuneCents / 1200.0);
    // With velToIndex 0.4, a velocity of 0.5 scales the index by 0.6 + 0.2 = 0.8; full velocity
    // leaves it at 1. The strike modulator's index2 is not scaled by this.
    const double indexScale = 1.0 - p.velToIndex + p.velToIndex * vel;
    double pc = 0.0, pc2 = 0.0, pm = 0.0, pm2 = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        const double idx = indexScale * (p.indexFloor + (p.index - p.indexFloor) * std::exp(-t / p.indexTau));
        double mod = idx * std::sin(kTwoPi * pm);
        if (p.mod2Ratio > 0.0) mod += p.index2 * std::exp(-t / p.index2Tau) * std::sin(kTwoPi * pm2);
        double v = std::sin(kTwoPi * pc + mod);
        // Both carriers share one modulation signal, and halving their sum keeps the peak within
        // that of a single sine.
        if (p.detuneCents != 0.0) v = 0.5 * (v + std::sin(kTwoPi * pc2 + mod));
        out[i] = vel * p.amp.level(t, gate) * v;
        pc += hz * dt;
        pc2 += hz * detune * dt;
        pm += hz * p.modRatio * dt;
        pm2 += hz * p.mod2Ratio * dt;
        pc -= std::floor(pc);
        pc2 -= std::floor(pc2);
        pm -= std::floor(pm);
        pm2 -= std::floor(pm2);
    }
    closeTail(out, rate);
    return out;
}

// Adds the modes one after another into the same buffer, then the strike noise on top. Mode gains
// are not normalised, so their sum sets the peak.
Samples modalTone(int rate, double hz, double vel, const std::vector<Mode>& modes, const ModalHit& hit) {
    Samples out(samplesFor(rate, hit.seconds));
    const double dt = 1.0 / rate;
    for (const Mode& m : modes) {
        // Tests the sharpest pitch of a downward glide, which is its start. At 48 kHz the limit is
        // 21600 Hz: for a 2500 Hz note a ratio of 8.93 (22325 Hz) is dropped, while 5.40 (13500
        // Hz) stays.
        if (hz * m.ratio * (1.0 + hit.glide) >= 0.45 * rate) continue;
        double ph = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) * dt;
            const double f = hz * m.ratio * (1.0 + hit.glide * std::exp(-t / hit.glideTau));
            out[i] += m.gain * std::exp(-t / m.tau) * std::sin(kTwoPi * ph);
            ph += f * dt;
            ph -= std::floor(ph);
        }
    }
    if (hit.noise > 0.0) {
        Rng rng(hit.seed);
        Svf bp;
        bp.set(rate, hit.noiseHz, 1.2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) * dt;
            out[i] += hit.noise * std::exp(-t / hit.noiseTau) * bp.tick(rng.bipolar()).band;
        }
    }
    // A 1 ms rise stops the sine onsets from clicking.
    fadeIn(out, static_cast<std::size_t>(0.001 * rate));
    for (double& v : out) v *= vel;
    closeTail(out, rate);
    return out;
}

// Higher bars ring for less time: tau is 0.9 s at 440 Hz and about 0.59 s at 880 Hz, while 110 Hz
// would give 2.07 s and is clamped to 1.2 s.
Samples marimba(int rate, double hz, double vel) {
    // Bar modes of a tuned marimba: fundamental, ~4th and ~10th partial.
    const double tau = std::clamp(0.9 * std::pow(440.0 / hz, 0.6), 0.12, 1.2);
    ModalHit hit;
    // After five time constants the fundamental is down to 0.7 % of its onset level, so little is
    // left for the closing fade to cut.
    hit.seconds = tau * 5.0;
    hit.noise = 0.25;
    hit.noiseTau = 0.0015;
    hit.noiseHz = std::min(hz * 6.0, 0.4 * rate);
    hit.seed = static_cast<std::uint64_t>(hz * 1000.0);
    // The upper gains carry vel here and modalTone multiplies by vel again, so these partials grow
    // with its square: soft notes are duller as well as quieter.
    return modalTone(rate, hz, vel,
                     {{1.0, 1.0, tau}, {3.93, 0.35 * vel, tau * 0.25}, {9.24, 0.12 * vel, tau * 0.08}}, hit);
}

// With hz 2000 and topHz 8000, the partials at 2000 and 5520 Hz stay, those at 10800 and 17860 Hz
// go, and the noise centre drops from 6000 to 4000 Hz. The fundamental passes this filter even
// when it lies above topHz.
Samples glockenspiel(int rate, double hz, double vel, double topHz) {
    ModalHit hit;
    hit.seconds = 1.2;
    hit.noise = 0.1;
    hit.noiseTau = 0.001;
    hit.noiseHz = std::min(hz * 3.0, 0.4 * rate);
    if (topHz > 0.0) hit.noiseHz = std::min(hit.noiseHz, 0.5 * topHz);
    hit.seed = static_cast<std::uint64_t>(hz * 977.0);
    std::vector<Mode> modes;
    for (const Mode& m : {Mode{1.0, 1.0, 0.35}, Mode{2.76, 0.45, 0.12}, Mode{5.40, 0.25, 0.05}, Mode{8.93, 0.12, 0.025}})
        if (topHz <= 0.0 || hz * m.ratio <= topHz || m.ratio == 1.0) modes.push_back(m);
    return modalTone(rate, hz, vel, modes, hit);
}

// A gate under 0.6 s is lengthened to 0.6, so a short written note still rings.
Samples bell(int rate, double hz, double gate, double vel, double brightness) {
    FmPatch p;
    p.modRatio = 3.5;  // inharmonic sidebands give the metallic colour
    // A brightness of 0.5 asks for an index of 1.7. At 48 kHz a 4000 Hz bell is then held to 0.5 *
    // (21600 - 4000) / 14000 = 0.63. The lower bound of 0.3 stays above indexFloor, so the tone
    // still darkens as it rings.
    p.index = 0.6 + 2.2 * brightness;
    // High bells get a smaller index so their sidebands do not fold back
    // from Nyquist as inharmonic whistles.
    p.index = std::max(0.3, std::min(p.index, 0.5 * (0.45 * rate - hz) / (hz * p.modRatio)));
    p.indexTau = 0.25;
    p.indexFloor = 0.15;
    p.velToIndex = 0.4;
    p.amp = {0.002, 0.6, 0.0, 0.25};
    return fmTone(rate, hz, std::max(gate, 0.6), vel, p);
}

// Rounding the strike ratio to a whole number keeps its sidebands harmonic: 440 Hz gives 11, a
// modulator at 4840 Hz. At 110 Hz the ratio would be 45 and is clamped to 14.
Samples electricPiano(int rate, double hz, double gate, double vel) {
    FmPatch p;
    p.modRatio = 1.0;
    p.index = 1.4;
    p.indexTau = 0.45;
    p.indexFloor = 0.25;
    // Tine "ping" at the onset, held near 5 kHz so high notes stay mellow.
    p.mod2Ratio = std::clamp(std::round(5000.0 / hz), 1.0, 14.0);
    p.index2 = 0.5;
    p.index2Tau = 0.012;
    p.detuneCents = 4.0;
    p.velToIndex = 0.7;
    p.amp = {0.003, 1.6, 0.0, 0.18};
    return fmTone(rate, hz, gate, vel, p);
}

// Averages three slightly detuned saws and low-passes the result before the envelope is applied.
Samples warmPad(int rate, double hz, double gate, double vel) {
    const Envelope env{0.9, 2.0, 0.7, 0.7};
    Samples out(samplesFor(rate, env.length(gate)));
    const double dt = 1.0 / rate;
    const double detunes[] = {-7.0, 0.0, 6.0};
    // Staggered start phases keep the three saws from jumping at the same moment when the note
    // begins.
    double ph[] = {0.0, 0.33, 0.71};
    Svf lp;
    // The cutoff follows the fifth harmonic up to 180 Hz and stays at 900 Hz for higher notes.
    lp.set(rate, std::min(900.0, hz * 5.0), 0.6);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        double v = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double f = hz * std::pow(2.0, detunes[k] / 1200.0);
            // The oscillator takes its step per sample as well as its phase, so both must come
            // from the same detuned frequency.
            v += sawBlep(ph[k], f * dt);
            ph[k] += f * dt;
            ph[k] -= std::floor(ph[k]);
        }
        out[i] = vel * env.level(t, gate) * lp.tick(v / 3.0).low;
    }
    closeTail(out, rate);
    return out;
}

// At a velocity of 0.5 the index scale is 0.75, so the index falls from 0.825 towards 0.225 and
// the onset is the brightest part.
Samples softBass(int rate, double hz, double gate, double vel) {
    FmPatch p;
    p.modRatio = 1.0;
    p.index = 1.1;
    p.indexTau = 0.12;
    p.indexFloor = 0.3;
    p.velToIndex = 0.5;
    p.amp = {0.006, 0.9, 0.35, 0.08};
    return fmTone(rate, hz, gate, vel, p);
}

Samples brass(int rate, double hz, double gate, double vel) {
    // Brightness swells in with the attack, as a player's lips do.
    const Envelope env{0.04, 0.4, 0.75, 0.15};
    Samples out(samplesFor(rate, env.length(gate)));
    const double dt = 1.0 / rate;
    double pc = 0.0, pm = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        const double a = env.level(t, gate);
        // Vibrato of 0.4 % at 5.2 Hz grows to full depth over the first 0.3 s. Carrier and
        // modulator both use it, which holds their 1:1 ratio and keeps the spectrum harmonic.
        const double vib = 1.0 + 0.004 * std::sin(kTwoPi * 5.2 * t) * std::min(1.0, t / 0.3);
        const double idx = (1.2 + 1.8 * vel) * a;
        out[i] = vel * a * std::sin(kTwoPi * pc + idx * std::sin(kTwoPi * pm));
        pc += hz * vib * dt;
        pm += hz * vib * dt;
        pc -= std::floor(pc);
        pm -= std::floor(pm);
    }
    closeTail(out, rate);
    return out;
}

Samples chipPulse(int rate, double hz, double gate, double vel, double duty, double vibratoSemis) {
    const Envelope env{0.004, 0.18, 0.6, 0.03};
    Samples out(samplesFor(rate, env.length(gate)));
    const double dt = 1.0 / rate;
    double ph = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        // No vibrato before 0.15 s and full depth from 0.30 s. With vibratoSemis 0.5, the depth at
        // 0.225 s is 0.25 semitone, a pitch swing of about 1.5 % either way.
        const double depth = vibratoSemis * std::clamp((t - 0.15) / 0.15, 0.0, 1.0);
        const double f = hz * std::pow(2.0, depth * std::sin(kTwoPi * 5.5 * t) / 12.0);
        out[i] = vel * env.level(t, gate) * pulseBlep(ph, f * dt, duty);
        ph += f * dt;
        ph -= std::floor(ph);
    }
    closeTail(out, rate);
    return out;
}

Samples chipTriangle(int rate, double hz, double gate, double vel) {
    const Envelope env{0.003, 0.3, 0.8, 0.02};
    Samples out(samplesFor(rate, env.length(gate)));
    const double dt = 1.0 / rate;
    double ph = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        out[i] = vel * env.level(t, gate) * triangle(ph);
        ph += hz * dt;
        ph -= std::floor(ph);
    }
    closeTail(out, rate);
    return out;
}

// Seven time constants bring the level to about 0.1 % before the cut.
Samples kickDrum(int rate, double vel, double startHz, double endHz, double tau) {
    Samples out(samplesFor(rate, tau * 7.0));
    const double dt = 1.0 / rate;
    double ph = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        // The drop has its own 30 ms constant, independent of tau: from 150 to 50 Hz, the pitch is
        // about 87 Hz after 30 ms.
        const double f = endHz + (startHz - endHz) * std::exp(-t / 0.03);
        out[i] = vel * std::exp(-t / tau) * std::sin(kTwoPi * ph);
        ph += f * dt;
        ph -= std::floor(ph);
    }
    fadeIn(out, static_cast<std::size_t>(0.0015 * rate));
    closeTail(out, rate);
    return out;
}

// Two layers with separate decays: the body, falling from 250 towards 190 Hz, fades faster than
// the noise, which makes up the tail.
Samples snareDrum(int rate, double vel, std::uint64_t seed) {
    Samples out(samplesFor(rate, 0.22));
    const double dt = 1.0 / rate;
    Rng rng(seed);
    Svf f;
    f.set(rate, 3800.0, 0.8);
    double ph = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        const double noise = f.tick(rng.bipolar()).band * std::exp(-t / 0.055);
        const double body = std::sin(kTwoPi * ph) * std::exp(-t / 0.03);
        out[i] = vel * (0.9 * noise + 0.5 * body);
        ph += (190.0 + 60.0 * std::exp(-t / 0.01)) * dt;
        ph -= std::floor(ph);
    }
    fadeIn(out, static_cast<std::size_t>(0.0008 * rate));
    closeTail(out, rate);
    return out;
}

// tau sets both decay and length, so it separates a tight hat from an open one: 0.03 gives 0.21 s.
Samples hiHat(int rate, double vel, double tau, std::uint64_t seed) {
    Samples out(samplesFor(rate, tau * 7.0));
    const double dt = 1.0 / rate;
    Rng rng(seed);
    Svf f;
    // The cap keeps the cutoff below Nyquist at low rates; at 16 kHz it becomes 6400 Hz.
    f.set(rate, std::min(8000.0, 0.4 * rate), 0.9);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        out[i] = vel * std::exp(-t / tau) * f.tick(rng.bipolar()).high;
    }
    fadeIn(out, static_cast<std::size_t>(0.0005 * rate));
    closeTail(out, rate);
    return out;
}

Samples shaker(int rate, double vel, std::uint64_t seed) {
    // Soft rise and fall: grains in a shaker do not all hit at once.
    Samples out(samplesFor(rate, 0.09));
    const double dt = 1.0 / rate;
    Rng rng(seed);
    Svf f;
    f.set(rate, 6500.0, 1.4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        // Both branches equal 1 at 12 ms, so the envelope has no step there. It starts from zero,
        // which is why no fade-in follows.
        const double env = (t < 0.012 ? t / 0.012 : std::exp(-(t - 0.012) / 0.02));
        out[i] = vel * env * f.tick(rng.bipolar()).band;
    }
    closeTail(out, rate);
    return out;
}

// Fixed pitch: the modes lie at 480, 1253 and 2064 Hz and die within a few hundredths of a second,
// under a noise burst that is shorter still.
Samples rimClick(int rate, double vel, std::uint64_t seed) {
    ModalHit hit;
    hit.seconds = 0.12;
    hit.noise = 0.6;
    hit.noiseTau = 0.004;
    hit.noiseHz = 2500.0;
    hit.seed = seed;
    return modalTone(rate, 480.0, vel, {{1.0, 0.6, 0.02}, {2.61, 0.35, 0.012}, {4.3, 0.2, 0.006}}, hit);
}

// Both frequencies must be above zero, since the sweep multiplies by a power of their ratio: from
// 500 to 2000 Hz, the halfway point is 1000 Hz.
Samples sweptNoise(int rate, double seconds, double fromHz, double toHz, double q, double attack,
                   std::uint64_t seed) {
    Samples out(samplesFor(rate, seconds));
    const double dt = 1.0 / rate;
    Rng rng(seed);
    Svf f, f2;  // two stages: a narrower band makes the sweep audible
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        const double x = t / seconds;
        const double centre = fromHz * std::pow(toHz / fromHz, x);
        f.set(rate, centre, q);
        f2.set(rate, centre, q);
        // Rises along a quarter sine to 1, then falls to 0 at the end. With seconds 1 and attack
        // 0.2, the level at 0.6 s is 0.5 to the power 1.6, about 0.33. The max keeps rounding from
        // handing pow a negative base, which would give NaN.
        const double env = t < attack ? std::sin(0.5 * kPi * t / attack)
                                      : std::pow(std::max(0.0, 1.0 - (t - attack) / (seconds - attack)), 1.6);
        out[i] = env * f2.tick(f.tick(rng.bipolar()).band).band;
    }
    closeTail(out, rate);
    return out;
}

}  // namespace sg
