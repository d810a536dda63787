// Sound effects: UI, pieces, praise jingles, rewards, falling-brick game.
#include <cmath>
#include <string>

#include "fx.h"
#include "instruments.h"
#include "level.h"
#include "sequencer.h"
#include "sounds.h"

namespace sg {

namespace {

constexpr int R = kEffectRate;

// Lets the effects name their pitches: "A4" is MIDI note 69, which gives 440 Hz.
double hz(const char* name) { return midiToHz(noteNameToMidi(name)); }

// A clip buffer of fixed length that sounds are mixed into at times given in seconds. Whatever
// rings past the end is cut off, so the length given here is the length of the finished clip, and
// check.cpp tests it against a range.
class Canvas {
public:
    explicit Canvas(double seconds) : s_(static_cast<std::size_t>(std::lround(seconds * R)), 0.0) {}
    // The start must not be negative: as an unsigned offset it would lie far past the end and the
    // whole sound would be dropped.
    void add(double at, const Samples& x, double gain) {
        mixInto(s_, static_cast<std::size_t>(std::lround(at * R)), x, gain, false);
    }
    Samples& samples() { return s_; }

private:
    Samples s_;
};

// Each call starts with a filter at rest, so it can be run on a finished mix, and running it twice
// adds a second roll-off. The q of 0.707 keeps the response flat up to the cutoff, without a
// resonant bump.
void lowpass(Samples& s, double cutoff) {
    Svf f;
    f.set(R, cutoff, 0.707);
    for (double& v : s) v = f.tick(v).low;
}

// The dry signal stays at full level and only the reverb is scaled by send. The buffer does not
// grow, so the tail has to fit into the time left after the last note.
void addReverb(Samples& s, double room, double damp, double send) {
    Reverb rev(R, room, damp);
    for (double& v : s) v += send * rev.tick(v);
}

// Last step of each effect, working on its own copy of the samples. The name must end in a
// four-character extension such as ".wav": "click.wav" is levelled under the key "click", the same
// stem check.cpp looks its target up by.
Clip finish(const std::string& name, Samples s, double fadeOutSeconds) {
    // Runs before the fades because the filter changes the edges; the other way round, the last
    // sample would no longer be zero.
    DcBlocker dc(R, 15.0);
    for (double& v : s) v = dc.tick(v);
    // 24 samples are about half a millisecond at 44100 Hz: enough to start from zero without
    // blunting the attack.
    fadeIn(s, 24);
    fadeOut(s, static_cast<std::size_t>(fadeOutSeconds * R));
    levelToTarget(name.substr(0, name.size() - 4), s, R);
    return {"sounds/" + name, R, std::move(s)};
}

// Bright glass/crystal partials (free-plate-like, not harmonic); with topHz above 0 the
// partials above it are left out.
Samples glass(double f, double vel, std::uint64_t seed, double topHz = 0.0) {
    ModalHit hit;
    hit.seconds = 0.6;
    hit.noise = 0.08;
    hit.noiseTau = 0.0008;
    // Stays below half the sample rate even for the highest notes; a topHz lowers it further, 9000
    // Hz to at most 4500.
    hit.noiseHz = std::min(f * 2.0, 0.4 * R);
    if (topHz > 0.0) hit.noiseHz = std::min(hit.noiseHz, 0.5 * topHz);
    hit.seed = seed;
    std::vector<Mode> modes;
    // For A7 (3520 Hz) and a top of 9000 Hz the second partial at 8166 Hz stays and the third at
    // 14960 Hz goes. The fundamental is kept whatever topHz says, so the list cannot end up empty.
    for (const Mode& m : {Mode{1.0, 1.0, 0.16}, Mode{2.32, 0.45, 0.07}, Mode{4.25, 0.25, 0.035}, Mode{6.63, 0.12, 0.018}})
        if (topHz <= 0.0 || f * m.ratio <= topHz || m.ratio == 1.0) modes.push_back(m);
    return modalTone(R, f, vel, modes, hit);
}

// The clears and the diamond ring often and close to the ear: their bells keep under this.
constexpr double kSoftTop = 9000.0;

// Marimba with a quieter bell on the same pitch: the praise timbre.
void mallet(Canvas& c, double at, const char* note, double vel, double bellMix, double brightness) {
    // The marimba goes in at full gain and bellMix scales only the bell; both start together so
    // that they are heard as one note. A bellMix of 0 skips the bell altogether.
    c.add(at, marimba(R, hz(note), vel), 1.0);
    if (bellMix > 0.0) c.add(at, bell(R, hz(note), 0.3, vel, brightness), bellMix);
}

// A noisy tick at 1900 Hz over a quieter body at 520 Hz, both starting at once so that they fuse
// into a single click.
Clip click() {
    Canvas c(0.06);
    ModalHit tick;
    tick.seconds = 0.05;
    tick.noise = 0.5;
    tick.noiseTau = 0.0012;
    tick.noiseHz = 5000.0;
    tick.seed = 11;
    c.add(0.0, modalTone(R, 1900.0, 1.0, {{1.0, 1.0, 0.006}, {2.3, 0.4, 0.003}}, tick), 0.8);
    ModalHit body;
    body.seconds = 0.05;
    c.add(0.0, modalTone(R, 520.0, 1.0, {{1.0, 1.0, 0.008}}, body), 0.4);
    lowpass(c.samples(), 7000.0);
    return finish("click.wav", c.samples(), 0.01);
}

Clip tapObject() {
    Canvas c(0.10);
    ModalHit wood;
    wood.seconds = 0.1;
    // A positive glide starts above the pitch and drops onto it, the reverse of the pop further
    // down.
    wood.glide = 0.08;
    wood.glideTau = 0.004;
    wood.noise = 0.4;
    wood.noiseTau = 0.0015;
    wood.noiseHz = 4000.0;
    wood.seed = 21;
    c.add(0.0,
          modalTone(R, 1150.0, 1.0, {{1.0, 1.0, 0.022}, {2.57, 0.5, 0.010}, {4.1, 0.3, 0.006}, {6.3, 0.15, 0.003}},
                    wood),
          0.7);
    // Pitch rising from below reads as a "pop" as the piece lifts off.
    ModalHit pop;
    pop.seconds = 0.08;
    pop.glide = -0.3;
    pop.glideTau = 0.008;
    c.add(0.0, modalTone(R, 420.0, 1.0, {{1.0, 1.0, 0.016}}, pop), 0.5);
    return finish("tap_object.wav", c.samples(), 0.02);
}

// A low thud at 190 Hz whose pitch drops as it lands, with a short knock at 720 Hz on top to mark
// the moment of contact. The two noise bursts have different seeds, so they do not repeat each
// other.
Clip layObject() {
    Canvas c(0.15);
    ModalHit body;
    body.seconds = 0.15;
    body.glide = 0.15;
    body.glideTau = 0.012;
    body.noise = 0.5;
    body.noiseTau = 0.004;
    body.noiseHz = 900.0;
    body.seed = 31;
    c.add(0.0,
          modalTone(R, 190.0, 1.0, {{1.0, 1.0, 0.045}, {2.3, 0.45, 0.02}, {3.9, 0.25, 0.01}, {5.6, 0.12, 0.006}},
                    body),
          1.0);
    ModalHit knock;
    knock.seconds = 0.06;
    knock.noise = 0.3;
    knock.noiseTau = 0.002;
    knock.noiseHz = 2500.0;
    knock.seed = 32;
    c.add(0.0, modalTone(R, 720.0, 1.0, {{1.0, 0.35, 0.012}, {2.7, 0.15, 0.006}}, knock), 0.6);
    lowpass(c.samples(), 3200.0);  // felt-soft rather than clacky
    return finish("lay_object.wav", c.samples(), 0.03);
}

Clip clearOneRow() {
    Canvas c(0.5);
    c.add(0.0, sweptNoise(R, 0.42, 1500.0, 6500.0, 3.0, 0.12, 41), 0.7);
    const char* run[] = {"F6", "A6", "C7", "E7", "F7", "A7"};
    // Six bells 30 ms apart, with velocity rising from 0.55 to 0.90. The last starts at 0.15 s,
    // which leaves 0.35 s of the canvas for ringing and reverb.
    for (int i = 0; i < 6; ++i) c.add(0.03 * i, glockenspiel(R, hz(run[i]), 0.55 + 0.07 * i, kSoftTop), 0.5);
    c.add(0.0, bell(R, hz("F5"), 0.2, 0.5, 0.3), 0.25);
    c.add(0.0, bell(R, hz("C6"), 0.2, 0.5, 0.3), 0.2);
    addReverb(c.samples(), 0.6, 0.3, 0.35);
    // Limiting the bells alone is not enough: the noise sweep and the two low bells carry high
    // content of their own, and check.cpp allows this clip only 0.6 % of its energy above 8 kHz.
    lowpass(c.samples(), kSoftTop);
    return finish("clear_1_row.wav", c.samples(), 0.08);
}

// Praise jingles climb in register, number of notes, brightness and length;
// their rhythms follow the syllables of the words they stand for.
Clip nice() {
    // check.cpp accepts 0.50 to 0.68 s here and expects Good to start at 0.69, so a new length in
    // any praise clip must keep to its own range.
    Canvas c(0.6);
    mallet(c, 0.0, "C6", 0.6, 0.15, 0.2);
    mallet(c, 0.075, "F6", 0.85, 0.3, 0.2);
    addReverb(c.samples(), 0.45, 0.4, 0.2);
    return finish("Nice.wav", c.samples(), 0.12);
}

// Three rising mallets 70 ms apart with growing velocity. The glockenspiel starts with the third,
// at 0.14 s, so the accent falls on the top note.
Clip good() {
    Canvas c(0.75);
    mallet(c, 0.0, "A5", 0.6, 0.2, 0.35);
    mallet(c, 0.07, "C6", 0.7, 0.2, 0.35);
    mallet(c, 0.14, "F6", 0.9, 0.35, 0.35);
    c.add(0.14, glockenspiel(R, hz("F6"), 0.5), 0.25);
    addReverb(c.samples(), 0.5, 0.4, 0.22);
    return finish("Good.wav", c.samples(), 0.15);
}

// Two quick pickup notes lead into the first syllable at 0.12 s; the longer gap before 0.30 s sets
// the second one apart.
Clip super() {
    Canvas c(0.9);
    mallet(c, 0.0, "C6", 0.5, 0.2, 0.5);
    mallet(c, 0.06, "D6", 0.55, 0.2, 0.5);
    mallet(c, 0.12, "F6", 0.9, 0.4, 0.5);  // "su-"
    mallet(c, 0.30, "A6", 1.0, 0.45, 0.5);  // "-per"
    c.add(0.30, glockenspiel(R, hz("A6"), 0.6), 0.35);
    // An octave below the main F6, it gives the second syllable weight without pushing its top
    // note.
    c.add(0.30, marimba(R, hz("F5"), 0.6), 0.5);
    addReverb(c.samples(), 0.55, 0.35, 0.25);
    return finish("Super.wav", c.samples(), 0.18);
}

Clip great() {
    Canvas c(1.05);
    const char* run[] = {"F5", "A5", "C6", "F6"};
    // The run ends at 0.15 s and the chord waits until 0.25 s, twice the step between the notes,
    // so the chord stands out as the word's stress.
    for (int i = 0; i < 4; ++i) mallet(c, 0.05 * i, run[i], 0.55 + 0.1 * i, 0.25, 0.65);
    c.add(0.25, bell(R, hz("A6"), 0.4, 1.0, 0.65), 0.5);
    c.add(0.25, bell(R, hz("C7"), 0.4, 1.0, 0.65), 0.45);
    c.add(0.25, glockenspiel(R, hz("F7"), 0.7), 0.35);
    c.add(0.25, marimba(R, hz("F4"), 0.8), 0.6);
    addReverb(c.samples(), 0.6, 0.35, 0.27);
    return finish("Great.wav", c.samples(), 0.2);
}

Clip fantastic() {
    Canvas c(1.3);
    const char* words[] = {"C6", "F6", "A6"};  // fan-tas-tic
    // Syllables at 0, 0.13 and 0.26 s, each louder than the one before. The run below follows from
    // 0.36 to 0.48 s and leads into the chord at 0.52 s, so moving one part means moving those
    // after it.
    for (int i = 0; i < 3; ++i) mallet(c, 0.13 * i, words[i], 0.8 + 0.1 * i, 0.45, 0.8);
    const char* run[] = {"C7", "D7", "E7", "F7"};
    for (int i = 0; i < 4; ++i) c.add(0.36 + 0.04 * i, glockenspiel(R, hz(run[i]), 0.5 + 0.08 * i), 0.4);
    for (const char* n : {"F6", "A6", "C7"}) c.add(0.52, bell(R, hz(n), 0.5, 1.0, 0.8), 0.35);
    c.add(0.52, marimba(R, hz("F4"), 0.9), 0.6);
    c.add(0.52, marimba(R, hz("F3"), 0.9), 0.5);
    // Starts 70 ms before the chord, so the noise is already rising when the chord lands.
    c.add(0.45, sweptNoise(R, 0.6, 2500.0, 10000.0, 4.0, 0.2, 51), 0.12);
    addReverb(c.samples(), 0.7, 0.3, 0.3);
    return finish("Fantastic.wav", c.samples(), 0.25);
}

Clip youHaveGotIt() {
    Canvas c(1.5);
    // you - have - GOT - it
    mallet(c, 0.0, "C6", 0.75, 0.4, 0.9);
    mallet(c, 0.11, "D6", 0.8, 0.4, 0.9);
    mallet(c, 0.22, "F6", 1.0, 0.5, 0.9);
    mallet(c, 0.36, "A6", 0.9, 0.5, 0.9);
    // Everything the four mallets lead up to starts here, 0.14 s after the last of them. Six bells
    // share the chord, hence the low gain for each.
    const double hit = 0.5;
    for (const char* n : {"F5", "A5", "C6", "F6", "A6", "C7"}) c.add(hit, bell(R, hz(n), 0.7, 1.0, 1.0), 0.22);
    c.add(hit, brass(R, hz("F4"), 0.45, 0.8), 0.25);
    c.add(hit, brass(R, hz("C5"), 0.45, 0.8), 0.2);
    c.add(hit, marimba(R, hz("F3"), 1.0), 0.6);
    c.add(hit, marimba(R, hz("F4"), 1.0), 0.5);
    c.add(hit, kickDrum(R, 0.8, 140.0, 55.0, 0.12), 0.5);
    // Sparkles tumble over the held chord: seeded so the file never changes.
    const char* sparkle[] = {"F7", "G7", "A7", "C8", "D8"};
    Rng rng(61);
    // The random shift of up to 20 ms is smaller than the 55 ms step, so the sparkles keep their
    // order. The last starts before 1.18 s, ahead of the fade at 1.2 s, and the gain falls from
    // 0.3 to about 0.06 on the way.
    for (int i = 0; i < 12; ++i) {
        const double at = hit + 0.05 + 0.055 * i + 0.02 * rng.uniform();
        c.add(at, glockenspiel(R, hz(sparkle[rng.next() % 5]), 0.35 + 0.3 * rng.uniform()), 0.3 * (1.0 - i / 14.0));
    }
    c.add(0.42, sweptNoise(R, 0.8, 2000.0, 11000.0, 4.0, 0.25, 62), 0.15);
    addReverb(c.samples(), 0.75, 0.3, 0.32);
    return finish("You_have_got_it.wav", c.samples(), 0.3);
}

// A rising noise sweep does the wiping, then two bells, G6 and C7, answer it 60 ms apart. The
// glockenspiel doubles only the second.
Clip sClean() {
    Canvas c(0.4);
    c.add(0.0, sweptNoise(R, 0.24, 500.0, 5000.0, 1.5, 0.1, 71), 0.9);
    c.add(0.10, bell(R, hz("G6"), 0.15, 0.8, 0.35), 0.4);
    c.add(0.16, bell(R, hz("C7"), 0.2, 0.9, 0.35), 0.4);
    c.add(0.16, glockenspiel(R, hz("C7"), 0.5, kSoftTop), 0.25);
    addReverb(c.samples(), 0.5, 0.35, 0.25);
    // Its swept noise and bell sidebands are the brightest part: a steeper slope for them.
    lowpass(c.samples(), 0.75 * kSoftTop);
    // A second run with a fresh filter at the same 6750 Hz doubles the slope; lowering the cutoff
    // of a single run would dull the bells instead.
    lowpass(c.samples(), 0.75 * kSoftTop);
    return finish("s_clean.wav", c.samples(), 0.08);
}

Clip win() {
    Canvas c(2.0);
    // The three repeated notes fall at 0, 0.09 and 0.18 s, and the F5 follows at 0.27 s, one more
    // step on. That time is written out for the brass and for the marimba below, so a new value
    // here means changing both.
    const double trip = 0.09;
    for (int i = 0; i < 3; ++i) c.add(trip * i, brass(R, hz("C5"), 0.06, 0.65), 0.3);
    c.add(0.27, brass(R, hz("F5"), 0.22, 0.85), 0.3);
    c.add(0.55, brass(R, hz("A5"), 0.11, 0.8), 0.3);
    c.add(0.70, brass(R, hz("C6"), 0.11, 0.85), 0.3);
    const double hit = 0.85;
    // The arrival: the lead F6 at full velocity, with the lower brass and the bells quieter so
    // that it stays on top. The glockenspiel run waits until 1.0 s, after the attack of the chord.
    c.add(hit, brass(R, hz("F6"), 0.75, 1.0), 0.3);
    for (const char* n : {"F4", "A4", "C5"}) c.add(hit, brass(R, hz(n), 0.75, 0.8), 0.17);
    for (const char* n : {"F6", "A6", "C7"}) c.add(hit, bell(R, hz(n), 0.6, 0.9, 0.7), 0.15);
    const char* up[] = {"F6", "A6", "C7", "F7"};
    for (int i = 0; i < 4; ++i) c.add(1.0 + 0.06 * i, glockenspiel(R, hz(up[i]), 0.5 + 0.1 * i), 0.3);
    c.add(hit, kickDrum(R, 1.0, 120.0, 58.0, 0.18), 0.5);  // timpani-like floor
    c.add(0.0, marimba(R, hz("C4"), 0.6), 0.3);
    c.add(0.27, marimba(R, hz("F3"), 0.8), 0.4);
    addReverb(c.samples(), 0.75, 0.3, 0.3);
    return finish("win.wav", c.samples(), 0.35);
}

Clip gameOver() {
    Canvas c(1.5);
    const char* fall[] = {"A5", "G5", "F5", "E5"};
    // Notes fall every 0.19 s while velocity sinks from 0.7 to 0.55. A fifth in the same rhythm
    // would come at 0.76 s; the closing D5 waits until 0.8 s, a slight hesitation.
    for (int i = 0; i < 4; ++i) c.add(0.19 * i, electricPiano(R, hz(fall[i]), 0.22, 0.7 - 0.05 * i), 0.35);
    const double end = 0.8;
    c.add(end, electricPiano(R, hz("D5"), 0.6, 0.6), 0.35);
    for (const char* n : {"D4", "F4", "A4"}) c.add(end, electricPiano(R, hz(n), 0.55, 0.45), 0.25);
    // The pad comes in 0.15 s early, under the last falling note, so the chord does not start out
    // of nothing.
    for (const char* n : {"D4", "F4", "A4"}) c.add(end - 0.15, warmPad(R, hz(n), 0.3, 0.5), 0.25);
    c.add(end, softBass(R, hz("D3"), 0.5, 0.7), 0.3);
    lowpass(c.samples(), 6000.0);  // sad should not mean harsh
    addReverb(c.samples(), 0.65, 0.45, 0.28);
    return finish("game_over.wav", c.samples(), 0.3);
}

// Four glass notes 30 ms apart climb an A major chord. Each has its own seed, 81 to 84, so their
// noise bursts differ, and the soft top drops the partials that would be shrill on the highest
// notes.
Clip getDiamond() {
    Canvas c(0.4);
    const char* up[] = {"A6", "C#7", "E7", "A7"};
    for (int i = 0; i < 4; ++i)
        c.add(0.03 * i, glass(hz(up[i]), 0.6 + 0.1 * i, 81 + static_cast<unsigned>(i), kSoftTop), 0.45);
    // Starts together with the last glass note, A7, at 0.09 s.
    c.add(0.09, glockenspiel(R, hz("E7"), 0.4, kSoftTop), 0.2);  // an octave down: no whistle on top
    c.add(0.0, sweptNoise(R, 0.25, 3000.0, 7000.0, 4.0, 0.06, 85), 0.15);
    addReverb(c.samples(), 0.45, 0.3, 0.22);
    lowpass(c.samples(), kSoftTop);
    return finish("get_diamond.wav", c.samples(), 0.08);
}

Clip claimReward() {
    Canvas c(0.9);
    // Two bells 60 ms apart, the second higher, make the coin sound; the glockenspiel run starts
    // at the same time and the shower of coins follows from 0.08 s.
    c.add(0.0, bell(R, hz("B6"), 0.05, 0.8, 0.7), 0.35);  // coin "ka-"
    c.add(0.06, bell(R, hz("E7"), 0.25, 0.9, 0.7), 0.35);  // "-ching"
    const char* up[] = {"F6", "A6", "C7", "F7"};
    for (int i = 0; i < 4; ++i) c.add(0.05 * i, glockenspiel(R, hz(up[i]), 0.5 + 0.1 * i), 0.35);
    const char* shower[] = {"F6", "G6", "A6", "C7", "D7", "F7", "G7", "A7", "C8"};
    Rng rng(91);
    for (int i = 0; i < 26; ++i) {
        // Draws are taken in a fixed order, and a glass coin takes one more for its seed. Adding,
        // removing or moving a draw therefore changes the coins that come after it.
        const double u = rng.uniform();
        // Squaring moves the coins forward: u = 0.5 gives 0.2175 s instead of 0.355 s. All start
        // before 0.63 s, ahead of the fade at 0.7 s, and later coins are also quieter because
        // their gain falls with the same u.
        const double at = 0.08 + 0.55 * u * u;  // dense first, thinning out
        const double f = hz(shower[rng.next() % 9]);
        const double vel = 0.3 + 0.4 * rng.uniform();
        if (rng.uniform() < 0.5)
            c.add(at, glockenspiel(R, f, vel), 0.22 * (1.0 - 0.6 * u));
        else
            c.add(at, glass(f, vel, rng.next()), 0.22 * (1.0 - 0.6 * u));
    }
    addReverb(c.samples(), 0.6, 0.3, 0.3);
    return finish("claim_reward.wav", c.samples(), 0.2);
}

// A 95 Hz thud whose pitch drops from above carries the weight, and a faint 1400 Hz tick marks the
// impact. The final 2500 Hz filter dulls the noise but lets the tick through.
Clip brickStop() {
    Canvas c(0.12);
    ModalHit thud;
    thud.seconds = 0.12;
    thud.glide = 0.6;
    thud.glideTau = 0.01;
    thud.noise = 0.6;
    thud.noiseTau = 0.006;
    thud.noiseHz = 400.0;
    thud.seed = 101;
    c.add(0.0, modalTone(R, 95.0, 1.0, {{1.0, 1.0, 0.04}, {2.1, 0.3, 0.015}}, thud), 1.0);
    ModalHit tick;
    tick.seconds = 0.03;
    c.add(0.0, modalTone(R, 1400.0, 1.0, {{1.0, 0.12, 0.005}}, tick), 1.0);
    lowpass(c.samples(), 2500.0);
    return finish("brick_stop.wav", c.samples(), 0.025);
}

Clip sMove() {
    Canvas c(0.05);
    ModalHit tick;
    tick.seconds = 0.04;
    tick.noise = 0.3;
    tick.noiseTau = 0.001;
    tick.noiseHz = 6000.0;
    tick.seed = 111;
    c.add(0.0, modalTone(R, 2400.0, 1.0, {{1.0, 1.0, 0.004}, {1.7, 0.4, 0.003}}, tick), 1.0);
    // The 10 ms fade begins at 0.04 s, the length given to the tick, so it does not shorten the
    // sound.
    return finish("s_move.wav", c.samples(), 0.01);
}

Clip sFastDown() {
    Canvas c(0.2);
    // The sweep runs downwards, from 5000 to 350 Hz, and the tone added below falls with it.
    c.add(0.0, sweptNoise(R, 0.2, 5000.0, 350.0, 3.0, 0.025, 121), 1.0);
    Samples tone(static_cast<std::size_t>(0.2 * R));
    double ph = 0.0;
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i) / R;
        // Starts at 1000 Hz and sinks towards 140 Hz; after 0.05 s it is at about 456 Hz.
        const double f = 140.0 + 860.0 * std::exp(-t / 0.05);
        tone[i] = std::sin(kTwoPi * ph) * std::min(1.0, t / 0.01) * std::exp(-t / 0.07);
        // Phase is summed step by step because the pitch changes all the time; computing it as f
        // times t would bend the pitch wrongly. Dropping whole cycles keeps it between 0 and 1.
        ph += f / R;
        ph -= std::floor(ph);
    }
    c.add(0.0, tone, 0.3);
    return finish("s_fast_down.wav", c.samples(), 0.03);
}

