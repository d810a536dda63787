// The core of our software mixer: voices of 16-bit samples summed into a 16-bit stereo buffer.
// It knows no device, so it runs the same in tests as in the audio callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

constexpr int MIX_UNITY_GAIN = 1024;  // a voice at full volume

struct MixVoice {
    const std::int16_t* samples = nullptr;  // interleaved, `channels` per frame
    std::size_t frames = 0;
    int channels = 1;           // 1 (heard on both sides) or 2
    std::size_t position = 0;   // the next frame to be heard
    int gain = MIX_UNITY_GAIN;  // 0 to MIX_UNITY_GAIN
    bool loop = false;
    bool active = false;
};

// A volume of 0 to 1 as a voice gain; anything outside (NaN included) is clamped.
int MixGain(float volume);

// Overwrites `out` (left, right, left, ...) with the sum of every active voice, saturated at the
// 16-bit limits rather than wrapped. Voices advance; one that ends without looping turns inactive.
// Allocates nothing, so the audio callback may call it.
void MixVoices(std::span<MixVoice> voices, std::span<std::int16_t> out);

}  // namespace engine
