// Makes the audio service heard through SDL_mixer: every clip decoded once into a chunk, each voice
// on a mixing channel of its own, music as looping chunks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/services/AudioOutput.h"

struct Mix_Chunk;

namespace engine {

class SdlAudioOutput final : public AudioOutput {
public:
    static constexpr int FREQUENCY = 44100;
    static constexpr int CHANNELS = 32;       // mixing channels at start
    static constexpr int MAX_CHANNELS = 256;  // grown to when every channel is busy

    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the audio device and decodes `clips`; false, with one log line, when no device opens.
    bool Open(const std::vector<AudioClip>& clips);
    Voice Play(const AudioClip& clip, bool loop, float volume) override;
    void Stop(Voice voice) override;

private:
    int FreeChannel();

    bool open = false;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks;  // null for a clip that failed to decode
    std::vector<Voice> channelVoice;                        // the voice each channel last started
    Voice lastVoice = 0;
};

}  // namespace engine
