/*
 * Plays effects and music by clip name, subject to two switches kept in the settings store. Awake
 * fills the lists of known names, and playing looks names up there, so nothing can sound before it
 * has run with an audio service. Each effect gets a short-lived object of its own, whereas each
 * music track gets one looping source that stays in musicList for reuse. The switches are
 * consulted when a sound is asked for, not while it plays.
 */
#include "audio/SoundManager.h"

#include <algorithm>

#include "platform/services/Audio.h"
#include "platform/services/AudioSource.h"
#include "platform/services/Log.h"
#include "platform/services/LogUtils.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"

namespace VantroGame {

namespace {
constexpr const char* SOUND = "sound";
constexpr const char* MUSIC = "music";
constexpr const char* TAG = "[SoundManager.class] - ";

// Goes through the current engine because the switch queries are static and have no component to
// ask. Null without services, so callers must test it.
engine::SettingsStore* Store() {
    auto& e = engine::Engine::Current();
    return e.HasServices() ? e.GetServices().store : nullptr;
}
}  // namespace

void SoundManager::Awake() {
    if (engine::Audio* audio = engine().HasServices() ? engine().GetServices().audio : nullptr) {
        sounds = audio->ClipNames(engine::AudioClip::Kind::Effect);
        musics = audio->ClipNames(engine::AudioClip::Kind::Music);
        ReportMissing(sounds, EFFECTS_PLAYED, "sounds");
        ReportMissing(musics, MUSIC_PLAYED, "music");
    }
}

template <std::size_t N>
void SoundManager::ReportMissing(const std::vector<std::string>& have, const char* const (&wanted)[N],
                                 const char* folder) {
    for (const char* name : wanted)
        if (std::find(have.begin(), have.end(), name) == have.end())
            engine::Log::Error(std::string("Sound file ") + folder + "/" + name + ".wav is missing or unusable; it stays silent");
}

// On unless the store says otherwise: a missing store or key reads as 1, and any stored value but
// 1 means off.
bool SoundManager::IsSwitchOn(const char* key) {
    const engine::SettingsStore* store = Store();
    return (store ? store->GetInt(key, 1) : 1) == 1;
}

// The switches are not flushed: they reach the disk with the next flush or at quit.
void SoundManager::SetSwitch(const char* key, int value) {
    if (engine::SettingsStore* store = Store()) store->SetInt(key, value);
}

bool SoundManager::IsSoundOn() {
    return IsSwitchOn(SOUND);
}
bool SoundManager::IsMusicOn() {
    return IsSwitchOn(MUSIC);
}
void SoundManager::SoundOn() {
    SetSwitch(SOUND, 1);
}
// Effects already started play to their end; only later PlaySound calls see the switch.
void SoundManager::SoundOff() {
    SetSwitch(SOUND, 0);
}
// Starts nothing by itself: music returns with the next PlayMusic call.
void SoundManager::MusicOn() {
    SetSwitch(MUSIC, 1);
}

void SoundManager::MusicOff() {
    StopAllMusic();
    SetSwitch(MUSIC, 0);
}

// The result points into `list`, so it is good only until that list changes. `error` is left alone
// on success.
const std::string* SoundManager::FindClip(const std::vector<std::string>& list,
                                          const std::string& name, std::string& error) {
    const auto count = std::count(list.begin(), list.end(), name);
    if (count == 1) return &*std::find(list.begin(), list.end(), name);
    error = count == 0 ? "no clip named \"" + name + "\"" : "several clips named \"" + name + "\"";
    return nullptr;
}

// Gives 0 when there is no audio service or no such clip, and PlaySound then destroys its holder
// with no delay.
double SoundManager::ClipSeconds(const std::string& clip) const {
    const engine::Audio* audio = engine().HasServices() ? engine().GetServices().audio : nullptr;
    const engine::AudioClip* c = audio ? audio->FindClip(clip) : nullptr;
    return c ? c->seconds : 0;
}

engine::AudioSource* SoundManager::FindMusicSource(const std::string& musicName) const {
    for (engine::AudioSource* source : musicList)
        if (source->gameObject().Name() == musicName) return source;
    return nullptr;
}

void SoundManager::PlaySound(const std::string& soundName) {
    if (!IsSoundOn()) {
        if (debugLevel) engine::Log::Info(TAG + std::string("Is Sound Off : ") + soundName);
        return;
    }
    std::string error;
    const std::string* clip = FindClip(sounds, soundName, error);
    if (!clip) {
        LogUtils::e(TAG + std::string("PlaySound: ") + error);
        return;
    }
    // A new holder for each call lets the same effect overlap itself.
    auto& e = engine();
    auto& holder = e.CreateObject(*clip);
    // A button that loads a scene still sounds its click to the end.
    e.DontDestroyOnLoad(holder);
    auto& source = holder.AddComponent<engine::AudioSource>();
    source.spatialBlend = 0;
    source.clip = *clip;
    source.Play();
    // The holder survives scene loads, so without this timed removal one would be left behind for
    // every effect played.
    e.Destroy(holder, ClipSeconds(*clip));
}

void SoundManager::PlayMusic(const std::string& musicName) {
    PlayMusic(musicName, false);
}

void SoundManager::PlayMusic(const std::string& musicName, bool isReload) {
    if (!IsMusicOn()) {
        if (debugLevel) engine::Log::Info(TAG + std::string("Is Music Off : ") + musicName);
        return;
    }
    // A duplicate name is refused before anything is stopped, so the current music plays on.
    const auto count = std::count(musics.begin(), musics.end(), musicName);
    if (count > 1) {
        LogUtils::e(TAG + std::string("PlayMusic: several clips named \"") + musicName + "\"");
        return;
    }
    // A missing clip is only noticed below, so with isReload false it still stops the music.
    if (!musicList.empty() && !isReload) StopAllMusic();
    // With isReload true nothing was stopped above, so a track that is already playing carries on
    // without a restart, as do any others.
    engine::AudioSource* source = FindMusicSource(musicName);
    if (!source) {
        if (count == 0) {
            LogUtils::e(TAG + std::string("PlayMusic: no clip named \"") + musicName + "\"");
            return;
        }
        // The holder must keep the clip's name: FindMusicSource matches on it, and a renamed
        // holder would lead to a second source for the same track.
        auto& holder = engine().CreateObject(musicName, &gameObject());
        source = &holder.AddComponent<engine::AudioSource>();
        source->clip = musicName;
        source->loop = true;
        // Read only when the source is made; changing volumeMusic later does not alter a reused
        // source.
        source->volume = volumeMusic;
        source->Play();
        musicList.push_back(source);
    } else if (!source->IsPlaying()) {
        source->loop = true;
        source->Play();
    }
}

// The sources stay in musicList, so a later PlayMusic restarts them instead of creating new ones.
void SoundManager::StopAllMusic() {
    for (engine::AudioSource* source : musicList) source->Stop();
}

}  // namespace VantroGame
