#include "platform/services/AudioSource.h"

#include "platform/engine/Engine.h"
#include "platform/services/Audio.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"

namespace engine {

void AudioSource::Awake() {
    // Kept here: the services may be gone when the engine destroys its last objects.
    audio = engine().HasServices() ? engine().GetServices().audio : nullptr;
    if (audio) audio->Register(*this);
}

void AudioSource::OnDestroy() {
    Stop();
    if (audio) audio->Unregister(*this);
    audio = nullptr;
}

void AudioSource::Play() {
    Stop();
    const AudioClip* c = audio ? audio->FindClip(clip) : nullptr;
    if (!c) {
        Log::Error("AudioSource on \"" + gameObject().Name() + "\": no audio clip named \"" + clip +
                   "\"");
        return;
    }
    played = c->name;
    length = c->seconds;
    startedAt = engine().Time().Time();
    playing = true;
    voice = audio->Start(*c, loop, volume);
}

void AudioSource::Stop() {
    if (voice && audio) audio->Stop(voice);
    voice = 0;
    playing = false;
}

bool AudioSource::IsPlaying() const {
    constexpr double EPS = 1e-9;  // the same tolerance as the engine's timed waits
    return playing && (loop || engine().Time().Time() + EPS < startedAt + length);
}

}  // namespace engine
