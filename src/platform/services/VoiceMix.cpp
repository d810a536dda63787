#include "platform/services/VoiceMix.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr std::size_t CHUNK_FRAMES = 256;
// Per frame, the held gain climbs this share of the way back to the gain needed: about 50 ms.
constexpr float RELEASE = 1.0f / (0.05f * 44100);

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

std::int16_t ToSample(float v, std::uint64_t& clamped) {
    // Rounded half away from zero, as lround does, without its library call.
    const long r = static_cast<long>(v + (v < 0 ? -0.5f : 0.5f));
    if (r > INT16_MAX || r < INT16_MIN) ++clamped;
    return static_cast<std::int16_t>(std::clamp<long>(r, INT16_MIN, INT16_MAX));
}
}  // namespace

int MixGain(float volume) {
    if (!(volume > 0)) return 0;
    if (volume >= 1) return MIX_UNITY_GAIN;
    return static_cast<int>(std::lround(volume * MIX_UNITY_GAIN));
}

float VoiceMixer::TakeLowestGain() {
    const float g = lowest;
    lowest = 1;
    return g;
}

void VoiceMixer::Mix(std::span<MixVoice> voices, std::span<std::int16_t> out) {
    if (!primed) {
        need.fill(1);
        held.fill(1);
        primed = true;
    }
    // Silent or broken voices would never advance: drop them before mixing.
    for (MixVoice& v : voices)
        if (v.active && (!v.samples || v.frames == 0 || (v.channels != 1 && v.channels != 2) ||
                         v.position >= v.frames))
            v.active = false;
    std::int32_t acc[CHUNK_FRAMES * 2];
    const std::size_t total = out.size() / 2;
    for (std::size_t start = 0; start < total; start += CHUNK_FRAMES) {
        const std::size_t n = std::min(CHUNK_FRAMES, total - start);
        std::fill(acc, acc + 2 * n, 0);
        for (MixVoice& v : voices)
            if (v.active) AddVoice(v, acc, n);
        for (std::size_t i = 0; i < n; ++i) {
            const float l = static_cast<float>(acc[2 * i]), r = static_cast<float>(acc[2 * i + 1]);
            const float peak = std::max(std::abs(l), std::abs(r));
            const float needed = peak > CEILING ? CEILING / peak : 1.0f;
            needing += (needed < 1) - (need[at] < 1);
            delay[at] = {l, r};
            need[at] = needed;
            // The oldest frame is heard now; every gain averaged below still saw its need.
            const Frame heard = delay[(at + 1) % LOOKAHEAD];
            // The least gain any frame of the look-ahead needs; it falls at once and rises slowly.
            float least = 1;
            if (needing)
                for (float g : need) least = std::min(least, g);
            release = least < release ? least : release + (least - release) * RELEASE;
            if (release > 0.99999f && least == 1) release = 1;
            // Averaged over the look-ahead, the gain is already down when a peak comes out and
            // never above what any frame in reach needs.
            reduced += (release < 1) - (held[at] < 1);
            heldSum += static_cast<double>(release) - held[at];
            held[at] = release;
            if (!reduced) heldSum = LOOKAHEAD;
            const float gain = std::min(1.0f, static_cast<float>(heldSum / LOOKAHEAD));
            lowest = std::min(lowest, gain);
            at = (at + 1) % LOOKAHEAD;
            out[2 * (start + i)] = ToSample(heard.left * gain, clamped);
            out[2 * (start + i) + 1] = ToSample(heard.right * gain, clamped);
        }
    }
    if (out.size() % 2) out.back() = 0;
}

}  // namespace engine
