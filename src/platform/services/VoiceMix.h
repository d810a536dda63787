// The core of our software mixer: voices of 16-bit samples summed into a 16-bit stereo buffer,
// through a look-ahead limiter so that a loud sum is turned down smoothly instead of clipped.
// It knows no device, so it runs the same in tests, in the audio callback and into a file.
#pragma once

#include <array>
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

class VoiceMixer {
  public:
    // The limiter looks this many frames ahead, so everything is heard LATENCY frames (1.4 ms)
    // after it was mixed.
    static constexpr std::size_t LOOKAHEAD = 64;
    static constexpr std::size_t LATENCY = LOOKAHEAD - 1;
    static constexpr float CEILING = 29204;  // -1 dBFS: the loudest sample the mix ever holds

    // Overwrites `out` (left, right, left, ...) with the sum of every active voice. Voices advance;
    // one that ends without looping turns inactive. Allocates nothing, so the audio callback may
    // call it.
    void Mix(std::span<MixVoice> voices, std::span<std::int16_t> out);

    // The lowest limiter gain since the last call (1 when it never acted); resets it.
    float TakeLowestGain();
    // Samples that reached the 16-bit limits, since the start; the limiter keeps it at 0.
    std::uint64_t ClampedSamples() const { return clamped; }

  private:
    struct Frame {
        float left = 0, right = 0;
    };
    std::array<Frame, LOOKAHEAD> delay{};  // what is heard LOOKAHEAD frames later
    std::array<float, LOOKAHEAD> need{};   // the gain each delayed frame needs to stay under
    std::array<float, LOOKAHEAD> held{};   // the smoothed gain, averaged into the applied one
    std::size_t at = 0;                    // ring position, the same for all three
    std::size_t needing = 0;               // entries of `need` below 1
    std::size_t reduced = 0;               // entries of `held` below 1
    double heldSum = LOOKAHEAD;
    float release = 1;  // the held gain, which climbs back slowly
    float lowest = 1;
    std::uint64_t clamped = 0;
    bool primed = false;
};

}  // namespace engine
