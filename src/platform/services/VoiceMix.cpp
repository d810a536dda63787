#include "platform/services/VoiceMix.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr std::size_t CHUNK_FRAMES = 256;

// Adds up to `want` frames of `v` into `acc` (stereo); returns the frames added.
std::size_t AddVoice(MixVoice& v, std::int32_t* acc, std::size_t want) {
    std::size_t done = 0;
    while (done < want && v.active) {
        const std::size_t n = std::min(want - done, v.frames - v.position);
        const std::int16_t* s = v.samples + v.position * static_cast<std::size_t>(v.channels);
        std::int32_t* a = acc + done * 2;
        if (v.channels == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t x = (s[i] * v.gain) / MIX_UNITY_GAIN;
                a[2 * i] += x;
                a[2 * i + 1] += x;
            }
        } else {
            for (std::size_t i = 0; i < 2 * n; ++i) a[i] += (s[i] * v.gain) / MIX_UNITY_GAIN;
        }
        done += n;
        v.position += n;
        if (v.position >= v.frames) {
            v.position = 0;
            if (!v.loop) v.active = false;
        }
    }
    return done;
}
}  // namespace

int MixGain(float volume) {
    if (!(volume > 0)) return 0;
    if (volume >= 1) return MIX_UNITY_GAIN;
    return static_cast<int>(std::lround(volume * MIX_UNITY_GAIN));
}

void MixVoices(std::span<MixVoice> voices, std::span<std::int16_t> out) {
    // Silent or broken voices would never advance: drop them before mixing.
    for (MixVoice& v : voices)
        if (v.active && (!v.samples || v.frames == 0 || (v.channels != 1 && v.channels != 2) ||
                         v.position >= v.frames))
            v.active = false;
    std::int32_t acc[CHUNK_FRAMES * 2];
    const std::size_t total = out.size() / 2;
    for (std::size_t at = 0; at < total; at += CHUNK_FRAMES) {
        const std::size_t n = std::min(CHUNK_FRAMES, total - at);
        std::fill(acc, acc + 2 * n, 0);
        for (MixVoice& v : voices)
            if (v.active) AddVoice(v, acc, n);
        for (std::size_t i = 0; i < 2 * n; ++i)
            out[2 * at + i] =
                static_cast<std::int16_t>(std::clamp<std::int32_t>(acc[i], INT16_MIN, INT16_MAX));
    }
    if (out.size() % 2) out.back() = 0;
}

}  // namespace engine
