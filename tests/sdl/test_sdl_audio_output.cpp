// The SDL audio output on SDL's dummy audio driver, which runs the real callback thread.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/render/sdl/SdlAudioOutput.h"
#include "platform/services/Log.h"

using engine::AudioClip;
using engine::SdlAudioOutput;
namespace fs = std::filesystem;

namespace {
// Emits the low byte first, as WAV headers and samples need. Le(22050, 4) takes 0x5622 and gives
// the bytes 22 56 00 00.
std::string Le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A mono 16-bit WAV of `frames` frames of a quiet square wave.
std::string Wav(int rate, int frames) {
    std::string data;
    // Fifty frames at -2000, then fifty at 2000, so one wave lasts 100 frames. The cast keeps the
    // two's complement bits: -2000 becomes 0xF830, stored as 30 F8.
    for (int i = 0; i < frames; ++i)
        data += Le(static_cast<std::uint16_t>(i / 50 % 2 ? 2000 : -2000), 2);
    // The byte rate is rate * 2 because a mono 16-bit frame takes two bytes. The fields add up to
    // the 16 bytes that the chunk header below announces.
    const std::string fmt =
        Le(1, 2) + Le(1, 2) + Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2);
    // The RIFF size counts everything from "WAVE" on. For 100 frames that is 36 bytes of headers
    // plus 200 of samples, 236.
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" +
                             Le(static_cast<std::uint32_t>(data.size()), 4) + data;
    return "RIFF" + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

class SdlAudioOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so it needs a string it may change.
        std::string pattern = (fs::temp_directory_path() / "grainfit_audio_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // SDL looks at this hint when audio starts, so it must be set before a test calls Open.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        engine::Log::SetSink(
            [this](engine::Log::Level, std::string_view line) { log += std::string(line) + "\n"; });
    }
    void TearDown() override {
        // The sink holds `this`, so it has to go before the fixture does.
        engine::Log::SetSink(nullptr);
        fs::remove_all(dir);
    }
    AudioClip Clip(const std::string& name, const std::string& bytes,
                   AudioClip::Kind kind = AudioClip::Kind::Effect) {
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before the clip is returned.
        std::ofstream(dir / (name + ".wav"), std::ios::binary) << bytes;
        return {name, dir / (name + ".wav"), 1, kind};
    }

    fs::path dir;
    std::string log;
};
}  // namespace

TEST_F(SdlAudioOutputTest, VoicesAreCappedAndStopOnlyEndsTheVoiceThatOwnsTheSlot) {
    // Ten seconds each, so none ends while the test runs.
    const AudioClip longEffect = Clip("long", Wav(22050, 220500));
    SdlAudioOutput out;
    ASSERT_TRUE(out.Open({longEffect})) << log;
    // A set drops duplicates, so a repeated id would leave it smaller than MAX_VOICES.
    std::set<SdlAudioOutput::Voice> started;
    for (int i = 0; i < SdlAudioOutput::MAX_VOICES; ++i) {
        const auto v = out.Play(longEffect, false, 0.5f);
        ASSERT_NE(v, 0u) << i;
        started.insert(v);
    }
    EXPECT_EQ(started.size(), static_cast<std::size_t>(SdlAudioOutput::MAX_VOICES))
        << "every voice its own id";
    EXPECT_EQ(out.Play(longEffect, false, 1), 0u) << "refused when every voice is busy";

    const auto first = *started.begin();
    out.Stop(first);
    // All other voices are still busy, so this one can only get the slot just freed.
    const auto reused = out.Play(longEffect, true, 1);
    EXPECT_NE(reused, 0u) << "a stopped voice frees its slot";
    EXPECT_NE(reused, first);
    out.Stop(first);  // stale: its slot now belongs to `reused`
    EXPECT_EQ(out.Play(longEffect, false, 1), 0u) << "a stale Stop left the new voice playing";
    // Neither the 0 of a refused Play nor a made-up id may free a slot, which the refusal below
    // confirms.
    out.Stop(0);
    out.Stop(987654321);
    EXPECT_EQ(out.Play(longEffect, false, 1), 0u);
    EXPECT_EQ(log.find("Audio:"), std::string::npos) << log;
}

TEST_F(SdlAudioOutputTest, MusicIsConvertedOnFirstPlayAndBrokenClipsAreLoggedOnce) {
    const AudioClip music = Clip("tune", Wav(32000, 64000), AudioClip::Kind::Music);
    // The length is passed because the literal holds zero bytes, where a plain C string would end.
    const AudioClip broken = Clip("broken", std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    // A music file that goes bad before its first play shows it was not read at Open.
    const AudioClip lateMusic = Clip("late", Wav(32000, 100), AudioClip::Kind::Music);
    {
        SdlAudioOutput out;
        ASSERT_TRUE(out.Open({broken, music, lateMusic})) << log;
        // Open has already returned, so only a later read can meet these bytes.
        std::ofstream(lateMusic.file, std::ios::binary | std::ios::trunc) << "not audio";

        EXPECT_NE(out.Play(music, true, 0.3f), 0u) << "answered at once, heard once converted";
        EXPECT_NE(out.Play(music, true, 0.3f), 0u);
        // The result is left unchecked; the failure is looked for in the log after closing.
        out.Play(lateMusic, true, 1);
        EXPECT_EQ(out.Play(broken, false, 1), 0u);
        EXPECT_EQ(out.Play(broken, false, 1), 0u);
    }  // closing waits for the conversions
    std::size_t brokenLines = 0;
    // Stepping `at` past each match keeps find from returning the same one forever.
    for (std::size_t at = 0; (at = log.find("broken.wav", at)) != std::string::npos; ++at)
        ++brokenLines;
    EXPECT_EQ(brokenLines, 1u) << log;
    EXPECT_NE(log.find("late.wav"), std::string::npos) << log;
    EXPECT_EQ(log.find("tune.wav"), std::string::npos) << log;
}

TEST_F(SdlAudioOutputTest, VoicesWaitingForTheirMusicCountAndCanBeStopped) {
    // Ten seconds of sound, played looping, so no voice ends by itself.
    const AudioClip music = Clip("tune", Wav(32000, 320000), AudioClip::Kind::Music);
    SdlAudioOutput out;
    ASSERT_TRUE(out.Open({music})) << log;
    std::vector<SdlAudioOutput::Voice> started;
    for (int i = 0; i < SdlAudioOutput::MAX_VOICES; ++i)
        started.push_back(out.Play(music, true, 1));
    EXPECT_EQ(std::count(started.begin(), started.end(), 0u), 0);
    EXPECT_EQ(out.Play(music, true, 1), 0u);
    // One stop must free exactly one slot: the next Play succeeds and the one after is refused.
    out.Stop(started[5]);
    EXPECT_NE(out.Play(music, true, 1), 0u);
    EXPECT_EQ(out.Play(music, true, 1), 0u);
}

TEST_F(SdlAudioOutputTest, NoDeviceMeansSilenceAndOneLogLine) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "no_such_driver");
    const AudioClip effect = Clip("e", Wav(44100, 100));
    {
        SdlAudioOutput out;
        EXPECT_FALSE(out.Open({effect}));
        EXPECT_EQ(out.Play(effect, false, 1), 0u);
        out.Stop(1);
    }
    // Hints outlive the fixture, so the driver is put back for whatever runs next in this process.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::size_t lines = 0;
    // The sink ends each message with a newline, so counting newlines counts messages.
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("No audio device"), std::string::npos) << log;
}
