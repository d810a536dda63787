// Recording the mix into a WAV file on the game clock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/services/AudioFileOutput.h"
#include "platform/services/WavHeader.h"
#include "platform/services/WavSamples.h"
#include "unit/TestWorld.h"

using namespace engine;

namespace {
// Writes the lowest byte first, as WAV files store numbers: 44100 is 0xAC44, so four bytes come
// out as 44 AC 00 00.
std::string Le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A mono 16-bit WAV at the device rate whose samples count up from 1.
AudioClip Ramp(const TempDir& dir, const std::string& name, int frames, AudioClip::Kind kind) {
    std::string data;
    // Sample n holds the value n, so a recorded value tells which frame of the clip was heard.
    // Lengths must stay at or below 32767, the largest signed 16-bit sample.
    for (int i = 1; i <= frames; ++i) data += Le(static_cast<std::uint16_t>(i), 2);
    // PCM, one channel, 44100 frames a second, 88200 bytes a second, 2 bytes a frame, 16 bits a
    // sample.
    const std::string fmt =
        Le(1, 2) + Le(1, 2) + Le(44100, 4) + Le(88200, 4) + Le(2, 2) + Le(16, 2);
    // The RIFF size counts all that follows its own field: 100 frames make 200 bytes of data and a
    // body of 236.
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" +
                             Le(static_cast<std::uint32_t>(data.size()), 4) + data;
    std::ofstream(dir.File(name + ".wav"), std::ios::binary)
        << "RIFF" << Le(static_cast<std::uint32_t>(body.size()), 4) << body;
    return {name, dir.File(name + ".wav"), frames / 44100.0, kind};
}

struct Recorded {
    WavHeader header;
    std::vector<float> samples;
};

// A file that cannot be read fails the test here and gives an empty result, so callers may compare
// without checking for it first.
Recorded Read(const std::string& file) {
    std::string error;
    const auto h = ReadWavHeader(file, error);
    EXPECT_TRUE(h) << error;
    if (!h) return {};
    const auto s = ReadWavSamples(file, *h, error);
    EXPECT_TRUE(s) << error;
    return {*h, s ? *s : std::vector<float>{}};
}
}  // namespace

TEST(AudioFileOutput, FramesOfTheGameClockBecomeWholeFramesOfSound) {
    const struct {
        const char* what;
        std::vector<double> frames;  // seconds of each Advance
        std::size_t expected;        // frames recorded
    } cases[] = {
        {"sixty frames of 1/60 s are one second", std::vector<double>(60, 1.0 / 60), 44100},
        {"one frame of 1/60 s", {1.0 / 60}, 735},
        {"uneven frames add up before rounding", {0.01, 0.01, 0.01}, 1323},
        {"time that is not time adds nothing",
         {-1, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()},
         0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        AudioFileOutput out;
        std::string error;
        ASSERT_TRUE(out.Open(dir.File("mix.wav"), {}, error)) << error;
        // Sound is made from the seconds handed in, not from real time: 1/60 s at 44100 Hz is 735
        // frames, and three steps of 0.01 s make 1323.
        for (double s : c.frames) out.Advance(s);
        out.Close();
        const Recorded r = Read(dir.File("mix.wav"));
        EXPECT_EQ(r.header.channels, 2) << c.what;
        EXPECT_EQ(r.header.sampleRate, 44100) << c.what;
        EXPECT_EQ(r.header.bitsPerSample, 16) << c.what;
        // A frame takes 4 bytes, two channels of 2 bytes each, so 735 frames are 2940 bytes.
        EXPECT_EQ(r.header.dataBytes, c.expected * 4) << c.what;
    }
}

TEST(AudioFileOutput, VoicesAreHeardOnBothSidesUntilTheyEndOrStop) {
    TempDir dir;
    LogCapture log;
    const AudioClip effect = Ramp(dir, "tick", 100, AudioClip::Kind::Effect);
    const AudioClip music = Ramp(dir, "tune", 1000, AudioClip::Kind::Music);
    const AudioClip missing{"gone", dir.File("gone.wav"), 1, AudioClip::Kind::Effect};
    AudioFileOutput out;
    // Zero is the answer for a voice that did not start; the checks below rely on the same
    // meaning.
    EXPECT_EQ(out.Play(effect, false, 1), 0u) << "nothing plays before Open";
    std::string error;
    // The tune is left out of this list and still plays later, so naming a clip here is not a
    // condition for playing it.
    ASSERT_TRUE(out.Open(dir.File("mix.wav"), {effect, missing}, error)) << error;
    EXPECT_TRUE(log.Contains("gone.wav")) << "an unreadable clip is logged";
    EXPECT_EQ(out.Play(missing, false, 1), 0u);
    EXPECT_NE(out.Play(effect, false, 1), 0u);
    const auto tune = out.Play(music, true, 1);
    EXPECT_NE(tune, 0u);
    out.Advance(1.0 / 60);  // 735 frames: the effect once, the loop from frame 0 to 734
    out.Stop(tune);
    out.Advance(1.0 / 60);
    out.Close();
    out.Advance(1.0 / 60);  // after Close: not recorded
    const Recorded r = Read(dir.File("mix.wav"));
    ASSERT_EQ(r.samples.size(), 2u * 1470);
    for (std::size_t f = 0; f < 1470; ++f) {
        // The mixer delays its output by LATENCY frames, so the recording opens with that much
        // silence and frame f holds what was mixed LATENCY frames earlier.
        const long mixed = static_cast<long>(f) - static_cast<long>(VoiceMixer::LATENCY);
        long want = 0;
        // Mixed frame 50 is 51 from the tune plus 51 from the effect, 102 in all. Frame 734 has
        // the tune alone at 735, and from 735 on the stopped tune leaves silence.
        if (mixed >= 0 && mixed < 735) want = mixed % 1000 + 1 + (mixed < 100 ? mixed + 1 : 0);
        // Samples are read as fractions of full scale; times 32768 they are the 16-bit numbers
        // again.
        ASSERT_EQ(std::lround(r.samples[2 * f] * 32768), want) << "frame " << f;
        ASSERT_EQ(r.samples[2 * f], r.samples[2 * f + 1]) << "frame " << f;
    }
    EXPECT_TRUE(log.Contains(" 0 clamped samples"));
}

TEST(AudioFileOutput, AFileThatCannotBeWrittenIsAClearError) {
    TempDir dir;
    AudioFileOutput out;
    std::string error;
    EXPECT_FALSE(out.Open(dir.File("no/such/folder/mix.wav"), {}, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // After a failed Open the output stays usable as a silent one: time may pass, and Play answers
    // 0.
    out.Advance(1);
    EXPECT_EQ(out.Play(Ramp(dir, "tick", 10, AudioClip::Kind::Effect), false, 1), 0u);
}
