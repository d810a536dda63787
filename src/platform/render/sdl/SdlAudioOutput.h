// Makes the audio service heard through SDL's audio device with a small mixer of our own: each
// clip converted once to the device's format (AudioPcm) and kept (effects at Open; music, megabytes of it,
// on its first play and in the background, so that play never stalls a frame), each voice on a
// slot of its own, mixed in the audio callback. A clip already in the device's format (the
// game's own all are) is not copied: it is read from its file's pages as it plays (MappedPcm).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/AudioOutput.h"
#include "platform/services/AudioPcm.h"
#include "platform/services/MappedPcm.h"
#include "platform/services/VoiceMix.h"

namespace engine {

class SdlAudioOutput final : public AudioOutput {
  public:
    static constexpr int FREQUENCY = AUDIO_DEVICE_RATE;
    static constexpr int MAX_VOICES = 64;    // a Play beyond it is refused until a voice ends

    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the audio device and readies the effects among `clips`; false, with one log line,
    // when no device opens.
    bool Open(const std::vector<AudioClip>& clips);
    // A music clip's first play starts converting it; its voice is heard once that is done.
    Voice Play(const AudioClip& clip, bool loop, float volume) override;
    void Stop(Voice voice) override;
    // Converts a late music clip whose voices were waiting for its file.
    void Arrived(const AudioClip& clip) override;

  private:
    struct Track {
        AudioClip clip;
        // Set once, under the device lock: the samples, or `failed`.
        std::unique_ptr<AudioPcm> pcm;
        std::unique_ptr<MappedPcm> mapped;  // a clip already in the device's format: read in place
        bool failed = false;
        std::thread converter;  // music only
    };

    Track& TrackOf(const AudioClip& clip);
    void Convert(Track& track);  // any thread; publishes under the device lock
    // Points the slot's voice at the track's samples; under the device lock.
    void Attach(int slot, const Track& track);
    static void Callback(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device = 0;
    std::atomic<bool> closing{false};
    std::map<std::string, std::unique_ptr<Track>, std::less<>> tracks;  // main thread only
    // Under the device lock: the callback mixes `voices`; a slot waiting for its music has a
    // `waiting` track and is not active yet.
    std::array<MixVoice, MAX_VOICES> voices{};
    std::array<Voice, MAX_VOICES> voiceIds{};
    std::array<const Track*, MAX_VOICES> waiting{};
    std::array<MappedPcm*, MAX_VOICES> streamed{};  // the mapped clip a slot plays, if any
    VoiceMixer mixer;  // the callback's own
    Voice lastVoice = 0;
};

}  // namespace engine