Clip sChange() {
    // Pitch flicks up then settles: a little twist, in the chip voice.
    Samples s(static_cast<std::size_t>(0.09 * R));
    double ph = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / R;
        // Climbs an octave from 660 to 1320 Hz in 30 ms. The second part starts at 990 + 330 =
        // 1320 Hz as well, so the pitch does not jump at the join, and then settles at 990 Hz.
        const double f = t < 0.03 ? 660.0 * std::pow(2.0, t / 0.03) : 990.0 + 330.0 * std::exp(-(t - 0.03) / 0.01);
        const double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.035);
        // The step f / R must be the one the phase advances by below, or the edge smoothing would
        // have the wrong width.
        s[i] = env * pulseBlep(ph, f / R, 0.25);
        ph += f / R;
        ph -= std::floor(ph);
    }
    lowpass(s, 5000.0);
    return finish("s_change.wav", s, 0.015);
}

}  // namespace

// A new effect has to be called here and listed in check.cpp under the same file name; the checker
// also demands a loudness target for it.
std::vector<Clip> renderEffects() {
    return {click(),     tapObject(),  layObject(),    clearOneRow(), nice(),       good(),
            super(),     great(),      fantastic(),    youHaveGotIt(), sClean(),    win(),
            gameOver(),  getDiamond(), claimReward(),  brickStop(),   sMove(),      sFastDown(),
            sChange()};
}

}  // namespace sg
