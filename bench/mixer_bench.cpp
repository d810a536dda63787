// The mixer's cost per second of sound, as the audio callback runs it (1024 frames a call) on the
// game's own clips: the music alone, the music under a busy moment of effects, and a sum loud
// enough to keep the limiter working. Also the one-off cost of converting a clip to the device
// rate. Counters: seconds of sound per second of work ("x realtime").
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/AudioPcm.h"
#include "platform/services/VoiceMix.h"

namespace {

using namespace engine;

AudioPcm Load(const char* folder, const std::string& name) {
    const std::filesystem::path root = GRAINFIT_RESOURCES;
    const AudioClip clip{
        name, root / folder / (name + ".wav"), 0,
        std::string(folder) == "music" ? AudioClip::Kind::Music : AudioClip::Kind::Effect};
    std::string error;
    const std::atomic<bool> never{false};
    auto pcm = LoadAudioPcm(clip, AUDIO_DEVICE_RATE, never, error);
    return pcm ? std::move(*pcm) : AudioPcm{};
}

MixVoice Voice(const AudioPcm& p, int gain = MIX_UNITY_GAIN) {
    return {p.samples.data(), p.frames, p.channels, 0, gain, true, p.frames > 0};
}

// One second of sound a round, in callback-sized pieces; every voice loops so the load holds.
void MixSeconds(benchmark::State& state, std::vector<MixVoice> voices) {
    VoiceMixer mixer;
    std::vector<std::int16_t> buffer(2 * 1024);
    for (auto _ : state) {
        for (int frames = 0; frames < AUDIO_DEVICE_RATE; frames += 1024) {
            mixer.Mix(voices, buffer);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void MusicAlone(benchmark::State& state) {
    const AudioPcm music = Load("music", "background");
    MixSeconds(state, {Voice(music)});
}
BENCHMARK(MusicAlone)->Unit(benchmark::kMicrosecond);

// A combo: the music, the piece laid, the word, the diamond and clicks, all at once.
void MusicAndSixEffects(benchmark::State& state) {
    const AudioPcm music = Load("music", "background"), lay = Load("sounds", "lay_object"),
                   word = Load("sounds", "You_have_got_it"), clear = Load("sounds", "clear_1_row"),
                   diamond = Load("sounds", "get_diamond"), click = Load("sounds", "click"),
                   tap = Load("sounds", "tap_object");
    MixSeconds(state, {Voice(music), Voice(lay), Voice(word), Voice(clear), Voice(diamond),
                       Voice(click), Voice(tap)});
}
BENCHMARK(MusicAndSixEffects)->Unit(benchmark::kMicrosecond);

// Sixteen loud voices: the limiter turns down most of the time.
void SixteenLoudVoicesLimited(benchmark::State& state) {
    const AudioPcm music = Load("music", "m_game_bg"), word = Load("sounds", "Fantastic");
    std::vector<MixVoice> voices;
    for (int i = 0; i < 8; ++i) {
        voices.push_back(Voice(music));
        voices.back().position = static_cast<std::size_t>(i) * 4410;
        voices.push_back(Voice(word));
        voices.back().position = static_cast<std::size_t>(i) * 3000 % word.frames;
    }
    MixSeconds(state, voices);
}
BENCHMARK(SixteenLoudVoicesLimited)->Unit(benchmark::kMicrosecond);

// Converting a 32 kHz loop of 10 s to the device rate, once per clip at load.
void ConvertTenSecondsFrom32k(benchmark::State& state) {
    std::vector<float> in(320000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>((i * 7919 % 2000) / 2000.0 - 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertToPcm(in, 1, 32000, AUDIO_DEVICE_RATE, true));
    state.counters["x realtime"] = benchmark::Counter(
        10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ConvertTenSecondsFrom32k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
