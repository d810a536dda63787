/*
 * Checks the sound path from WAV bytes to mixed output. WAV data is decoded to floats and
 * converted to 16-bit samples at the device rate, or mapped straight from the file when it already
 * has that format; the mixer then adds voices into interleaved stereo and limits loud sums. The
 * separate ways of getting samples are compared with each other, so the shortcuts must match the
 * full conversion exactly. The mixer's output lags its input by LATENCY frames, and the tests that
 * read single output frames allow for that. Mix voices point at samples they do not own, so the
 * sample buffers must outlive every Mix call that reads them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/services/AudioPcm.h"
#include "platform/services/MappedPcm.h"
#include "platform/services/VoiceMix.h"
#include "platform/services/WavSamples.h"

using namespace engine;

namespace {
using Samples = std::vector<std::int16_t>;

// One voice of the mix table, together with the samples it plays. The tables fill it by position,
// so the order of the fields matters: samples, channels, gain, loop, position, active.
struct VoiceCase {
    Samples samples;
    int channels = 1;
    int gain = MIX_UNITY_GAIN;
    bool loop = false;
    std::size_t position = 0;
    bool active = true;
};

// The voice points into c.samples, so c must outlive it and its samples must not be resized
// meanwhile.
MixVoice Voice(const VoiceCase& c) {
    MixVoice v;
    v.samples = c.samples.data();
    // Frames count one sample per channel: four samples in stereo are 2 frames. The test for a
    // positive count keeps a bad channel number from dividing by zero.
    v.frames = c.channels > 0 ? c.samples.size() / c.channels : 0;
    v.channels = c.channels;
    v.gain = c.gain;
    v.loop = c.loop;
    v.position = c.position;
    v.active = c.active;
    return v;
}

// A mono voice over `s`, which must outlive it.
MixVoice Mono(const Samples& s) {
    MixVoice v;
    v.samples = s.data();
    v.frames = s.size();
    v.active = true;
    return v;
}

// Mixes `frames` frames as heard: the limiter's latency of silence first is dropped.
Samples MixHeard(VoiceMixer& mixer, std::vector<MixVoice>& voices, std::size_t frames) {
    // Filled with a value that is not silence, so the zeros expected below must have been written
    // by Mix and cannot be left over from the buffer. The factor 2 is for left and right.
    Samples out((frames + VoiceMixer::LATENCY) * 2, 12345);
    mixer.Mix(voices, out);
    for (std::size_t i = 0; i < VoiceMixer::LATENCY * 2; ++i) EXPECT_EQ(out[i], 0) << i;
    return Samples(out.begin() + VoiceMixer::LATENCY * 2, out.end());
}
}  // namespace

// Each row is mixed for its own frames plus the limiter's latency, so activeAfter is the state
// that much further on. That is why the silent voice has 100 samples: it must still be playing by
// then. The ceiling row adds 14602 twice to get 29204 and expects it unchanged, so the limiter
// must leave a sum at the ceiling alone.
TEST(VoiceMix, MixTable) {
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
        {"gain 0 is silent but plays on", {{Samples(100, 1000), 1, 0}}, 2, {0, 0, 0, 0}, {true}},
        {"voices add", {{{100}}, {{10, 20}, 2}}, 1, {110, 120}, {false, false}},
        {"a sum at the ceiling passes", {{{14602}}, {{14602}}}, 1, {29204, 29204}, {false, false}},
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
        // A new mixer for each row, so that no delayed samples or lowered gain carry over from the
        // row before.
        VoiceMixer mixer;
        EXPECT_EQ(MixHeard(mixer, voices, c.frames), c.expected) << c.what;
        for (std::size_t i = 0; i < voices.size(); ++i)
            EXPECT_EQ(voices[i].active, c.activeAfter[i]) << c.what << " voice " << i;
    }
}

// The voice's position and the limiter's delay must both carry over between Mix calls. The latency
// shows once, at the very start, and not again in each buffer.
TEST(VoiceMix, ALongLoopStaysInStepAcrossBuffersAndChunks) {
    Samples ramp(7);
    // Each of the seven positions has its own value, so a loop that slips by even one frame is
    // caught.
    for (int i = 0; i < 7; ++i) ramp[i] = static_cast<std::int16_t>(i * 100);
    const VoiceCase loop{ramp, 1, MIX_UNITY_GAIN, true};
    std::vector<MixVoice> voices{Voice(loop)};
    VoiceMixer mixer;
    std::size_t frame = 0;
    // None of the sizes is a multiple of 7, so buffers start in the middle of the loop: after 1000
    // frames the voice stands at position 6, and after 1003 at position 2.
    for (std::size_t size : {1000u, 3u, 517u}) {
        Samples out(size * 2);
        mixer.Mix(voices, out);
        for (std::size_t i = 0; i < size; ++i, ++frame) {
            const std::int16_t want =
                frame < VoiceMixer::LATENCY ? 0 : ramp[(frame - VoiceMixer::LATENCY) % 7];
            ASSERT_EQ(out[2 * i], want) << "frame " << frame;
            ASSERT_EQ(out[2 * i + 1], want) << "frame " << frame;
        }
    }
    EXPECT_TRUE(voices[0].active);
}

// Loud sums of every shape: each stays under the ceiling, nothing reaches the 16-bit limits, and
// the limiter lets go again once the loud part has passed.
TEST(VoiceMix, ALoudSumIsLimitedNotClipped) {
    auto sine = [](double amplitude, double hz, std::size_t frames) {
        Samples s(frames);
        for (std::size_t i = 0; i < frames; ++i)
            s[i] = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * 3.14159265358979 * hz * i / 44100)));
        return s;
    };
    Samples step(4000, 0);
    // The edge goes from silence to full scale within one frame, which the limiter can only meet
    // in time by looking ahead.
    std::fill(step.begin() + 1000, step.begin() + 2000, 32767);  // a square edge at full scale
    Samples impulse(4000, 0);
    impulse[1500] = -32768;
    // The bounds follow from ceiling over peak, with the ceiling near 29204. Two sines in phase
    // reach 65534, which needs a gain of about 0.446; the step over the sine can reach 57767,
    // about 0.506; the impulse over the bed reaches 37768, about 0.773. Each maxGain lies a little
    // above that, so a limiter that did not react enough fails.
    const struct {
        const char* what;
        std::vector<Samples> voices;  // mono, all starting together
        float maxGain;                // the limiter must come down at least this far
    } cases[] = {
        {"two full-scale sines in phase", {sine(32767, 440, 4000), sine(32767, 440, 4000)}, 0.46f},
        {"eight voices of a chord",
         {sine(20000, 262, 4000), sine(20000, 330, 4000), sine(20000, 392, 4000),
          sine(20000, 523, 4000), sine(20000, 659, 4000), sine(20000, 784, 4000),
          sine(20000, 1047, 4000), sine(20000, 1319, 4000)},
         0.5f},
        {"a full-scale step over a loud sine", {step, sine(25000, 100, 4000)}, 0.6f},
        {"a lone full-scale impulse over a quiet bed", {impulse, Samples(4000, -5000)}, 0.78f},
    };
    for (const auto& c : cases) {
        std::vector<MixVoice> voices;
        for (const Samples& s : c.voices) voices.push_back(Mono(s));
        VoiceMixer mixer;
        // One second of output for voices of 4000 frames, so the long silent tail gives the gain
        // time to climb back before the quiet voice is tried.
        Samples out(2 * 44100);
        mixer.Mix(voices, out);
        int peak = 0;
        for (std::int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
        // One step of room for rounding to whole samples.
        EXPECT_LE(peak, static_cast<int>(VoiceMixer::CEILING) + 1) << c.what;
        // No sample may have needed a hard clamp; the gain alone has to hold the sum down.
        EXPECT_EQ(mixer.ClampedSamples(), 0u) << c.what;
        EXPECT_LT(mixer.TakeLowestGain(), c.maxGain) << c.what;
        // Reading the lowest gain also resets it to 1, so a second read must come straight after
        // the first, with no Mix between.
        EXPECT_EQ(mixer.TakeLowestGain(), 1.0f) << c.what << ": the lowest gain is taken once";
        // Well after the voices ended the gain is back at 1: a quiet voice passes unchanged.
        const Samples wave{1000, -1000, 1000, -1000};
        std::vector<MixVoice> quiet{Mono(wave)};
        // The same mixer is used again, and its delay still holds LATENCY frames of the earlier
        // silence, so the quiet voice is heard after them. Offset 0 there is the left of its first
        // frame, and offset 3 the right of its second.
        Samples later(2 * (4 + VoiceMixer::LATENCY));
        mixer.Mix(quiet, later);
        EXPECT_EQ(later[2 * VoiceMixer::LATENCY], 1000) << c.what;
        EXPECT_EQ(later[2 * VoiceMixer::LATENCY + 3], -1000) << c.what;
    }
}

// A loud sum turns down smoothly: the gain glides down over the look-ahead before the loud part
// and climbs back slowly after it, so the limiter adds no click of its own.
TEST(VoiceMix, TheLimiterGlidesInsteadOfStepping) {
    // The bed alone, at 20000, stays under the ceiling; with the burst in frames 1000 to 1999 the
    // sum is 40000 and has to be turned down.
    Samples bed(3000, 20000), burst(3000, 0);
    std::fill(burst.begin() + 1000, burst.begin() + 2000, 20000);
    std::vector<MixVoice> voices{Mono(bed), Mono(burst)};
    VoiceMixer mixer;
    Samples out(2 * 3000);
    mixer.Mix(voices, out);
    std::vector<double> gain;  // heard over mixed, per frame
    for (std::size_t t = VoiceMixer::LATENCY; t < 3000; ++t) {
        const std::size_t mixed = t - VoiceMixer::LATENCY;
        // Output frame t carries what was mixed LATENCY frames earlier, so dividing the two gives
        // the gain for that mixed frame, and gain[i] belongs to frame i of the bed. The bed is
        // never zero, so neither is the divisor.
        gain.push_back(out[2 * t] / (bed[mixed] + static_cast<double>(burst[mixed])));
    }
    // About 0.73 for a ceiling near 29204.
    const double needed = VoiceMixer::CEILING / 40000.0;
    double steepest = 0;
    for (std::size_t i = 1; i < gain.size(); ++i)
        steepest = std::max(steepest, std::abs(gain[i] - gain[i - 1]));
    // A straight glide from 1 to the needed gain over LOOKAHEAD frames changes by this much per
    // frame; the extra thousandth leaves room for rounding.
    EXPECT_LE(steepest, (1 - needed) / VoiceMixer::LOOKAHEAD + 1e-3)
        << "spread over the look-ahead";
    // Frame 1500 is the middle of the burst, 999 the last frame before it, 900 a hundred frames
    // before it, and 2200 and 2900 lie 200 and 900 frames after its end. Changing the burst or the
    // look-ahead means choosing these points again.
    EXPECT_NEAR(gain[1500], needed, 1e-3) << "held down through the burst";
    EXPECT_LT(gain[999], 1.0 - (1 - needed) / 2) << "already half way down before the burst";
    EXPECT_GT(gain[900], 0.999) << "but not long before";
    EXPECT_LT(gain[2200], needed + 0.05) << "comes back slowly";
    EXPECT_GT(gain[2900], gain[2200] + 0.03) << "but comes back";
}

// Converting clips to the device rate: lengths as exact as whole frames allow, level kept, and a
// loop joined to itself through the conversion as smoothly as anywhere inside it.
TEST(AudioPcm, ConversionKeepsLengthLevelAndTheLoopsSeam) {
    // The odd extra frames keep lengths from converting evenly. With a device rate of 44100, 96017
    // frames at 32000 come to 132323.43, so 132323 is the only whole length within half a frame.
    const struct {
        int rate;
        int channels;
        std::size_t frames;
        bool loop;
    } cases[] = {
        {32000, 1, 32000 * 3 + 17, true}, {22050, 2, 22050 * 2 + 5, true},
        {48000, 1, 48000 * 2 + 1, true},  {44100, 2, 44100, true},
        {32000, 1, 1000, false},          {8000, 1, 7, false},
    };
    for (const auto& c : cases) {
        // Whole cycles of a 441 Hz sine fill the clip, so its loop is continuous by itself.
        const double cycles = std::max(1.0, std::round(441.0 * c.frames / c.rate));
        std::vector<float> in;
        // Each channel is shifted by one radian from the one before, so reading the wrong channel
        // would miss the sine checked below.
        for (std::size_t i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                in.push_back(static_cast<float>(
                    0.5 * std::sin(2 * 3.14159265358979 * cycles * i / c.frames + ch)));
        const AudioPcm pcm = ConvertToPcm(in, c.channels, c.rate, AUDIO_DEVICE_RATE, c.loop);
        const double exact = static_cast<double>(c.frames) * AUDIO_DEVICE_RATE / c.rate;
        const std::string what = std::to_string(c.rate) + " Hz, " + std::to_string(c.frames);
        EXPECT_LE(std::abs(static_cast<double>(pcm.frames) - exact), 0.5) << what;
        ASSERT_EQ(pcm.channels, c.channels) << what;
        ASSERT_EQ(pcm.samples.size(), pcm.frames * c.channels) << what;
        // Clips that do not loop are checked for length and layout only; the sine comparison below
        // assumes a signal that goes on round the seam.
        if (!c.loop) continue;
        // Frame j of the loop sits at j / frames of the way round: the sine there, ends included.
        int worst = 0;
        for (std::size_t j = 0; j < pcm.frames; ++j) {
            // 0.5 of full scale is 16384. The phase is measured against the real whole number of
            // output frames, not the exact length, because a loop must fit its cycles into the
            // frames it has.
            const double want = 16384 * std::sin(2 * 3.14159265358979 * cycles * j / pcm.frames);
            worst = std::max(worst, static_cast<int>(std::abs(pcm.samples[j * c.channels] - want)));
        }
        EXPECT_LE(worst, 40) << what << ": level and phase kept, the seam included";
    }
}

TEST(AudioPcm, TheDeviceRateIsCopiedExactlyAndManyChannelsFoldIntoTwo) {
    std::vector<float> in;
    // Dividing by 32768, a power of two, is exact in a float, so the samples can be expected back
    // to the last bit, both extremes included.
    for (int v : {-32768, -1, 0, 1, 32767}) in.push_back(v / 32768.0f);
    const AudioPcm same = ConvertToPcm(in, 1, AUDIO_DEVICE_RATE, AUDIO_DEVICE_RATE, true);
    EXPECT_EQ(same.samples, (Samples{-32768, -1, 0, 1, 32767}));
    // Four channels: the first and third make the left, the second and fourth the right.
    const AudioPcm folded = ConvertToPcm({0.5f, 0.25f, 0.0f, 0.25f}, 4, 44100, 44100, false);
    EXPECT_EQ(folded.channels, 2);
    EXPECT_EQ(folded.samples, (Samples{8192, 8192}));
    // No input and a rate of 0 both give an empty result instead of a division by zero.
    EXPECT_EQ(ConvertToPcm({}, 1, 32000, 44100, true).frames, 0u);
    EXPECT_EQ(ConvertToPcm({0.1f}, 1, 0, 44100, true).frames, 0u);
    // Two thousand frames claiming one frame a second would become 88 million: refused.
    EXPECT_EQ(ConvertToPcm(std::vector<float>(2000, 0.1f), 1, 1, 44100, false).frames, 0u);
}

namespace {
// A WAV file of `data` as its data chunk; `claimed` bytes in the header when not zero.
std::filesystem::path WriteWav(const std::filesystem::path& file, int format, int channels,
                               int rate, int bits, const std::vector<unsigned char>& data,
                               std::uint32_t claimed = 0) {
    std::vector<unsigned char> b;
    // WAV numbers are little-endian; writing byte by byte keeps the file the same whatever the
    // host's byte order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    // A claimed size larger than the data makes a file that looks cut short. Zero means the real
    // size is written, so an empty data chunk needs no claim.
    const std::uint32_t size = claimed ? claimed : static_cast<std::uint32_t>(data.size());
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk with its
    // header and 8 for the data header make 36, plus the samples.
    u32(36 + size);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(static_cast<unsigned>(format));
    u16(static_cast<unsigned>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
    // Bytes per frame: stereo in 16 bits gives 4.
    u16(static_cast<unsigned>(channels * bits / 8));
    u16(static_cast<unsigned>(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(size);
    b.insert(b.end(), data.begin(), data.end());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when its path is returned.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return file;
}
}  // namespace

// Clips at the device rate in 16 bits are read as they are, without the float copy the other
// formats go through: what comes out must be what the conversion would have made, and a file
// cut short must fail the same way.
TEST(AudioPcm, AClipReadAsItIsMatchesTheConversionsResult) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("grainfit_pcm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> ramp;
    // 600 samples climbing from -32768 to 32523 in steps of 109, so nearly the whole 16-bit range
    // is covered, and a swapped byte or lost sign would show.
    for (int i = 0; i < 600; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 109 - 32768);
        ramp.push_back(static_cast<unsigned char>(v));
        ramp.push_back(static_cast<unsigned char>(v >> 8));
    }
    // 1201 bytes are 300 stereo frames of 4 bytes and one byte over, which has to be dropped.
    std::vector<unsigned char> odd = ramp;
    odd.push_back(7);  // a partial last frame
    // The cut-short row claims 4000 bytes where only 1200 follow. The 8-bit row reads the same
    // 1200 bytes as 1200 samples.
    const struct {
        const char* what;
        int format, channels, rate, bits;
        std::vector<unsigned char> data;
        std::uint32_t claimed;
        bool loads;
    } cases[] = {
        {"mono at the device rate", 1, 1, AUDIO_DEVICE_RATE, 16, ramp, 0, true},
        {"stereo with a partial last frame", 1, 2, AUDIO_DEVICE_RATE, 16, odd, 0, true},
        {"extensible header", 0xFFFE, 2, AUDIO_DEVICE_RATE, 16, ramp, 0, true},
        {"another rate is converted", 1, 1, 32000, 16, ramp, 0, true},
        {"8-bit is converted", 1, 1, AUDIO_DEVICE_RATE, 8, ramp, 0, true},
        {"cut short", 1, 1, AUDIO_DEVICE_RATE, 16, ramp, 4000, false},
        {"no samples", 1, 1, AUDIO_DEVICE_RATE, 16, {}, 0, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto file = WriteWav(dir / (std::to_string(n++) + ".wav"), c.format, c.channels,
                                   c.rate, c.bits, c.data, c.claimed);
        // Both kinds are tried because music is converted as a loop and an effect is not, which
        // the expected result below has to follow.
        for (const auto kind : {AudioClip::Kind::Effect, AudioClip::Kind::Music}) {
            const std::atomic<bool> never{false};
            std::string error;
            const auto pcm =
                LoadAudioPcm(AudioClip{"clip", file, 0, kind}, AUDIO_DEVICE_RATE, never, error);
            ASSERT_EQ(pcm.has_value(), c.loads) << c.what << ": " << error;
            if (!pcm) {
                // A clip that does not load must also say why.
                EXPECT_FALSE(error.empty()) << c.what;
                continue;
            }
            // The expected samples take the long way round: header, float samples, then
            // conversion.
            const auto header = ReadWavHeader(file, error);
            ASSERT_TRUE(header) << c.what;
            const auto floats = ReadWavSamples(file, *header, error);
            ASSERT_TRUE(floats) << c.what;
            const AudioPcm want = ConvertToPcm(*floats, c.channels, c.rate, AUDIO_DEVICE_RATE,
                                               kind == AudioClip::Kind::Music);
            EXPECT_EQ(pcm->channels, want.channels) << c.what;
            EXPECT_EQ(pcm->frames, want.frames) << c.what;
            EXPECT_EQ(pcm->samples, want.samples) << c.what;
        }
    }
    std::filesystem::remove_all(dir);
}

// Music in the device's format is played from its file's pages, which are let go behind the
// playhead: what the mixer reads must stay the clip's samples however often pages are dropped,
// round the loop and back, and any other format is left to the conversion.
TEST(MappedPcm, ReadsTheSamplesTheLoadWouldGiveAndKeepsThemAcrossDrops) {
    const auto file = std::filesystem::path(GRAINFIT_RESOURCES) / "music" / "background.wav";
    std::string error;
    const auto mapped = MappedPcm::Open(file, AUDIO_DEVICE_RATE, error);
    ASSERT_TRUE(mapped) << error;
    const std::atomic<bool> never{false};
    const auto loaded = LoadAudioPcm(AudioClip{"background", file, 0, AudioClip::Kind::Music},
                                     AUDIO_DEVICE_RATE, never, error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(mapped->Frames(), loaded->frames);
    ASSERT_EQ(mapped->Channels(), loaded->channels);
    const std::size_t n = loaded->samples.size();
    // Twice round the loop in mixer-sized pieces, reading every sample as the mixer would.
    std::size_t wrong = 0;
    // The second pass reads again pages the first may have dropped, so they must come back from
    // the file with the same samples.
    for (std::size_t pass = 0; pass < 2; ++pass)
        for (std::size_t at = 0; at < mapped->Frames(); at += 1024) {
            // Called before the piece is read: everything from `at` on is still needed, and only
            // what lies before it may be let go.
            mapped->Played(at);
            // The last piece is usually shorter than 1024 frames, so its end is held to the
            // clip's.
            const std::size_t end = std::min(n, (at + 1024) * loaded->channels);
            // Mismatches are counted rather than expected one by one, so a broken map gives one
            // failure instead of one for every sample.
            for (std::size_t i = at * loaded->channels; i < end; ++i)
                wrong += mapped->Samples()[i] != loaded->samples[i];
        }
    EXPECT_EQ(wrong, 0u);
    // Two bytes per sample make n * 2 the size of the whole clip in memory.
    EXPECT_LT(mapped->ResidentBytes(), n * 2) << "the pages behind the playhead were let go";

    const auto dir =
        std::filesystem::temp_directory_path() / ("grainfit_map_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<unsigned char> two = {1, 0, 2, 0};
    // Whatever cannot be played straight from the page, or claims more data than the file holds,
    // must be refused with a message and never half opened.
    const struct {
        const char* what;
        int format, channels, rate, bits;
        std::uint32_t claimed;
    } refused[] = {
        {"another rate", 1, 1, 32000, 16, 0},
        {"8-bit", 1, 1, AUDIO_DEVICE_RATE, 8, 0},
        {"float", 3, 1, AUDIO_DEVICE_RATE, 32, 0},
        {"cut short", 1, 1, AUDIO_DEVICE_RATE, 16, 4000},
    };
    int k = 0;
    for (const auto& c : refused) {
        const auto wav = WriteWav(dir / (std::to_string(k++) + ".wav"), c.format, c.channels,
                                  c.rate, c.bits, two, c.claimed);
        // Emptied for each row, so a message left by the previous one cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(MappedPcm::Open(wav, AUDIO_DEVICE_RATE, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_FALSE(MappedPcm::Open(dir / "missing.wav", AUDIO_DEVICE_RATE, error));

    // A file cut short while it plays (another copy of the resources written over it): what is
    // gone reads as silence, what is left as before, and the game goes on.
    std::vector<unsigned char> tone;
    // 40000 samples of 0x1234, low byte first: 80000 bytes, enough to reach over many memory
    // pages.
    for (int i = 0; i < 40000; ++i) tone.insert(tone.end(), {0x34, 0x12});
    const auto cut = WriteWav(dir / "cut.wav", 1, 1, AUDIO_DEVICE_RATE, 16, tone);
    const auto playing = MappedPcm::Open(cut, AUDIO_DEVICE_RATE, error);
    ASSERT_TRUE(playing) << error;
    // Asking also clears the answer, so this both checks the starting state and leaves it false
    // for what follows.
    EXPECT_FALSE(MappedPcm::AnyCutShort());
    EXPECT_EQ(playing->Samples()[39999], 0x1234);
    // Sample 10 sits at byte 64, behind the 44-byte header, and stays in the file; sample 39999,
    // at byte 80042, is gone. On POSIX systems, touching a mapped page wholly past the end of its
    // file raises SIGBUS, which would normally end the process.
    std::filesystem::resize_file(cut, 1000);
    EXPECT_EQ(playing->Samples()[10], 0x1234) << "the pages still in the file";
    long sum = 0;
    // Reads the whole clip so that the lost pages are really touched. The sum has to fall short of
    // 40000 times 0x1234, since the missing samples count as 0.
    for (std::size_t i = 0; i < playing->Frames(); ++i) sum += playing->Samples()[i];
    EXPECT_EQ(playing->Samples()[39999], 0);
    EXPECT_LT(sum, 40000L * 0x1234);
    EXPECT_TRUE(MappedPcm::AnyCutShort());
    EXPECT_FALSE(MappedPcm::AnyCutShort()) << "told once";
    std::filesystem::remove_all(dir);
}

// Every clip the game ships is read from its file's pages: each maps, all at once (as the
// window's sound holds them), to exactly the samples the load would have copied.
TEST(MappedPcm, EveryClipOfTheGameMapsToTheSamplesTheLoadGives) {
    // Holds every map until the test ends, so all of them are open at the same time.
    std::vector<std::unique_ptr<MappedPcm>> held;
    for (const char* folder : {"sounds", "music"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(GRAINFIT_RESOURCES) / folder)) {
            if (entry.path().extension() != ".wav") continue;
            const std::string name = entry.path().filename().string();
            std::string error;
            auto mapped = MappedPcm::Open(entry.path(), AUDIO_DEVICE_RATE, error);
            ASSERT_TRUE(mapped) << name << ": " << error;
            // Reading ahead may only bring pages in sooner; the comparison below shows that the
            // samples stay the same.
            mapped->ReadAhead();
            const std::atomic<bool> never{false};
            // Effect is used for the music too: a clip that maps is already at the device rate,
            // where samples are copied exactly whether it loops or not.
            const auto loaded = LoadAudioPcm(AudioClip{name, entry.path(), 0, AudioClip::Kind::Effect},
                                             AUDIO_DEVICE_RATE, never, error);
            ASSERT_TRUE(loaded) << name << ": " << error;
            EXPECT_EQ(mapped->Frames(), loaded->frames) << name;
            EXPECT_EQ(mapped->Channels(), loaded->channels) << name;
            EXPECT_TRUE(std::equal(loaded->samples.begin(), loaded->samples.end(), mapped->Samples()))
                << name;
            held.push_back(std::move(mapped));
        }
    // Without a lower bound, an empty folder would let the test pass with nothing compared.
    EXPECT_GE(held.size(), 20u) << "the effects and the music";
}

TEST(VoiceMix, GainFromVolume) {
    // Volumes outside 0 to 1 are held to that range. NaN has its own row because it compares false
    // with everything and can slip through an ordinary clamp; it must come out as 0.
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
    // Integers are divided by half their range, so the lowest value is exactly -1 and the highest
    // just under 1: in 8 bits, centred on 128, 255 gives 127/128. In 24 bits, FF FF 3F is 4194303,
    // and over 8388608 that is one step below 0.5. The divisors are powers of two, so the floats
    // can be compared exactly.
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
        // Whole frames are cut by this size: in the last row it is 4, so five bytes make one
        // stereo frame and the fifth is dropped.
        h.blockAlign = c.channels * c.bits / 8;
        h.sampleRate = 8000;
        std::string error;
        const auto got = DecodeWavSamples(c.data, h, error);
        ASSERT_TRUE(got) << c.what << ": " << error;
        EXPECT_EQ(*got, c.expected) << c.what;
    }
    // Float samples of 16 bits are not supported, so decoding must fail with a message instead of
    // reading them as integers.
    WavHeader floats16;
    floats16.format = 3, floats16.channels = 1, floats16.bitsPerSample = 16,
    floats16.blockAlign = 2;
    std::string error;
    EXPECT_FALSE(DecodeWavSamples({0, 0}, floats16, error));
    EXPECT_FALSE(error.empty());
}

// The game's own loudest moments, from its files: a piece laid with each clear's word over the
// board's music, a brick stopping with each line word over the brick music, at positions all
// round each loop. None reaches the ceiling, and the levels leave the limiter little to do.
TEST(VoiceMix, TheGamesOwnCombosOverItsMusicStayUnderTheCeiling) {
    const std::filesystem::path root = GRAINFIT_RESOURCES;
    // Reports a clip that fails to load and hands back an empty one, because gtest's ASSERT macros
    // cannot be used in a lambda that returns a value.
    auto load = [&](const char* folder, const std::string& name) {
        const AudioClip clip{
            name, root / folder / (name + ".wav"), 0,
            std::string(folder) == "music" ? AudioClip::Kind::Music : AudioClip::Kind::Effect};
        std::string error;
        const std::atomic<bool> never{false};
        auto pcm = LoadAudioPcm(clip, AUDIO_DEVICE_RATE, never, error);
        EXPECT_TRUE(pcm) << name << ": " << error;
        return pcm ? *pcm : AudioPcm{};
    };
    const struct {
        const char* music;
        const char* placed;
        std::vector<std::string> words;
    } cases[] = {
        {"background",
         "lay_object",
         {"clear_1_row", "Nice", "Good", "Super", "Great", "Fantastic", "You_have_got_it"}},
        {"m_game_bg", "brick_stop", {"s_clean", "Nice", "Good", "Super", "Great", "Fantastic"}},
    };
    for (const auto& c : cases) {
        const AudioPcm music = load("music", c.music), placed = load("sounds", c.placed);
        // With no music frames the loop over positions would not run once, and the checks would
        // pass on nothing.
        ASSERT_GT(music.frames, 0u);
        for (const std::string& word : c.words) {
            const AudioPcm said = load("sounds", word);
            float lowest = 1;
            // Half a second between starting points, so the effects meet quiet and loud parts all
            // round the loop.
            for (std::size_t at = 0; at < music.frames; at += AUDIO_DEVICE_RATE / 2) {
                // Fills MixVoice by position, so it depends on the order of its fields. The voice
                // points into p, which here is always a clip that outlives the mix.
                auto voice = [](const AudioPcm& p, std::size_t position, bool loop) {
                    return MixVoice{p.samples.data(), p.frames, p.channels, position,
                                    MIX_UNITY_GAIN,   loop,     true};
                };
                // The music loops, so a start near its end runs on over the seam, while the effect
                // and the word both begin at frame 0, their loudest overlap.
                std::vector<MixVoice> voices{voice(music, at, true), voice(placed, 0, false),
                                             voice(said, 0, false)};
                // A new mixer for each position, so a gain still lowered by the last one cannot
                // affect this one.
                VoiceMixer mixer;
                // Long enough for the last frame of the word to come out of the limiter's delay.
                Samples out(2 * (said.frames + VoiceMixer::LATENCY));
                mixer.Mix(voices, out);
                int peak = 0;
                for (std::int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
                ASSERT_LE(peak, static_cast<int>(VoiceMixer::CEILING) + 1) << word << " at " << at;
                ASSERT_EQ(mixer.ClampedSamples(), 0u) << word << " at " << at;
                lowest = std::min(lowest, mixer.TakeLowestGain());
            }
            // A gain of 0.7 is about -3.1 dB. The lowest value is taken over all positions, so a
            // single bad spot in the loop is enough to fail.
            EXPECT_GT(lowest, 0.7f) << c.music << " with " << c.placed << " and " << word
                                    << ": more than 3 dB of limiting means the levels are off";
        }
    }
}
