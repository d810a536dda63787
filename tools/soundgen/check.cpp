// grainfit_soundgen_check RESOURCES_DIR: verifies every clip the game loads
// (format, length, loudness against its target, peak, top end, clean edges,
// seamless music loops), the loudness meter and its table, and the note
// parser the music is written with. Prints "N passed, N failed".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "loudness.h"
#include "loudness_targets.h"
#include "sequencer.h"
#include "wav.h"

namespace {

int g_passed = 0;
int g_failed = 0;

void report(bool ok, const std::string& what, const std::string& detail = "") {
    (ok ? g_passed : g_failed)++;
    if (!ok) std::printf("FAIL %s %s\n", what.c_str(), detail.c_str());
}

struct Expected {
    const char* path;
    int rate;
    double minSeconds;
    double maxSeconds;
    bool loop;
    double maxTop = 0.025;  // share of the energy above 8 kHz
};

// The clears and the diamond ring often, close to the ear: their top end stays soft.
constexpr double kSoftTop = 0.006;

// Praise lengths are strictly increasing, so the ranges do not overlap.
const Expected kFiles[] = {
    {"sounds/click.wav", 44100, 0.03, 0.09, false},
    {"sounds/tap_object.wav", 44100, 0.06, 0.14, false},
    {"sounds/lay_object.wav", 44100, 0.10, 0.20, false},
    {"sounds/clear_1_row.wav", 44100, 0.35, 0.65, false, kSoftTop},
    {"sounds/Nice.wav", 44100, 0.50, 0.68, false},
    {"sounds/Good.wav", 44100, 0.69, 0.82, false},
    {"sounds/Super.wav", 44100, 0.83, 0.97, false},
    {"sounds/Great.wav", 44100, 0.98, 1.15, false},
    {"sounds/Fantastic.wav", 44100, 1.16, 1.40, false},
    {"sounds/You_have_got_it.wav", 44100, 1.41, 1.70, false},
    {"sounds/s_clean.wav", 44100, 0.30, 0.50, false, kSoftTop},
    {"sounds/win.wav", 44100, 1.60, 2.50, false},
    {"sounds/game_over.wav", 44100, 1.20, 1.80, false},
    {"sounds/get_diamond.wav", 44100, 0.30, 0.50, false, kSoftTop},
    {"sounds/claim_reward.wav", 44100, 0.70, 1.10, false},
    {"sounds/brick_stop.wav", 44100, 0.08, 0.16, false},
    {"sounds/s_move.wav", 44100, 0.03, 0.08, false},
    {"sounds/s_fast_down.wav", 44100, 0.15, 0.26, false},
    {"sounds/s_change.wav", 44100, 0.06, 0.12, false},
    {"music/background.wav", 44100, 40.0, 60.0, true},
    {"music/m_game_bg.wav", 44100, 40.0, 60.0, true},
};

constexpr double kFull = 32768.0;
constexpr double kMaxMusicBytes = 6.0 * 1024 * 1024;

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double acc = 0.0;
    for (std::size_t i = from; i < to; ++i) acc += static_cast<double>(s[i]) * s[i];
    return std::sqrt(acc / static_cast<double>(std::max<std::size_t>(1, to - from))) / kFull;
}

// Click detector: fit a linear predictor to the audio either side of the
// seam and see how badly it predicts the samples across it. A step or a
// cut-off note leaves a spike in the prediction error; a smooth join does
// not. Returns the error at the seam over the median error around it.
double seamClickScore(const std::vector<std::int16_t>& s) {
    constexpr std::size_t kWindow = 1024;
    constexpr int kOrder = 16;
    std::vector<double> x;
    for (std::size_t i = s.size() - kWindow; i < s.size(); ++i) x.push_back(s[i]);
    for (std::size_t i = 0; i < kWindow; ++i) x.push_back(s[i]);
    const std::size_t n = x.size();

    double r[kOrder + 1];
    for (int k = 0; k <= kOrder; ++k) {
        r[k] = 0.0;
        for (std::size_t i = 0; i + k < n; ++i) r[k] += x[i] * x[i + k];
    }
    r[0] *= 1.0001;  // a little white noise keeps Levinson well-conditioned
    if (r[0] <= 0.0) return 0.0;
    double a[kOrder + 1] = {1.0};
    double err = r[0];
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
        const double k = -acc / err;
        double next[kOrder + 1];
        for (int j = 0; j <= kOrder; ++j) next[j] = a[j];
        for (int j = 1; j < i; ++j) next[j] = a[j] + k * a[i - j];
        next[i] = k;
        for (int j = 0; j <= kOrder; ++j) a[j] = next[j];
        err *= 1.0 - k * k;
    }

    double atSeam = 0.0;
    std::vector<double> around;
    for (std::size_t t = kOrder; t < n; ++t) {
        double e = 0.0;
        for (int j = 0; j <= kOrder; ++j) e += a[j] * x[t - j];
        e = std::abs(e);
        if (t + 1 >= kWindow && t <= kWindow + 2)
            atSeam = std::max(atSeam, e);
        else if (t + 8 < kWindow || t > kWindow + 8)
            around.push_back(e);
    }
    std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
    const double median = around[around.size() / 2];
    return median > 0.0 ? atSeam / median : atSeam;
}

