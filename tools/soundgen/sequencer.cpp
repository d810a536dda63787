/*
 * Turns note text into timed events and events into sound on a loop-length bus. parseNotes keeps a
 * running beat and uses noteNameToMidi for pitches; renderNotes then converts beats to samples
 * through Tempo and mixes in what the voice returns. processLoop is applied afterwards, to a
 * finished bus, since it needs the whole loop to carry effect tails across the seam.
 */
#include "sequencer.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace sg {

// Octaves change at C, so A4 is 12 * 5 + 9 = 69 and F#4 is 66. An accidental may cross the border:
// Cb4 gives 59, the same as B3.
int noteNameToMidi(const std::string& name) {
    static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::runtime_error("bad note name: " + name);
    int semi = kSemis[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') {
        ++semi;
        ++i;
    } else if (name[i] == 'b') {
        --semi;
        ++i;
    }
    if (i >= name.size()) throw std::runtime_error("note without octave: " + name);
    std::size_t used = 0;
    int octave = 0;
    try {
        octave = std::stoi(name.substr(i), &used);
    } catch (const std::exception&) {
        throw std::runtime_error("bad octave: " + name);
    }
    // stoi stops at the first character it cannot use, so leftovers such as the x in C4x are
    // caught here.
    if (i + used != name.size()) throw std::runtime_error("trailing text in note: " + name);
    return 12 * (octave + 1) + semi;
}

std::vector<NoteEvent> parseNotes(const std::string& text, double startBeat, double beatsPerBar) {
    std::vector<NoteEvent> out;
    std::istringstream in(text);
    std::string tok;
    double beat = startBeat;
    while (in >> tok) {
        if (tok == "|") {
            // Measured from startBeat, so a part may begin anywhere. A line after 7.5 beats gives
            // 1.875 bars and throws; the tolerance absorbs rounding in summed lengths.
            const double bars = (beat - startBeat) / beatsPerBar;
            if (std::abs(bars - std::round(bars)) > 1e-9) {
                std::ostringstream msg;
                msg << "bar line at beat " << beat - startBeat << " is not on a bar boundary";
                throw std::runtime_error(msg.str());
            }
            continue;
        }
        const std::size_t slash = tok.find('/');
        if (slash == std::string::npos) throw std::runtime_error("token without length: " + tok);
        const std::string pitches = tok.substr(0, slash);
        std::string rest = tok.substr(slash + 1);
        double vel = 1.0;
        const std::size_t at = rest.find('@');
        if (at != std::string::npos) {
            const std::string v = rest.substr(at + 1);
            std::size_t usedVel = 0;
            vel = std::stod(v, &usedVel);
            if (usedVel != v.size() || vel <= 0.0) throw std::runtime_error("bad velocity: " + tok);
            rest = rest.substr(0, at);
        }
        std::size_t used = 0;
        const double len = std::stod(rest, &used);
        if (used != rest.size() || len <= 0.0) throw std::runtime_error("bad length: " + tok);
        if (pitches != "r") {
            std::size_t pos = 0;
            // The <= lets the empty piece after a trailing '+' reach noteNameToMidi, which rejects
            // it.
            while (pos <= pitches.size()) {
                std::size_t plus = pitches.find('+', pos);
                if (plus == std::string::npos) plus = pitches.size();
                out.push_back({beat, len, static_cast<double>(noteNameToMidi(pitches.substr(pos, plus - pos))), vel});
                pos = plus + 1;
            }
        }
        // Chord notes share one onset; the beat moves once per token, rests included.
        beat += len;
    }
    return out;
}

std::size_t Tempo::sampleAt(double beat) const {
    // Rounds the absolute position, so errors do not add up: at 130 BPM and 44100 Hz beat 4 is
    // sample 81415, while four rounded beats would give 81416.
    return static_cast<std::size_t>(std::llround(beat * secondsPerBeat() * rate));
}

void renderNotes(Samples& bus, const Tempo& tempo, const std::vector<NoteEvent>& notes, const Voice& voice,
                 double gain, bool wrap, double gate) {
    for (const NoteEvent& n : notes) {
        // The gate shortens the held time but leaves the onsets where they were written.
        const Samples s = voice(midiToHz(n.midi), n.beats * gate * tempo.secondsPerBeat(), n.vel);
        mixInto(bus, tempo.sampleAt(n.beat), s, gain, wrap);
    }
}

Samples processLoop(const Samples& dry, const std::function<double(double)>& chain, int passes) {
    Samples out(dry.size());
    for (int p = 0; p < passes; ++p)
        for (std::size_t i = 0; i < dry.size(); ++i) out[i] = chain(dry[i]);
    return out;
}

}  // namespace sg
