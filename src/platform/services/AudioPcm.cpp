#include "platform/services/AudioPcm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "platform/services/WavHeader.h"
#include "platform/services/WavSamples.h"

namespace engine {

namespace {
constexpr int HALF_TAPS = 16;  // each side of the output point
constexpr int PHASES = 512;    // the kernel is tabulated at this many fractions of a frame
constexpr double PI = 3.14159265358979323846;

// A Blackman-windowed sinc whose cutoff is `cutoff` of the input's Nyquist: below one when going
// down in rate, so nothing folds back.
class Kernel {
  public:
    explicit Kernel(double cutoff) {
        for (int p = 0; p <= PHASES; ++p) {
            const double frac = static_cast<double>(p) / PHASES;
            double sum = 0;
            for (int k = 0; k < 2 * HALF_TAPS; ++k) {
                const double x = (k - HALF_TAPS + 1) - frac;  // taps at base-15 .. base+16
                const double w = x / HALF_TAPS;
                double v = 0;
                if (std::abs(w) < 1) {
                    const double s = x == 0 ? 1 : std::sin(PI * cutoff * x) / (PI * cutoff * x);
                    const double a = PI * (w + 1);
                    v = s * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
                }
                taps[p][k] = v;
                sum += v;
            }
            for (double& t : taps[p]) t /= sum;  // unity gain at DC for every phase
        }
    }
    // Tap weights for a point `frac` (0 to 1) past an input frame.
    void At(double frac, std::array<double, 2 * HALF_TAPS>& into) const {
        const double at = frac * PHASES;
        const int p = std::min(PHASES - 1, static_cast<int>(at));
        const double t = at - p;
        for (int k = 0; k < 2 * HALF_TAPS; ++k)
            into[k] = taps[p][k] + t * (taps[p + 1][k] - taps[p][k]);
    }

  private:
    std::array<std::array<double, 2 * HALF_TAPS>, PHASES + 1> taps{};
};

std::int16_t ToInt16(double v) {
    return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
}

// One or two channels; more are folded, even ones to the left and odd ones to the right.
std::vector<float> FoldChannels(const std::vector<float>& in, int channels, int& outChannels) {
    outChannels = channels == 1 ? 1 : 2;
    if (channels <= 2) return in;
    const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
    std::vector<float> out(frames * 2);
    const int left = (channels + 1) / 2, right = channels / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        double l = 0, r = 0;
        for (int c = 0; c < channels; ++c) (c % 2 ? r : l) += in[f * channels + c];
        out[2 * f] = static_cast<float>(l / left);
        out[2 * f + 1] = static_cast<float>(r / right);
    }
    return out;
}
}  // namespace

std::size_t ResampledFrames(std::size_t frames, int inRate, int outRate) {
    if (inRate <= 0 || outRate <= 0) return 0;
    const long double exact = static_cast<long double>(frames) * outRate / inRate;
    return static_cast<std::size_t>(std::llround(exact));
}

AudioPcm ConvertToPcm(const std::vector<float>& in, int channels, int inRate, int outRate,
                      bool loop) {
    AudioPcm pcm;
    if (channels < 1 || inRate <= 0 || outRate <= 0 ||
        ResampledFrames(in.size() / static_cast<std::size_t>(channels), inRate, outRate) >
            AUDIO_MAX_FRAMES)
        return pcm;
    const std::vector<float> folded = FoldChannels(in, channels, pcm.channels);
    const std::size_t c = static_cast<std::size_t>(pcm.channels);
    const std::size_t n = folded.size() / c;
    if (inRate == outRate) {
        pcm.frames = n;
        pcm.samples.reserve(n * c);
        for (std::size_t i = 0; i < n * c; ++i) pcm.samples.push_back(ToInt16(folded[i]));
        return pcm;
    }
    const std::size_t m = ResampledFrames(n, inRate, outRate);
    if (n == 0 || m == 0) return pcm;
    // A little under the lower Nyquist keeps the transition band out of hearing range's top.
    // On the heap: 130 kB of taps.
    const auto kernel =
        std::make_unique<Kernel>(0.97 * std::min(1.0, static_cast<double>(outRate) / inRate));
    pcm.frames = m;
    pcm.samples.resize(m * c);
    std::array<double, 2 * HALF_TAPS> w{};
    const auto ni = static_cast<long long>(n);
    for (std::size_t j = 0; j < m; ++j) {
        // Output frame j sits at j * n / m input frames: exact, so a loop closes on itself.
        const unsigned long long num = static_cast<unsigned long long>(j) * n;
        const auto base = static_cast<long long>(num / m);
        kernel->At(static_cast<double>(num % m) / static_cast<double>(m), w);
        for (std::size_t ch = 0; ch < c; ++ch) {
            double acc = 0;
            for (int k = 0; k < 2 * HALF_TAPS; ++k) {
                long long i = base + k - HALF_TAPS + 1;
                if (i < 0 || i >= ni) {
                    if (!loop) continue;
                    i = ((i % ni) + ni) % ni;
                }
                acc += w[k] * folded[static_cast<std::size_t>(i) * c + ch];
            }
            pcm.samples[j * c + ch] = ToInt16(acc);
        }
    }
    return pcm;
}

std::optional<AudioPcm> LoadAudioPcm(const AudioClip& clip, int outRate,
                                     const std::atomic<bool>& cancel, std::string& error) {
    const auto header = ReadWavHeader(clip.file, error);
    if (!header) return std::nullopt;
    // The game's own clips are 16-bit at the device rate: read as they are, they need none of
    // the conversion's copies (a float one of the whole clip, twice the size of the samples).
    if (header->bitsPerSample == 16 && header->format != 3 && header->sampleRate == outRate &&
        (header->channels == 1 || header->channels == 2)) {
        if (header->blockAlign > 0 && header->dataBytes / header->blockAlign > AUDIO_MAX_FRAMES) {
            error = "too long once converted to " + std::to_string(outRate) + " Hz";
            return std::nullopt;
        }
        auto samples = ReadWavSamples16(clip.file, *header, error);
        if (!samples) return std::nullopt;
        if (cancel) {
            error.clear();
            return std::nullopt;
        }
        AudioPcm pcm;
        pcm.channels = header->channels;
        pcm.frames = samples->size() / static_cast<std::size_t>(pcm.channels);
        pcm.samples = std::move(*samples);
        if (pcm.frames == 0) {
            error = "no samples";
            return std::nullopt;
        }
        return pcm;
    }
    const auto samples = ReadWavSamples(clip.file, *header, error);
    if (!samples) return std::nullopt;
    if (cancel) {
        error.clear();
        return std::nullopt;
    }
    const std::size_t frames = samples->size() / static_cast<std::size_t>(header->channels);
    if (ResampledFrames(frames, header->sampleRate, outRate) > AUDIO_MAX_FRAMES) {
        error = "too long once converted to " + std::to_string(outRate) + " Hz";
        return std::nullopt;
    }
    AudioPcm pcm = ConvertToPcm(*samples, header->channels, header->sampleRate, outRate,
                                clip.kind == AudioClip::Kind::Music);
    if (pcm.frames == 0) {
        error = "no samples";
        return std::nullopt;
    }
    return pcm;
}

}  // namespace engine
