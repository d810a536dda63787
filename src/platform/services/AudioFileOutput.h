// Hears the game into a WAV file instead of a device, for tests and tools: the same mixer, fed on
// the game clock, so the same seed and script always give the same bytes (16-bit stereo at the
// device rate).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/AudioOutput.h"
#include "platform/services/AudioPcm.h"
#include "platform/services/VoiceMix.h"

namespace engine {

class AudioFileOutput final : public AudioOutput {
  public:
    static constexpr int MAX_VOICES = 64;  // as many as the device output mixes

    AudioFileOutput() = default;
    ~AudioFileOutput() override { Close(); }
    AudioFileOutput(const AudioFileOutput&) = delete;
    AudioFileOutput& operator=(const AudioFileOutput&) = delete;

    // Creates `file` and converts the effects among `clips`; false, with the reason in `error`,
    // when the file cannot be written.
    bool Open(const std::filesystem::path& file, const std::vector<AudioClip>& clips,
              std::string& error);
    Voice Play(const AudioClip& clip, bool loop, float volume) override;
    void Stop(Voice voice) override;

    // Mixes the next `seconds` of sound (one frame's) onto the end of the file.
    void Advance(double seconds);
    // Completes the file's header and closes it; later frames are not recorded. Logs one line
    // with what was recorded.
    void Close();

  private:
    struct Track {
        std::unique_ptr<AudioPcm> pcm;  // null when the clip cannot be read
    };
    const Track& TrackOf(const AudioClip& clip);
    void Fail(const std::string& why);

    std::filesystem::path path;
    std::ofstream file;
    std::map<std::string, Track, std::less<>> tracks;
    std::array<MixVoice, MAX_VOICES> voices{};
    std::array<Voice, MAX_VOICES> voiceIds{};
    Voice lastVoice = 0;
    VoiceMixer mixer;
    std::vector<std::int16_t> block;
    double seconds = 0;           // asked for so far
    std::uint64_t framesOut = 0;  // written so far
    float lowestGain = 1;
};

}  // namespace engine