void checkFile(const std::filesystem::path& root, const Expected& e) {
    const std::string name = e.path;
    const std::filesystem::path file = root / e.path;
    sg::WavData w;
    std::string err;
    if (!sg::readWav(file.string(), w, err)) {
        report(false, name, "unreadable: " + err);
        return;
    }
    const bool formatOk = w.format == 1 && w.bits == 16 && w.channels == 1 && w.rate == e.rate;
    report(formatOk, name + " format",
           "got format " + std::to_string(w.format) + ", " + std::to_string(w.bits) + " bit, " +
               std::to_string(w.channels) + " ch, " + std::to_string(w.rate) + " Hz");
    if (!formatOk || w.samples.size() < 64) return;

    const auto& s = w.samples;
    const std::size_t n = s.size();
    const double seconds = static_cast<double>(n) / w.rate;
    report(seconds >= e.minSeconds && seconds <= e.maxSeconds, name + " length", std::to_string(seconds) + " s");

    int peak = 0;
    double sum = 0.0;
    for (std::int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        sum += v;
    }
    const double peakDb = 20.0 * std::log10(std::max(1, peak) / kFull);
    report(peakDb <= loud::kMaxPeakDb + 0.05, name + " peak", std::to_string(peakDb) + " dBFS");
    const std::string clip = std::filesystem::path(e.path).stem().string();
    const loud::Target* target = loud::targetFor(clip);
    report(target != nullptr, name + " has a loudness target");
    if (target) {
        const std::vector<double> st = loud::shortTerm16(std::vector<short>(s.begin(), s.end()), 1, w.rate);
        const double lufs = e.loop ? loud::percentile(st, 0.95) : loud::maxOf(st);
        report(std::abs(lufs - target->lufs) <= loud::kFileTolerance, name + " loudness",
               std::to_string(lufs) + " LUFS, target " + std::to_string(target->lufs));
    }
    std::vector<double> mono(n);
    for (std::size_t i = 0; i < n; ++i) mono[i] = s[i] / kFull;
    const double top = loud::energyAbove(mono, w.rate, 8000.0);
    report(top <= e.maxTop, name + " soft top end", std::to_string(100 * top) + " % above 8 kHz");
    const double level = rms(s, 0, n);
    report(level > 0.003, name + " not silent", "rms " + std::to_string(level));
    // A short percussive clip legitimately has a lopsided first cycle, so
    // effects get a looser bound than the long music loops.
    const double mean = sum / static_cast<double>(n) / kFull;
    report(std::abs(mean) < (e.loop ? 0.001 : 0.01), name + " no DC offset", "mean " + std::to_string(mean));

    if (!e.loop) {
        report(std::abs(s.front()) / kFull < 0.01 && std::abs(s.back()) / kFull < 0.003, name + " clean edges",
               "first " + std::to_string(s.front()) + ", last " + std::to_string(s.back()));
        return;
    }
    report(static_cast<double>(std::filesystem::file_size(file)) < kMaxMusicBytes, name + " size",
           std::to_string(std::filesystem::file_size(file)) + " bytes");
    // Ordinary continuous points in these loops score up to about 9; an
    // audible step at the join scores 15 and more.
    const double click = seamClickScore(s);
    report(click < 12.0, name + " seamless loop", "click score " + std::to_string(click));
    // The step from the last sample to the first is one the music takes anyway.
    std::vector<int> steps;
    for (std::size_t i = 1; i < n; ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 999 / 1000), steps.end());
    const int usual = steps[steps.size() * 999 / 1000];
    const int seam = std::abs(s.front() - s.back());
    report(seam <= usual, name + " seam step", std::to_string(seam) + " LSB, 99.9 % of steps " + std::to_string(usual));
    // Neither side of the seam may drop out (a gap is heard on every loop).
    const std::size_t tail = static_cast<std::size_t>(0.25 * w.rate);
    const double endLevel = rms(s, n - tail, n);
    const double startLevel = rms(s, 0, tail);
    report(endLevel > 0.01 && startLevel > 0.01 && endLevel / startLevel < 4.0 && startLevel / endLevel < 4.0,
           name + " level across seam", "end " + std::to_string(endLevel) + ", start " + std::to_string(startLevel));
}

