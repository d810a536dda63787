/*
 * Records the game's mixed sound as a 16-bit stereo WAV file. Open writes a header of length zero
 * and decodes the effects, Play claims one of a fixed set of mixer slots, Advance mixes as many
 * frames as the clock has moved and appends them, and Close goes back to write the real length.
 * Slots point straight into the decoded samples, so the track table must keep them for as long as
 * voices can play. Nothing is played or mixed while no file is open.
 */
#include "platform/services/AudioFileOutput.h"

#include <cmath>
#include <cstdio>

#include "platform/services/Log.h"

namespace engine {

namespace {
constexpr int CHANNELS = 2;
constexpr std::uint32_t HEADER_BYTES = 44;
constexpr std::uint64_t FRAME_BYTES = CHANNELS * 2;
// RIFF sizes are 32-bit: past this the file stops growing (about 6.7 hours).
constexpr std::uint64_t MAX_FRAMES = (0xFFFFFFFFull - HEADER_BYTES) / FRAME_BYTES;

// Least significant byte first, as RIFF wants: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void Le(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void WriteHeader(std::ofstream& out, std::uint64_t frames) {
    const auto data = static_cast<std::uint32_t>(frames * FRAME_BYTES);
    out.write("RIFF", 4);
    Le(out, HEADER_BYTES - 8 + data, 4);
    out.write("WAVEfmt ", 8);
    Le(out, 16, 4);
    Le(out, 1, 2);  // integer PCM
    Le(out, CHANNELS, 2);
    Le(out, AUDIO_DEVICE_RATE, 4);
    Le(out, AUDIO_DEVICE_RATE * FRAME_BYTES, 4);
    Le(out, FRAME_BYTES, 2);
    Le(out, 16, 2);
    out.write("data", 4);
    Le(out, data, 4);
}
}  // namespace

bool AudioFileOutput::Open(const std::filesystem::path& to, const std::vector<AudioClip>& clips,
                           std::string& error) {
    Close();
    file.open(to, std::ios::binary | std::ios::trunc);
    if (file) WriteHeader(file, 0);
    if (!file) {
        error = "cannot write " + to.string();
        // A fresh stream is closed and free of error flags, so Play and Advance do nothing after a
        // failed Open.
        file = std::ofstream();
        return false;
    }
    path = to;
    seconds = 0;
    framesOut = 0;
    for (const AudioClip& clip : clips)
        if (clip.kind == AudioClip::Kind::Effect) TrackOf(clip);
    return true;
}

const AudioFileOutput::Track& AudioFileOutput::TrackOf(const AudioClip& clip) {
    // An entry without samples counts as found too, so a clip that failed to decode is logged once
    // and not tried again.
    if (auto it = tracks.find(clip.name); it != tracks.end()) return it->second;
    Track& track = tracks[clip.name];
    // Music too is converted here, before its first frame is mixed: a recording never waits.
    const std::atomic<bool> never{false};
    std::string error;
    if (auto pcm = LoadAudioPcm(clip, AUDIO_DEVICE_RATE, never, error))
        track.pcm = std::make_unique<AudioPcm>(std::move(*pcm));
    else
        Log::Error("Audio: cannot decode " + clip.file.string() + ": " + error);
    return track;
}

AudioOutput::Voice AudioFileOutput::Play(const AudioClip& clip, bool loop, float volume) {
    if (!file.is_open()) return 0;
    const Track& track = TrackOf(clip);
    if (!track.pcm) return 0;
    for (int i = 0; i < MAX_VOICES; ++i) {
        if (voices[i].active) continue;
        voices[i] = {track.pcm->samples.data(),
                     track.pcm->frames,
                     track.pcm->channels,
                     0,
                     MixGain(volume),
                     loop,
                     true};
        // Numbers only go up, so an old id whose slot was taken over matches nothing in Stop.
        return voiceIds[i] = ++lastVoice;
    }
    return 0;
}

void AudioFileOutput::Stop(Voice voice) {
    if (voice == 0) return;
    for (int i = 0; i < MAX_VOICES; ++i)
        if (voiceIds[i] == voice) voices[i].active = false;
}

void AudioFileOutput::Advance(double frameSeconds) {
    if (!file.is_open() || !(frameSeconds > 0) || !std::isfinite(frameSeconds)) return;
    // Four steps of 1/144 s (306.25 sample frames each) end at 1225 in all, where rounding each
    // alone would give 1224.
    seconds += frameSeconds;
    // Rounded from the whole time, so frames of 1/60 s add up to exactly 735 each.
    const auto target = static_cast<std::uint64_t>(std::llround(seconds * AUDIO_DEVICE_RATE));
    if (target <= framesOut) return;
    std::uint64_t frames = target - framesOut;
    // Checked before mixing, so the length Close writes still fits 32 bits.
    if (framesOut + frames > MAX_FRAMES) {
        Fail("the recording reached the largest size a WAV file holds");
        return;
    }
    block.resize(frames * CHANNELS);
    mixer.Mix(voices, block);
    lowestGain = std::min(lowestGain, mixer.TakeLowestGain());
    file.write(reinterpret_cast<const char*>(block.data()),
               static_cast<std::streamsize>(block.size() * sizeof(std::int16_t)));
    if (!file) {
        Fail("writing failed");
        return;
    }
    framesOut += frames;
}

void AudioFileOutput::Fail(const std::string& why) {
    Log::Error("Audio out: " + path.string() + ": " + why + "; the rest is not recorded");
    Close();
}

void AudioFileOutput::Close() {
    if (!file.is_open()) return;
    file.seekp(0);
    WriteHeader(file, framesOut);
    // Closing flushes what is buffered, so the error check has to come after it.
    file.close();
    char line[160];
    // The floor of 1e-6 keeps the logarithm finite, at -120 dB; a lowest gain of 0.5 is logged as
    // -6.0 dB.
    std::snprintf(line, sizeof line, "%.3f s, limiter down to %.1f dB, %llu clamped samples",
                  static_cast<double>(framesOut) / AUDIO_DEVICE_RATE,
                  20 * std::log10(std::max(lowestGain, 1e-6f)),
                  static_cast<unsigned long long>(mixer.ClampedSamples()));
    if (file.fail())
        Log::Error("Audio out: " + path.string() + ": the header cannot be written");
    else
        Log::Info("Audio out: " + path.string() + ": " + line);
    for (MixVoice& v : voices) v.active = false;
}

}  // namespace engine
