// Music loops. Everything is rendered circularly: notes and effect tails that
// run past the end wrap to the start, so the files loop without a seam.
#include <cmath>
#include <string>
#include <vector>

#include "fx.h"
#include "instruments.h"
#include "level.h"
#include "sequencer.h"
#include "sounds.h"

namespace sg {

namespace {

// The voices, drums, effects and finished clips below all take this one rate, so a sample index
// means the same time in each bus.
constexpr int R = kMusicRate;

// A silent track exactly as long as the loop. At 90 BPM, 80 beats last 53.33 s, which is 2,352,000
// samples. Buses of one piece must use the same beat count, because they are later summed index by
// index.
Samples bus(const Tempo& t, double beats) { return Samples(t.sampleAt(beats), 0.0); }

// The loop runs over dst, so src must be at least as long. The buses and processLoop results
// passed here share one length.
void add(Samples& dst, const Samples& src, double gain) {
    for (std::size_t i = 0; i < dst.size(); ++i) dst[i] += gain * src[i];
}

// Gentle velocity variation so repeated notes do not sound stamped.
std::vector<NoteEvent> humanize(std::vector<NoteEvent> notes, std::uint64_t seed, double amount) {
    // One draw is taken per note, in order, so inserting a note changes the velocity of those
    // after it. Onsets and lengths are left alone, which keeps the timing on the grid.
    Rng rng(seed);
    for (NoteEvent& n : notes) n.vel *= 1.0 + amount * rng.bipolar();
    return notes;
}

// Last step of both loops: removes DC, levels the result to its target and packs it as a clip. The
// name must end in a four-character extension such as .wav, since that many characters are cut off
// to get the loudness name.
Clip master(const std::string& name, const Samples& mix) {
    DcBlocker dc(R, 12.0);
    // The lambda holds dc by reference, so the filter state left by the first pass carries into
    // the second, and the kept pass starts as if the loop had already been playing.
    Samples out = processLoop(mix, [&dc](double x) { return dc.tick(x); }, 2);
    levelToTarget(name.substr(0, name.size() - 4), out, R);
    return {"music/" + name, R, std::move(out)};
}

// --- background: calm, F major with lydian colour, 90 BPM, 20 bars -------

Clip background() {
    // The piece is built in stages: note text, then dry buses, then echo and room, then the mix.
    // Changing the bar count means changing the chord table, the note strings and the percussion
    // loop too.
    const Tempo tempo{R, 90.0};
    const double beats = 20 * 4;

    // Voicing for the first and second half of each bar.
    const char* chords[20][2] = {
        {"A3+C4+E4+G4", "A3+C4+E4+G4"}, {"B3+D4+G4", "B3+D4+G4"},       {"B3+D4+E4+G4", "B3+D4+E4+G4"},
        {"A3+C4+E4+G4", "A3+C4+E4+G4"}, {"A3+C4+D4+F4", "A3+C4+D4+F4"}, {"C4+D4+F4+G4", "B3+D4+F4+G4"},
        {"Bb3+D4+F4+A4", "Bb3+D4+F4+A4"}, {"C4+F4+G4", "Bb3+C4+E4+G4"}, {"Bb3+D4+F4+A4", "Bb3+D4+F4+A4"},
        {"C4+E4+G4", "C4+E4+G4"},       {"A3+C4+E4+G4", "A3+C4+E4+G4"}, {"A3+C4+D4+F4", "A3+C4+D4+F4"},
        {"Bb3+D4+F4+G4", "Bb3+D4+F4+G4"}, {"C4+E4+G4", "Bb3+C4+E4+G4"}, {"A3+C4+E4+F4", "A3+C4+E4+F4"},
        {"Bb3+D4+F4+A4", "Bb3+D4+F4+A4"}, {"Bb3+D4+F4+G4", "Bb3+D4+F4+G4"}, {"A3+C4+E4+G4", "A3+C4+E4+G4"},
        {"Bb3+D4+F4+A4", "Bb3+D4+F4+A4"}, {"C4+F4+G4", "Bb3+C4+E4+G4"},
    };
    // Both strings come from the same chord table, so keys and pad cannot drift apart in harmony.
    std::string comp, pad;
    for (const auto& c : chords) {
        const std::string a = c[0], b = c[1];
        // Each half bar is a long chord and a quieter short repeat: 1.5 + 0.5 + 1.5 + 0.5 = 4
        // beats, which satisfies the bar line check in parseNotes.
        comp += a + "/1.5@0.6 " + a + "/0.5@0.35 " + b + "/1.5@0.5 " + b + "/0.5@0.3 | ";
        pad += a + "/2@0.5 " + b + "/2@0.5 | ";
    }

    // Adjacent literals join into one string, so the space after the bar line at the end of a
    // literal is needed: without it the bar line and the next note would fuse into one token.
    const std::string bass =
        "F2/1.5 F3/0.5@0.5 C3/1.5 F2/0.5@0.6 | F2/1.5 F3/0.5@0.5 D3/1.5 F2/0.5@0.6 | "
        "E2/1.5 E3/0.5@0.5 B2/1.5 E2/0.5@0.6 | A2/1.5 A3/0.5@0.5 E3/1.5 G2/0.5@0.6 | "
        "D2/1.5 D3/0.5@0.5 A2/1.5 D2/0.5@0.6 | G2/1.5 G3/0.5@0.5 D3/1.5 G2/0.5@0.6 | "
        "Bb2/1.5 F3/0.5@0.5 D3/1.5 Bb2/0.5@0.6 | C3/1.5 G2/0.5@0.5 C3/1.5 E2/0.5@0.6 | "
        "Bb2/1.5 F3/0.5@0.5 D3/1.5 Bb2/0.5@0.6 | Bb2/1.5 E3/0.5@0.5 G2/1.5 Bb2/0.5@0.6 | "
        "A2/1.5 E3/0.5@0.5 C3/1.5 A2/0.5@0.6 | D3/1.5 A2/0.5@0.5 F2/1.5 D2/0.5@0.6 | "
        "G2/1.5 D3/0.5@0.5 Bb2/1.5 G2/0.5@0.6 | C3/1.5 G2/0.5@0.5 E2/1.5 G2/0.5@0.6 | "
        "A2/1.5 C3/0.5@0.5 F2/1.5 A2/0.5@0.6 | Bb2/1.5 F2/0.5@0.5 D3/1.5 Bb2/0.5@0.6 | "
        "G2/1.5 D3/0.5@0.5 F2/1.5 G2/0.5@0.6 | A2/1.5 E3/0.5@0.5 G2/1.5 A2/0.5@0.6 | "
        "Bb2/1.5 F3/0.5@0.5 D3/1.5 Bb2/0.5@0.6 | C3/1.5 G2/0.5@0.5 Bb2/1.5 E2/0.5@0.6 |";

    // Marimba carries bars 1-8 and 17-20, bells answer in bars 9-16.
    const std::string marimbaA =
        "r/1 A4/0.5@0.7 C5/0.5@0.75 E5/1.5 F5/0.5@0.7 | E5/0.5@0.7 D5/0.5@0.7 B4/1 D5/1 G5/1 | "
        "G5/1.5 E5/0.5@0.7 D5/1 B4/1@0.8 | C5/2 A4/1@0.75 r/1 | "
        "r/0.5 D5/0.5@0.7 F5/0.5@0.75 A5/0.5@0.8 C6/1 A5/1@0.8 | G5/1.5 F5/0.5@0.7 D5/1 C5/0.5@0.7 D5/0.5@0.75 | "
        "D5/1 F5/1 A5/1.5 G5/0.5@0.7 | G5/2 E5/1@0.8 r/1 |";
    // Written from beat zero like the other parts; the start beat passed to parseNotes moves it
    // into place.
    const std::string bells =
        "D6/1.5 C6/0.5@0.7 A5/2 | G5/1 E5/1@0.8 C6/2 | E5/1.5@0.8 G5/0.5@0.7 A5/1 C6/1 | A5/3 r/1 | "
        "Bb5/1 A5/0.5@0.7 G5/0.5@0.7 F5/1 D5/1@0.8 | E5/1@0.8 G5/1@0.85 C6/1 E6/1 | "
        "E6/1.5 D6/0.5@0.75 C6/1 A5/1@0.8 | D6/1 C6/1@0.8 A5/2@0.85 |";
    const std::string marimbaC =
        "r/0.5 D5/0.5@0.7 F5/0.5@0.75 G5/0.5@0.8 Bb5/1 A5/1@0.85 | G5/1 E5/1@0.8 C5/1@0.75 E5/1@0.8 | "
        "F5/1.5 D5/0.5@0.7 A5/2 | G5/2 F5/1@0.8 E5/1@0.75 |";

    // Separate buses let the melody, keys and pad feed the effects in different amounts while bass
    // and percussion bypass them.
    Samples epBus = bus(tempo, beats), padBus = bus(tempo, beats), bassBus = bus(tempo, beats);
    Samples melBus = bus(tempo, beats), percBus = bus(tempo, beats);

    // The gate of 0.9 releases a chord just before the next: a 1.5 beat chord is held for 0.9 s at
    // 90 BPM instead of 1 s.
    renderNotes(epBus, tempo, humanize(parseNotes(comp), 1, 0.08),
                [](double f, double s, double v) { return electricPiano(R, f, s, v); }, 0.27, true, 0.9);
    // With no gate given, the pad is held for its full written length, so the half-bar chords join
    // up. Its velocities are left even.
    renderNotes(padBus, tempo, parseNotes(pad),
                [](double f, double s, double v) { return warmPad(R, f, s, v); }, 0.07, true);
    renderNotes(bassBus, tempo, humanize(parseNotes(bass), 2, 0.06),
                [](double f, double s, double v) { return softBass(R, f, s, v); }, 0.32, true, 0.9);
    // The marimba voice takes no duration, so the lengths written in its parts only space the
    // onsets, and a gate would change nothing.
    auto mar = [](double f, double, double v) { return marimba(R, f, v); };
    renderNotes(melBus, tempo, humanize(parseNotes(marimbaA, 0), 3, 0.05), mar, 0.42, true);
    // Eight bars of four beats put the bells at beat 32, the start of bar 9. Bar lines are checked
    // relative to that start.
    renderNotes(melBus, tempo, humanize(parseNotes(bells, 32), 4, 0.05),
                [](double f, double s, double v) { return bell(R, f, s, v * 0.9, 0.35); }, 0.3, true);
    // The same notes with another seed, so the doubling has its own velocity variation rather than
    // copying the bells'.
    renderNotes(melBus, tempo, humanize(parseNotes(bells, 32), 5, 0.05), mar, 0.12, true);  // soft doubling
    // Beat 64 is the start of bar 17, right after the eight bars of bells.
    renderNotes(melBus, tempo, humanize(parseNotes(marimbaC, 64), 6, 0.05), mar, 0.42, true);

    Rng rng(7);
    for (int bar = 0; bar < 20; ++bar) {
        for (int e = 0; e < 8; ++e) {
            const double beat = bar * 4 + e * 0.5;
            // Eighths 0 and 4 get 0.5, eighths 2 and 6 get 0.38, and the off-beats get 0.26, so
            // the pulse stays audible in a steady pattern.
            const double accent = e % 2 == 0 ? (e % 4 == 0 ? 0.5 : 0.38) : 0.26;
            mixInto(percBus, tempo.sampleAt(beat), shaker(R, accent * (1.0 + 0.1 * rng.bipolar()), rng.next()), 0.5,
                    true);
        }
        // Bars count from zero here, so the last four bars, where the marimba returns, keep a
        // single softer kick.
        if (bar < 16) {
            mixInto(percBus, tempo.sampleAt(bar * 4), kickDrum(R, 0.8, 110.0, 50.0, 0.1), 0.55, true);
            mixInto(percBus, tempo.sampleAt(bar * 4 + 2.5), kickDrum(R, 0.5, 110.0, 50.0, 0.1), 0.55, true);
        } else {
            mixInto(percBus, tempo.sampleAt(bar * 4), kickDrum(R, 0.6, 110.0, 50.0, 0.1), 0.55, true);
        }
        // The rim click waits four bars, then falls on the second and fourth beats.
        if (bar >= 4) {
            for (double b : {1.0, 3.0})
                mixInto(percBus, tempo.sampleAt(bar * 4 + b), rimClick(R, 0.5, rng.next()), 0.22, true);
        }
    }

    // Echo and room go on the melody and keys; bass and drums stay dry.
    Echo echo(R, 0.75 * tempo.secondsPerBeat(), 0.3, 2500.0);
    Reverb room(R, 0.7, 0.35);
    // The room's input is gathered in two steps: the dry parts first, then the echoes, so the
    // repeats also ring in the room.
    Samples send(melBus.size());
    for (std::size_t i = 0; i < send.size(); ++i) send[i] = melBus[i] + 0.6 * epBus[i] + 0.5 * padBus[i];
    // Echo runs on the melody bus alone. Its two passes let repeats from the last bars sound over
    // the opening ones.
    const Samples echoes = processLoop(melBus, [&echo](double x) { return echo.tick(x); }, 2);
    for (std::size_t i = 0; i < send.size(); ++i) send[i] += 0.5 * echoes[i];
    const Samples wet = processLoop(send, [&room](double x) { return room.tick(x); }, 2);

    // Echoes reach the listener twice, directly at 0.25 and through the room. The gains set the
    // balance between parts, while master sets the final level.
    Samples mix = bus(tempo, beats);
    add(mix, epBus, 1.0);
    add(mix, padBus, 1.0);
    add(mix, bassBus, 1.0);
    add(mix, melBus, 1.0);
    add(mix, echoes, 0.25);
    add(mix, percBus, 1.0);
    add(mix, wet, 0.35);
    return master("background.wav", mix);
}

// --- falling bricks: playful chip loop, C major, 130 BPM, 24 bars -------

Clip gameLoop() {
    // Three sections of eight bars: A is beats 0 to 32, B is 32 to 64 and C is 64 to 96. The
    // harmony, lead, arpeggio and drum code each place these borders by their own numbers, so
    // moving one means changing them all.
    const Tempo tempo{R, 130.0};
    const double beats = 24 * 4;

    // Triad (for arps and stabs) and bass root per half bar.
    struct Half {
        // Listed from low to high; the arpeggio relies on that order and on the middle note
        // sounding above the top one when raised an octave.
        const char* triad[3];
        const char* root;
    };
    // The sevenths fit into three notes by dropping one: C7 leaves its root to the bass, and D7
    // omits the fifth.
    const Half C{{"C5", "E5", "G5"}, "C2"}, Am{{"A4", "C5", "E5"}, "A1"}, F{{"F4", "A4", "C5"}, "F2"},
        G{{"G4", "B4", "D5"}, "G1"}, Em{{"E4", "G4", "B4"}, "E2"}, Dm{{"D4", "F4", "A4"}, "D2"},
        C7{{"E4", "G4", "Bb4"}, "C2"}, D7{{"D4", "F#4", "C5"}, "D2"};
    // Two entries per bar, 48 for 24 bars. A chord that lasts a whole bar is therefore written
    // twice.
    const Half halves[48] = {
        C,  C,  Am, Am, F,  F,  G, G, C,  C,  Em, Em, F,  G,  C,  C,   // A
        F,  F,  G,  G,  Em, Em, Am, Am, Dm, Dm, G, G, C,  C,  C7, C7,  // B
        Am, Am, F,  F,  C,  C,  G, G, Am, Am, F,  F,  D7, D7, G,  G,   // C
    };

    // Repeated notes written as 0.25 with a 0.25 rest are played short, yet still fill the half
    // beat that the bar count needs.
    const std::string lead =
        // A
        "E5/0.5 G5/0.5 C6/0.5 G5/0.5 A5/0.5 G5/0.5 E5/1 | C5/0.5 E5/0.5 A5/1 G5/0.5 E5/0.5 D5/1 | "
        "F5/0.5 A5/0.5 C6/1 D6/0.5 C6/0.5 A5/1 | B5/0.75 A5/0.25 G5/0.5 D5/0.5 G5/2 | "
        "E5/0.5 G5/0.5 C6/0.5 E6/0.5 D6/0.5 C6/0.5 G5/1 | B5/0.5 G5/0.5 E5/1 G5/0.5 B5/0.5 E6/1 | "
        "D6/0.5 C6/0.5 A5/1 G5/0.5 B5/0.5 D6/1 | C6/1.5 G5/0.5 C6/1 r/1 | "
        // B
        "A5/1 C6/0.5 A5/0.5 F5/1 G5/0.5 A5/0.5 | B5/1 D6/0.5 B5/0.5 G5/1 A5/0.5 B5/0.5 | "
        "G5/0.5 B5/0.5 E6/1 D6/0.5 B5/0.5 G5/1 | A5/1.5 E5/0.5 A5/0.5 B5/0.5 C6/1 | "
        "D6/0.5 C6/0.5 A5/0.5 F5/0.5 D5/1 F5/0.5 A5/0.5 | G5/0.5 B5/0.5 D6/0.5 G6/0.5 F6/1 D6/1 | "
        "E6/1 C6/0.5 G5/0.5 E5/1 G5/1 | Bb5/1 G5/0.5 E5/0.5 C5/1 r/1 | "
        // C
        "A5/0.25 r/0.25 A5/0.25 r/0.25 C6/0.5 E6/0.5 D6/0.5 C6/0.5 B5/0.5 A5/0.5 | "
        "F5/0.5 A5/0.5 C6/0.5 A5/0.5 F6/1 E6/1 | "
        "E6/0.25 r/0.25 E6/0.25 r/0.25 G6/0.5 E6/0.5 D6/0.5 C6/0.5 G5/1 | B5/0.5 C6/0.5 D6/1 G5/1 r/1 | "
        "A5/0.25 r/0.25 A5/0.25 r/0.25 C6/0.5 E6/0.5 D6/0.5 C6/0.5 B5/0.5 A5/0.5 | "
        "F5/0.5 A5/0.5 C6/0.5 F6/0.5 E6/0.5 D6/0.5 C6/1 | "
        "F#5/0.5 A5/0.5 D6/0.5 F#6/0.5 E6/0.5 D6/0.5 C6/1 | B5/1 D6/0.5 B5/0.5 G5/1 D5/1 |";

    Samples leadBus = bus(tempo, beats), harmBus = bus(tempo, beats), bassBus = bus(tempo, beats);
    Samples drumBus = bus(tempo, beats);

    // Section B swaps the lead to a square wave for a change of colour.
    const auto leadNotes = humanize(parseNotes(lead), 11, 0.05);
    std::vector<NoteEvent> leadA, leadB;
    // Events keep their absolute beats, so both halves can be rendered into the same bus without
    // an offset.
    for (const NoteEvent& n : leadNotes) (n.beat >= 32 && n.beat < 64 ? leadB : leadA).push_back(n);
    renderNotes(leadBus, tempo, leadA,
                [](double f, double s, double v) { return chipPulse(R, f, s, v, 0.25, 0.15); }, 0.3, true, 0.85);
    renderNotes(leadBus, tempo, leadB,
                [](double f, double s, double v) { return chipPulse(R, f, s, v, 0.5, 0.15); }, 0.27, true, 0.85);

    // Supplies the noise seeds for the snare and hi-hat below. Adding or removing a hit changes
    // the seeds of those that follow.
    Rng rng(13);
    for (int h = 0; h < 48; ++h) {
        const Half& ch = halves[h];
        const double start = h * 2.0;
        const int bar = h / 2;
        if (bar < 8) {
            // Off-beat stabs keep section A light.
            for (double off : {0.5, 1.5})
                for (const char* n : ch.triad)
                    mixInto(harmBus, tempo.sampleAt(start + off),
                            chipPulse(R, midiToHz(noteNameToMidi(n)), 0.18 * tempo.secondsPerBeat(), 0.5, 0.5, 0.0),
                            0.12, true);
        } else {
            // Rising sixteenth arpeggios from section B on.
            for (int k = 0; k < 8; ++k) {
                // The steps take notes 0, 1, 2 and then note 1 an octave up. For C that is MIDI
                // 72, 76, 79, 88, played twice per half bar.
                const int idx = k % 4 == 3 ? 1 : k % 4;
                double midi = noteNameToMidi(ch.triad[idx]) + (k % 4 == 3 ? 12 : 0);
                mixInto(harmBus, tempo.sampleAt(start + 0.25 * k),
                        chipPulse(R, midiToHz(midi), 0.2 * tempo.secondsPerBeat(), k % 4 == 0 ? 0.6 : 0.45, 0.125,
                                  0.0),
                        0.13, true);
            }
        }
        // Bass bounces root / octave in eighths.
        const double root = noteNameToMidi(ch.root) + 12;
        for (int k = 0; k < 4; ++k)
            mixInto(bassBus, tempo.sampleAt(start + 0.5 * k),
                    chipTriangle(R, midiToHz(root + (k % 2 ? 12 : 0)), 0.35 * tempo.secondsPerBeat(),
                                 k % 2 ? 0.75 : 1.0),
                    0.35, true);
    }

    for (int bar = 0; bar < 24; ++bar) {
        const double b0 = bar * 4;
        const bool sectionC = bar >= 16;
        // True in the last bar of each section, at index 7, 15 and 23, so a fill leads into the
        // next section and, at the end, back to the loop's start.
        const bool fill = bar % 8 == 7;
        for (double k : {0.0, 2.0}) mixInto(drumBus, tempo.sampleAt(b0 + k), kickDrum(R, 1.0, 160, 48, 0.09), 0.5, true);
        // The extra kick comes every second bar in A and B and every bar in C, which makes the
        // last section busier.
        if (sectionC || bar % 2 == 1)
            mixInto(drumBus, tempo.sampleAt(b0 + 2.5), kickDrum(R, 0.7, 160, 48, 0.09), 0.5, true);
        mixInto(drumBus, tempo.sampleAt(b0 + 1), snareDrum(R, 0.8, rng.next()), 0.32, true);
        if (fill) {
            // Four sixteenths take the place of the snare on the last beat, growing through 0.45,
            // 0.6, 0.75 and 0.9.
            for (int k = 0; k < 4; ++k)
                mixInto(drumBus, tempo.sampleAt(b0 + 3 + 0.25 * k), snareDrum(R, 0.45 + 0.15 * k, rng.next()), 0.32,
                        true);
        } else {
            mixInto(drumBus, tempo.sampleAt(b0 + 3), snareDrum(R, 0.8, rng.next()), 0.32, true);
        }
        const int steps = sectionC ? 16 : 8;
        for (int k = 0; k < steps; ++k) {
            const double beat = b0 + 4.0 * k / steps;
            // The hat is strongest between beats. With 8 steps, beats get 0.25 and the rest 0.4;
            // with 16, beats get 0.25, the halfway steps 0.4 and the odd steps 0.14.
            const double vel = (k % (steps / 4) == 0) ? 0.25 : (steps == 16 && k % 2) ? 0.14 : 0.4;
            mixInto(drumBus, tempo.sampleAt(beat), hiHat(R, vel, 0.018, rng.next()), 0.3, true);
        }
    }

    // Tied to the tempo: three quarters of a beat is about 0.346 s at 130 BPM, so repeats land on
    // the sixteenth grid.
    Echo echo(R, 0.75 * tempo.secondsPerBeat(), 0.35, 3000.0);
    const Samples echoes = processLoop(leadBus, [&echo](double x) { return echo.tick(x); }, 2);
    Samples send(leadBus.size());
    // Bass is kept out of the room and drums go in at 0.3. Unlike in background, the echoes are
    // not sent on to the room.
    for (std::size_t i = 0; i < send.size(); ++i) send[i] = leadBus[i] + harmBus[i] + 0.3 * drumBus[i];
    Reverb room(R, 0.45, 0.45);
    const Samples wet = processLoop(send, [&room](double x) { return room.tick(x); }, 2);

    Samples mix = bus(tempo, beats);
    add(mix, leadBus, 1.0);
    add(mix, echoes, 0.22);
    add(mix, harmBus, 1.0);
    add(mix, bassBus, 1.0);
    add(mix, drumBus, 1.0);
    add(mix, wet, 0.18);
    // Soften the top so square waves stay friendly on small speakers.
    Svf tone;
    // One filter serves both passes, so its state wraps around the seam as in the other effects.
    tone.set(R, 9000.0, 0.6);
    // processLoop reads mix during both passes and writes to its own buffer; mix is replaced only
    // when it returns.
    mix = processLoop(mix, [&tone](double x) { return tone.tick(x).low; }, 2);
    return master("m_game_bg.wav", mix);
}

}  // namespace

// The braced list renders background first, and its clips are copied into the vector, so peak
// memory briefly includes a second set of samples.
std::vector<Clip> renderMusic() { return {background(), gameLoop()}; }

}  // namespace sg
