// Where sound is heard: a clip played on a voice, and stopped by that voice. The engine decides
// what is playing; an output only makes it audible, so a silent one changes nothing in the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

struct AudioClip {
    enum class Kind { Effect, Music };
    std::string name;  // the file name without extension
    std::filesystem::path file;
    double seconds = 0;
    Kind kind = Kind::Effect;
    bool late = false;  // its file is still to come (the browser fetches it after the start)
};

class AudioOutput {
public:
    using Voice = std::uint64_t;  // 0 is no voice

    virtual ~AudioOutput() = default;
    // Starts `clip` at `volume` (0 to 1), repeating when `loop`; 0 when it cannot be heard.
    virtual Voice Play(const AudioClip& clip, bool loop, float volume) = 0;
    // Silences `voice`; a voice that already ended or was never started is ignored.
    virtual void Stop(Voice voice) = 0;
    // The file of a clip that came late is in place: a voice already started on it is heard now.
    virtual void Arrived(const AudioClip&) {}
};

// Hears nothing: for headless runs, tests and machines without an audio device.
class NullAudioOutput final : public AudioOutput {
public:
    Voice Play(const AudioClip&, bool, float) override { return ++last; }
    void Stop(Voice) override {}

private:
    Voice last = 0;
};

}  // namespace engine
