// What a player hears, recorded with --audio-out while the game is played through its console:
// each effect at its loudness, a combo over the music limited but never clamped, and both music
// loops going round sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loudness.h"
#include "loudness_targets.h"
#include "platform/services/VoiceMix.h"
#include "platform/services/WavHeader.h"
#include "platform/services/WavSamples.h"
#include "scenario/BoardMoves.h"
#include "scenario/GameProcess.h"

namespace fs = std::filesystem;

namespace {
using Dir = ScenarioDir;
using Pcm = std::vector<short>;
constexpr int RATE = 44100;

// Interleaved 16-bit samples of a WAV file; `channels` set from its header.
Pcm ReadPcm(const fs::path& file, int& channels) {
    std::string error;
    const auto header = engine::ReadWavHeader(file, error);
    EXPECT_TRUE(header) << file << ": " << error;
    if (!header) return {};
    channels = header->channels;
    EXPECT_EQ(header->sampleRate, RATE) << file;
    EXPECT_EQ(header->bitsPerSample, 16) << file;
    const auto samples = engine::ReadWavSamples(file, *header, error);
    Pcm out;
    if (samples)
        for (float v : *samples) out.push_back(static_cast<short>(std::lround(v * 32768)));
    return out;
}

// The left and right channels of a recording.
struct Recording {
    Pcm left, right;
};
Recording ReadRecording(const fs::path& file) {
    int channels = 0;
    const Pcm both = ReadPcm(file, channels);
    EXPECT_EQ(channels, 2);
    Recording r;
    for (std::size_t i = 0; i + 1 < both.size(); i += 2) {
        r.left.push_back(both[i]);
        r.right.push_back(both[i + 1]);
    }
    return r;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stretches of sound parted by at least a quarter second of silence (dither aside).
std::vector<std::pair<std::size_t, std::size_t>> Stretches(const Pcm& s) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const std::size_t gap = RATE / 4;
    std::size_t quiet = gap;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) <= 2) {
            ++quiet;
            continue;
        }
        if (quiet >= gap)
            found.push_back({i, i + 1});
        else
            found.back().second = i + 1;
        quiet = 0;
    }
    return found;
}

double LoudestOf(const Pcm& s, std::size_t from, std::size_t to) {
    return loud::maxOf(loud::shortTerm16(Pcm(s.begin() + from, s.begin() + to), 1, RATE));
}

// The effects an answer of `sounds` lists.
std::vector<std::string> Effects(GameProcess& g) {
    std::vector<std::string> names;
    const nlohmann::json answer = g.Send("sounds");
    for (const auto& n : answer["effects"]) names.push_back(n.get<std::string>());
    return names;
}

// A full board whose rows, columns and squares each hold a blocked cell, but for row 4, column 4
// and the middle square, which lack only the free cell [4][4]: the 1 x 1 piece that goes there
// completes all three at once.
std::string OneHoleBoard() {
    int b[9][9];
    for (auto& col : b)
        for (int& v : col) v = 0;
    for (int x = 0; x < 9; ++x) b[x][(3 * (x % 3) + x / 3) % 9] = 100;
    b[4][4] = -1;
    std::string text;
    for (int k = 0; k < 81; ++k) text += (k ? "," : "") + std::to_string(b[k / 9][k % 9]);
    return text;
}

// Plays a clear of a row, a column and a square over the music and records it.
void PlayCombo(const std::string& dataDir, const fs::path& wav, std::vector<std::string>* heard,
               std::string* log) {
    GameProcess g(dataDir, {"--seed", "5", "--audio-out", wav.string()});
    g.Send("store set run_tutorial 0");
    g.Send("store set savegamegrainfit \"" + OneHoleBoard() + "\"");
    g.Send("store set currentScoregrainfit 50");
    g.Send("tap PlayButton");
    g.Send("step 0.5");
    g.Send("tap ContinueButton");
    g.Send("step 1");
    Effects(g);
    DragSingle(g, 1, 4, 4, 2.0f);
    if (heard) *heard = Effects(g);
    EXPECT_EQ(g.Finish(), 0);
    if (log) *log = g.Stderr();
}

// Where in `heard` the loop `music` starts: the offset at which the recording matches it sample
// for sample over a stretch from `probe` frames into the music; -1 when it never does.
long FindLoop(const Pcm& heard, const Pcm& music, std::size_t probe, std::size_t searchFrames) {
    const std::size_t length = 4096;
    for (std::size_t o = 0; o < searchFrames && o + probe + length <= heard.size(); ++o) {
        std::size_t k = 0;
        while (k < length && heard[o + probe + k] == music[probe + k]) ++k;
        if (k == length) return static_cast<long>(o);
    }
    return -1;
}
}  // namespace

