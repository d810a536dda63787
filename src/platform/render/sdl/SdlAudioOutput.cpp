#include "platform/render/sdl/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>

#include "platform/services/Log.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// SDL resumes the page's audio on the first touchstart only, and browsers that count only the end
// of a touch as a gesture (Firefox) refuse that one: the sound would stay off for good. Every later
// gesture resumes it while it is not running, which also brings it back after a phone paused it.
// clang-format off
EM_JS(void, grainfit_resume_audio_on_gestures, (void), {
    var context = Module.SDL2 && Module.SDL2.audioContext;
    if (!context || typeof document !== "object") return;
    var resume = function() {
        if (context.state !== "running" && context.state !== "closed") context.resume().catch(function() {});
    };
    ["touchend", "pointerup", "mousedown", "keydown"].forEach(function(name) {
        document.addEventListener(name, resume, true);
    });
});
// clang-format on
#endif

namespace engine {

namespace {
constexpr int DEVICE_CHANNELS = 2;
}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
    closing = true;
    for (auto& [name, track] : tracks)
        if (track->converter.joinable()) track->converter.join();
    if (!device) return;
    // Closing waits for the callback, so the samples it reads are freed only after.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::Open(const std::vector<AudioClip>& clips) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warn(std::string("No audio device (") + SDL_GetError() + "); the game runs silent");
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = FREQUENCY;
    want.format = AUDIO_S16SYS;
    want.channels = DEVICE_CHANNELS;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware takes, the mixer sees one format.
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        Log::Warn(std::string("No audio device (") + SDL_GetError() + "); the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    for (const AudioClip& clip : clips)
        if (clip.kind == AudioClip::Kind::Effect) TrackOf(clip);
    SDL_PauseAudioDevice(device, 0);
#if defined(__EMSCRIPTEN__)
    grainfit_resume_audio_on_gestures();
#endif
    return true;
}

SdlAudioOutput::Track& SdlAudioOutput::TrackOf(const AudioClip& clip) {
    if (auto it = tracks.find(clip.name); it != tracks.end()) return *it->second;
    auto& track = tracks[clip.name];
    track = std::make_unique<Track>();
    track->clip = clip;
    if (clip.late) return *track;  // converted once its file is in place (Arrived)
#if defined(__EMSCRIPTEN__)
    Convert(*track);  // no threads in the browser build
#else
    if (clip.kind == AudioClip::Kind::Music)
        track->converter = std::thread([this, t = track.get()] { Convert(*t); });
    else
        Convert(*track);
#endif
    return *track;
}

void SdlAudioOutput::Arrived(const AudioClip& clip) {
    auto it = tracks.find(clip.name);
    if (!device || it == tracks.end() || !it->second->clip.late)
        return;  // a first play converts it
    Track& track = *it->second;
    track.clip = clip;
#if defined(__EMSCRIPTEN__)
    Convert(track);
#else
    track.converter = std::thread([this, t = &track] { Convert(*t); });
#endif
}

void SdlAudioOutput::Convert(Track& track) {
    std::string error;
    // Clips already in the device's format are read from their files' pages, not copied.
    std::unique_ptr<MappedPcm> mapped = MappedPcm::Open(track.clip.file, FREQUENCY, error);
    if (mapped && track.clip.kind == AudioClip::Kind::Effect) mapped->ReadAhead();
    std::unique_ptr<AudioPcm> pcm;
    if (!mapped) {
        error.clear();
        auto loaded = LoadAudioPcm(track.clip, FREQUENCY, closing, error);
        if (loaded) pcm = std::make_unique<AudioPcm>(std::move(*loaded));
    }
    const bool ok = mapped || pcm;
    SDL_LockAudioDevice(device);
    track.pcm = std::move(pcm);
    track.mapped = std::move(mapped);
    track.failed = !ok;
    for (int i = 0; i < MAX_VOICES; ++i) {
        if (waiting[i] != &track) continue;
        waiting[i] = nullptr;
        if (!ok) continue;
        Attach(i, track);
        voices[i].position = 0;
        voices[i].active = true;
    }
    SDL_UnlockAudioDevice(device);
    if (!ok && !error.empty())
        Log::Error("Audio: cannot decode " + track.clip.file.string() + ": " + error);
}

void SdlAudioOutput::Attach(int slot, const Track& track) {
    MixVoice& v = voices[slot];
    if (track.mapped) {
        v.samples = track.mapped->Samples();
        v.frames = track.mapped->Frames();
        v.channels = track.mapped->Channels();
    } else {
        v.samples = track.pcm->samples.data();
        v.frames = track.pcm->frames;
        v.channels = track.pcm->channels;
    }
    streamed[slot] = track.mapped.get();
}

void SdlAudioOutput::Callback(void* self, std::uint8_t* stream, int bytes) {
    auto& out = *static_cast<SdlAudioOutput*>(self);
    out.mixer.Mix(out.voices,
                  {reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 2});
    // A mapped clip played by one voice lets go of what that voice has passed.
    for (int i = 0; i < MAX_VOICES; ++i) {
        MappedPcm* m = out.streamed[i];
        if (!m || !out.voices[i].active) continue;
        int sharing = 0;
        for (int j = 0; j < MAX_VOICES; ++j) sharing += out.streamed[j] == m && out.voices[j].active;
        if (sharing == 1) m->Played(out.voices[i].position);
    }
}

AudioOutput::Voice SdlAudioOutput::Play(const AudioClip& clip, bool loop, float volume) {
    if (!device) return 0;
    if (MappedPcm::AnyCutShort())
        Log::Warn("Audio: a sound file was cut short while it played; the missing part is silent");
    const Track& track = TrackOf(clip);
    Voice started = 0;
    SDL_LockAudioDevice(device);
    for (int i = 0; i < MAX_VOICES && !track.failed; ++i) {
        if (voices[i].active || waiting[i]) continue;
        // Every field, the volume among them, is set before the callback can hear the voice.
        voices[i] = {nullptr, 0, 1, 0, MixGain(volume), loop, false};
        streamed[i] = nullptr;
        if (track.pcm || track.mapped) {
            Attach(i, track);
            voices[i].active = true;
        } else {
            waiting[i] = &track;
        }
        voiceIds[i] = started = ++lastVoice;
        break;
    }
    SDL_UnlockAudioDevice(device);
    return started;
}

void SdlAudioOutput::Stop(Voice voice) {
    if (!device || voice == 0) return;
    SDL_LockAudioDevice(device);
    // A slot may have been reused since; only the voice that still owns it is silenced.
    for (int i = 0; i < MAX_VOICES; ++i)
        if (voiceIds[i] == voice) {
            voices[i].active = false;
            waiting[i] = nullptr;
        }
    SDL_UnlockAudioDevice(device);
}

}  // namespace engine