// The meter against what the loudness standard publishes, and the table against its own rules.
void checkLoudness() {
    const loud::Biquad shelf = loud::kShelf(48000), hp = loud::kHighPass(48000);
    const double want[] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                           0.73248077421585, -1.99004745483398, 0.99007225036621};
    const double got[] = {shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2, hp.a1, hp.a2};
    for (int i = 0; i < 7; ++i)
        report(std::abs(got[i] - want[i]) < 1e-6, "K-weighting coefficient " + std::to_string(i),
               std::to_string(got[i]) + " for " + std::to_string(want[i]));
    // A full-scale 997 Hz sine in one channel reads -3.01 LUFS at any rate.
    for (int rate : {44100, 48000}) {
        std::vector<double> sine(rate);
        for (int i = 0; i < rate; ++i) sine[i] = std::sin(2.0 * 3.14159265358979323846 * 997.0 * i / rate);
        const double lufs = loud::percentile(loud::shortTerm(sine, 1, rate), 0.5);
        report(std::abs(lufs + 3.01) < 0.05, "sine loudness at " + std::to_string(rate), std::to_string(lufs));
        // The same sine on two channels is twice the power: 3 LU louder.
        std::vector<double> two;
        for (double v : sine) two.insert(two.end(), {v, v});
        const double stereo = loud::percentile(loud::shortTerm(two, 2, rate), 0.5);
        report(std::abs(stereo - lufs - 3.01) < 0.05, "two channels add at " + std::to_string(rate), std::to_string(stereo));
    }
    const char* praise[] = {"Nice", "Good", "Super", "Great", "Fantastic", "You_have_got_it"};
    for (int i = 1; i < 6; ++i)
        report(loud::targetFor(praise[i])->lufs > loud::targetFor(praise[i - 1])->lufs,
               std::string("praise rises: ") + praise[i] + " over " + praise[i - 1]);
    report(loud::targetFor("clear_1_row")->lufs < loud::targetFor("Nice")->lufs, "one row is praised less than two");
    for (const loud::Target& t : loud::kTargets) {
        if (t.family == loud::Family::Music)
            report(t.lufs <= loud::kTickLufs - 3.0, std::string(t.clip) + " sits under the ticks");
        else
            report(t.lufs >= loud::kTickLufs, std::string(t.clip) + " is no quieter than a tick");
        bool listed = false;
        for (const Expected& e : kFiles) listed |= std::filesystem::path(e.path).stem() == t.clip;
        report(listed, std::string(t.clip) + " target names a file");
    }
}

void checkParser() {
    struct NameCase {
        const char* name;
        int midi;
    };
    const NameCase names[] = {{"A4", 69}, {"C4", 60}, {"C#4", 61}, {"Db4", 61}, {"B3", 59},
                              {"Bb2", 46}, {"F#6", 90}, {"C8", 108}, {"C-1", 0}};
    for (const NameCase& c : names) {
        int got = -1;
        try {
            got = sg::noteNameToMidi(c.name);
        } catch (const std::exception&) {
        }
        report(got == c.midi, std::string("note name ") + c.name, "got " + std::to_string(got));
    }

    struct LineCase {
        const char* text;
        std::size_t notes;
        double lastBeat;
        double lastVel;
    };
    const LineCase lines[] = {
        {"C4/1 D4/1 E4/2 |", 3, 2.0, 1.0},
        {"r/1.5 C4+E4+G4/2.5@0.4 | A4/4 |", 4, 4.0, 1.0},
        {"C4/0.25 r/0.25 C4/0.5@0.7", 2, 0.5, 0.7},
    };
    for (const LineCase& c : lines) {
        bool ok = false;
        try {
            const auto ev = sg::parseNotes(c.text);
            ok = ev.size() == c.notes && std::abs(ev.back().beat - c.lastBeat) < 1e-12 &&
                 std::abs(ev.back().vel - c.lastVel) < 1e-12;
        } catch (const std::exception&) {
        }
        report(ok, std::string("parse \"") + c.text + "\"");
    }

    // A miscounted bar or typo must stop the render, not shift the music.
    const char* bad[] = {"C4/1 D4/1 E4/1 |", "C4", "H4/1", "C/1", "C4/0", "C4/x", "C4x/1", "C4/1@0.5x"};
    for (const char* text : bad) {
        bool threw = false;
        try {
            sg::parseNotes(text);
        } catch (const std::exception&) {
            threw = true;
        }
        report(threw, std::string("reject \"") + text + "\"");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    checkParser();
    checkLoudness();
    for (const Expected& e : kFiles) checkFile(argv[1], e);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