TEST(Mix, EachEffectIsHeardAtItsLoudness) {
    Dir data;
    const fs::path wav = data.path / "effects.wav";
    std::vector<std::string> played;
    {
        GameProcess g(data.str(), {"--audio-out", wav.string()});
        // Music off first, as the player would: every effect after it plays alone.
        g.Send("tap MusicButton");
        g.Send("step 1");
        Effects(g);
        g.Send("store set run_tutorial 0");
        g.Send("store set savegamegrainfit \"" + DeadEndBoard() + "\"");
        g.Send("store set currentScoregrainfit 50");
        // Then a plain placement on the free cell [0][8], picked up and laid a while apart.
        // The Play button's click is heard through the scene it loads.
        const std::string steps[] = {"tap ShopButton",
                                     "tap ShopCloseButton",
                                     "tap PlayButton",
                                     "tap ContinueButton",
                                     "world down 0 -4.68",
                                     "world move " + DropPoint(0, 8),
                                     "world up " + DropPoint(0, 8)};
        for (const std::string& step : steps) {
            g.Send(step);
            g.Send("step 1.2");
            for (const std::string& e : Effects(g)) played.push_back(e);
        }
        EXPECT_EQ(g.Finish(), 0);
    }
    const std::vector<std::string> expected = {"click", "click", "click", "click", "tap_object",
                                               "lay_object"};
    ASSERT_EQ(played, expected) << "one effect per step, and the move is a plain placement";
    const Recording r = ReadRecording(wav);
    EXPECT_EQ(r.left, r.right) << "mono clips are heard alike on both sides";
    // What came before the music button's step (a moment of music and the button's click) is
    // left out.
    auto stretches = Stretches(r.left);
    std::erase_if(stretches,
                  [](const auto& s) { return s.first < static_cast<std::size_t>(RATE); });
    ASSERT_EQ(stretches.size(), played.size()) << "each effect apart, nothing else heard";
    for (std::size_t i = 0; i < played.size(); ++i) {
        const auto [from, to] = stretches[i];
        const double lufs = LoudestOf(r.left, from, to);
        const loud::Target* target = loud::targetFor(played[i]);
        ASSERT_NE(target, nullptr) << played[i];
        EXPECT_NEAR(lufs, target->lufs, loud::kFileTolerance + 0.2) << played[i] << " as heard";
    }
}

TEST(Mix, AComboOverTheMusicIsLimitedNeverClampedAndRecordsTheSameEveryTime) {
    Dir data, again;
    const fs::path wav = data.path / "combo.wav", wav2 = again.path / "combo.wav";
    std::vector<std::string> heard;
    std::string log;
    PlayCombo(data.str(), wav, &heard, &log);
    ASSERT_EQ(heard, (std::vector<std::string>{"tap_object", "lay_object", "Good"}))
        << "the piece and the clear's word start in the same frame";
    const Recording r = ReadRecording(wav);
    ASSERT_GT(r.left.size(), static_cast<std::size_t>(3 * RATE));
    const auto loudest = [](const Pcm& s) {
        int peak = 0;
        for (short v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    };
    EXPECT_LE(std::max(loudest(r.left), loudest(r.right)),
              static_cast<int>(engine::VoiceMixer::CEILING) + 1)
        << "under -1 dBFS, never at the 16-bit limits";
    EXPECT_NE(log.find(" 0 clamped samples"), std::string::npos) << log;
    // The limiter only trims the top: the combo still sounds at least as loud as its word.
    const double mix = LoudestOf(r.left, 0, r.left.size());
    EXPECT_GE(mix, loud::targetFor("Good")->lufs - 0.5) << "the word is not squashed";
    EXPECT_EQ(log.find("limiter down to -3"), std::string::npos) << log;

    PlayCombo(again.str(), wav2, nullptr, nullptr);
    EXPECT_TRUE(Bytes(wav) == Bytes(wav2)) << "the same seed and script, the same file";
}

TEST(Mix, BothMusicLoopsGoRoundSampleForSample) {
    const struct {
        const char* music;
        std::vector<std::string> script;  // after start-up; ends with a long step
        double seconds;                   // recorded in all
    } cases[] = {
        {"background", {"step 57"}, 57},
        // The falling-brick game, paused at once: its music plays on and nothing else does.
        {"m_game_bg",
         {"store set run_tutorial 0", "tap ClassicButton", "step 0.2", "key down escape",
          "key up escape", "step 48"},
         48.3},
    };
    for (const auto& c : cases) {
        Dir data;
        const fs::path wav = data.path / "music.wav";
        {
            GameProcess g(data.str(), {"--audio-out", wav.string()});
            for (const std::string& line : c.script) g.Send(line);
            EXPECT_EQ(g.Send("sounds")["music"], nlohmann::json::array({c.music})) << c.music;
            EXPECT_EQ(g.Finish(), 0);
        }
        int channels = 0;
        const Pcm music = ReadPcm(
            fs::path(GRAINFIT_RESOURCES) / "music" / (std::string(c.music) + ".wav"), channels);
        ASSERT_EQ(channels, 1);
        const Recording r = ReadRecording(wav);
        ASSERT_GT(r.left.size(), static_cast<std::size_t>((c.seconds - 0.5) * RATE)) << c.music;
        const long start = FindLoop(r.left, music, 5 * RATE, 3 * RATE);
        ASSERT_GE(start, 0) << c.music << " is not heard as it is in its file";
        const std::size_t n = music.size(), from = static_cast<std::size_t>(start) + 5 * RATE;
        ASSERT_GT(r.left.size(), start + n + RATE) << c.music << ": the recording passes the seam";
        std::size_t mismatches = 0, first = 0;
        for (std::size_t t = from; t < r.left.size(); ++t)
            if (r.left[t] != music[(t - start) % n] || r.right[t] != r.left[t]) {
                if (!mismatches++) first = t;
            }
        EXPECT_EQ(mismatches, 0u) << c.music << ": the loop is " << n
                                  << " frames and joins as its file does; first off at "
                                  << (first - start) << " frames into the loop";
        // The seam's step is one the music takes anyway.
        std::vector<int> steps;
        for (std::size_t t = from + 1; t < r.left.size(); ++t)
            steps.push_back(std::abs(r.left[t] - r.left[t - 1]));
        std::sort(steps.begin(), steps.end());
        const int seam = std::abs(r.left[start + n] - r.left[start + n - 1]);
        EXPECT_LE(seam, steps[steps.size() * 999 / 1000]) << c.music;
    }
}
