// Tiny text sequencer: "C5/1 r/0.5 F3+A3+C4/2@0.6 |" style note lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dsp.h"

namespace sg {

struct NoteEvent {
    double beat;   // onset
    double beats;  // written length
    double midi;
    double vel;
};

// Tokens: pitches joined by '+', or 'r' for a rest, then '/beats', then an
// optional '@velocity'. A '|' asserts that a bar ends there, so a miscounted
// bar is reported instead of silently shifting everything after it.
// Throws std::runtime_error on malformed input.
std::vector<NoteEvent> parseNotes(const std::string& text, double startBeat = 0.0, double beatsPerBar = 4.0);

int noteNameToMidi(const std::string& name);

struct Tempo {
    int rate;
    double bpm;
    double secondsPerBeat() const { return 60.0 / bpm; }
    std::size_t sampleAt(double beat) const;
};

using Voice = std::function<Samples(double hz, double seconds, double vel)>;

// gate is the fraction of the written length that the key is held.
void renderNotes(Samples& bus, const Tempo& tempo, const std::vector<NoteEvent>& notes, const Voice& voice,
                 double gain, bool wrap, double gate = 1.0);

// Runs a looped signal through a stateful effect chain several times and
// keeps the last pass, so tails from the loop's end already ring into its
// start and the join is seamless.
Samples processLoop(const Samples& dry, const std::function<double(double)>& chain, int passes);

}  // namespace sg
