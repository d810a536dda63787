// A clip's samples in the mixer's format: 16-bit at the device rate, one or two channels. A
// looping clip keeps its length and its seam through the rate conversion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/AudioOutput.h"

namespace engine {

constexpr int AUDIO_DEVICE_RATE = 44100;  // frames per second of every output
// The longest clip once converted (25 minutes): a file claiming a tiny rate must not make a
// conversion of gigabytes.
constexpr std::size_t AUDIO_MAX_FRAMES = std::size_t{1} << 26;

struct AudioPcm {
    std::vector<std::int16_t> samples;  // interleaved
    int channels = 1;
    std::size_t frames = 0;
};

// The frames a clip of `frames` at `inRate` has at `outRate`: the nearest whole number.
std::size_t ResampledFrames(std::size_t frames, int inRate, int outRate);

// Interleaved floats of `channels` at `inRate` as PCM at `outRate`; more than two channels are
// folded into two. With `loop` the clip is read as a circle, so its end runs into its start.
// Nothing (no frames) past AUDIO_MAX_FRAMES or for a rate or channel count below one.
AudioPcm ConvertToPcm(const std::vector<float>& in, int channels, int inRate, int outRate,
                      bool loop);

// Reads and converts the file of `clip` (music loops); nothing, with the reason in `error`, when it
// cannot be read, and nothing with `error` empty when `cancel` was set meanwhile.
std::optional<AudioPcm> LoadAudioPcm(const AudioClip& clip, int outRate,
                                     const std::atomic<bool>& cancel, std::string& error);

}  // namespace engine
