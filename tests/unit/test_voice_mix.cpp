#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/services/VoiceMix.h"
#include "platform/services/WavSamples.h"

using namespace engine;

namespace {
using Samples = std::vector<std::int16_t>;

struct VoiceCase {
    Samples samples;
    int channels = 1;
    int gain = MIX_UNITY_GAIN;
    bool loop = false;
    std::size_t position = 0;
    bool active = true;
};

MixVoice Voice(const VoiceCase& c) {
    MixVoice v;
    v.samples = c.samples.data();
    v.frames = c.channels > 0 ? c.samples.size() / c.channels : 0;
    v.channels = c.channels;
    v.gain = c.gain;
    v.loop = c.loop;
    v.position = c.position;
    v.active = c.active;
    return v;
}
}  // namespace

TEST(VoiceMix, MixTable) {
    const std::int16_t MAX = std::numeric_limits<std::int16_t>::max();
    const std::int16_t MIN = std::numeric_limits<std::int16_t>::min();
    const struct {
        const char* what;
        std::vector<VoiceCase> voices;
        std::size_t frames;
        Samples expected;               // left, right, ...
        std::vector<bool> activeAfter;  // per voice
    } cases[] = {
        {"no voice is silence", {}, 2, {0, 0, 0, 0}, {}},
        {"a mono voice is heard on both sides",
         {{{100, -200}}},
         2,
         {100, 100, -200, -200},
         {false}},
        {"a stereo voice keeps its sides", {{{1, 2, 3, 4}, 2}}, 2, {1, 2, 3, 4}, {false}},
        {"gain scales",
         {{{1000, -1000}, 1, MIX_UNITY_GAIN / 4}},
         2,
         {250, 250, -250, -250},
         {false}},
        {"gain 0 is silent but plays on", {{{1000, 1000, 1000}, 1, 0}}, 2, {0, 0, 0, 0}, {true}},
        {"voices add", {{{100}}, {{10, 20}, 2}}, 1, {110, 120}, {false, false}},
        {"the sum saturates high", {{{30000}}, {{30000}}}, 1, {MAX, MAX}, {false, false}},
        {"the sum saturates low",
         {{{-30000, 0}}, {{-30000, 0}}},
         2,
         {MIN, MIN, 0, 0},
         {false, false}},
        {"a voice ends and leaves silence", {{{5, 6}}}, 4, {5, 5, 6, 6, 0, 0, 0, 0}, {false}},
        {"a looping voice wraps around",
         {{{1, 2, 3}, 1, MIX_UNITY_GAIN, true}},
         5,
         {1, 1, 2, 2, 3, 3, 1, 1, 2, 2},
         {true}},
        {"a voice starts where it stopped",
         {{{1, 2, 3}, 1, MIX_UNITY_GAIN, false, 2}},
         2,
         {3, 3, 0, 0},
         {false}},
        {"an inactive voice is not heard",
         {{{7, 7}, 1, MIX_UNITY_GAIN, false, 0, false}},
         1,
         {0, 0},
         {false}},
        {"an empty looping voice is dropped, not spun on",
         {{{}, 1, MIX_UNITY_GAIN, true}},
         2,
         {0, 0, 0, 0},
         {false}},
        {"a voice of three channels is dropped", {{{1, 2, 3}, 3}}, 1, {0, 0}, {false}},
    };
    for (const auto& c : cases) {
        std::vector<MixVoice> voices;
        for (const VoiceCase& v : c.voices) voices.push_back(Voice(v));
        Samples out(c.frames * 2, 12345);
        MixVoices(voices, out);
        EXPECT_EQ(out, c.expected) << c.what;
        for (std::size_t i = 0; i < voices.size(); ++i)
            EXPECT_EQ(voices[i].active, c.activeAfter[i]) << c.what << " voice " << i;
    }
}

TEST(VoiceMix, ALongLoopStaysInStepAcrossBuffersAndChunks) {
    Samples ramp(7);
    for (int i = 0; i < 7; ++i) ramp[i] = static_cast<std::int16_t>(i * 100);
    const VoiceCase loop{ramp, 1, MIX_UNITY_GAIN, true};
    std::vector<MixVoice> voices{Voice(loop)};
    std::size_t frame = 0;
    for (std::size_t size : {1000u, 3u, 517u}) {
        Samples out(size * 2);
        MixVoices(voices, out);
        for (std::size_t i = 0; i < size; ++i, ++frame) {
            ASSERT_EQ(out[2 * i], ramp[frame % 7]) << "frame " << frame;
            ASSERT_EQ(out[2 * i + 1], ramp[frame % 7]) << "frame " << frame;
        }
    }
    EXPECT_TRUE(voices[0].active);
}

TEST(VoiceMix, GainFromVolume) {
    const std::pair<float, int> rows[] = {{0.0f, 0},
                                          {1.0f, MIX_UNITY_GAIN},
                                          {0.5f, MIX_UNITY_GAIN / 2},
                                          {-1.0f, 0},
                                          {7.0f, MIX_UNITY_GAIN},
                                          {std::nanf(""), 0},
                                          {std::numeric_limits<float>::infinity(), MIX_UNITY_GAIN}};
    for (const auto& [volume, gain] : rows) EXPECT_EQ(MixGain(volume), gain) << volume;
}

TEST(WavSamples, DecodeTable) {
    using Bytes = std::vector<unsigned char>;
    const struct {
        const char* what;
        int format, channels, bits;
        Bytes data;
        std::vector<float> expected;
    } cases[] = {
        {"8-bit is unsigned", 1, 1, 8, {0, 128, 255}, {-1.0f, 0.0f, 127 / 128.0f}},
        {"16-bit",
         1,
         2,
         16,
         {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0x00},
         {-1.0f, 32767 / 32768.0f, 0.5f, 0.0f}},
        {"24-bit", 1, 1, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x3F}, {-1.0f, 0.5f - 1 / 8388608.0f}},
        {"32-bit integer", 1, 1, 32, {0x00, 0x00, 0x00, 0xC0}, {-0.5f}},
        {"32-bit float, clamped",
         3,
         1,
         32,
         {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x40},
         {0.5f, 1.0f}},
        {"NaN becomes silence", 3, 1, 32, {0x00, 0x00, 0xC0, 0x7F}, {0.0f}},
        {"a partial last frame is dropped",
         1,
         2,
         16,
         {1, 0, 2, 0, 3},
         {1 / 32768.0f, 2 / 32768.0f}},
    };
    for (const auto& c : cases) {
        WavHeader h;
        h.format = c.format;
        h.channels = c.channels;
        h.bitsPerSample = c.bits;
        h.blockAlign = c.channels * c.bits / 8;
        h.sampleRate = 8000;
        std::string error;
        const auto got = DecodeWavSamples(c.data, h, error);
        ASSERT_TRUE(got) << c.what << ": " << error;
        EXPECT_EQ(*got, c.expected) << c.what;
    }
    WavHeader floats16;
    floats16.format = 3, floats16.channels = 1, floats16.bitsPerSample = 16,
    floats16.blockAlign = 2;
    std::string error;
    EXPECT_FALSE(DecodeWavSamples({0, 0}, floats16, error));
    EXPECT_FALSE(error.empty());
}
