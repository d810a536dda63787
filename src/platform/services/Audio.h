// The audio service: the registry of named clips read from resources/sounds and resources/music,
// the output that makes them heard, and what played, for the automation console. It must outlive
// the engine, whose sources call it when they are destroyed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Signal.h"
#include "platform/services/AudioOutput.h"

namespace engine {

class AudioSource;
class LateFiles;

class Audio {
public:
    static constexpr std::size_t MAX_RECENT = 1024;  // effects kept between two queries

    // Registers every WAV of `root`/sounds as an effect and of `root`/music as music, by file name
    // without extension; a broken file or a repeated name is logged and skipped. Music that comes
    // later (`late`) is registered now and plays silent until its file is in place.
    void LoadClips(const std::filesystem::path& root, LateFiles* late = nullptr);
    // Null restores the silent output; `output` must outlive every voice it starts.
    void SetOutput(AudioOutput* output) { this->output = output ? output : &silent; }
    AudioOutput& Output() const { return *output; }

    const AudioClip* FindClip(std::string_view name) const;
    const std::vector<AudioClip>& Clips() const { return clips; }  // effects, then music, by name
    std::vector<std::string> ClipNames(AudioClip::Kind kind) const;

    // For AudioSource: starts a voice and records an effect as started.
    AudioOutput::Voice Start(const AudioClip& clip, bool loop, float volume);
    void Stop(AudioOutput::Voice voice) { output->Stop(voice); }
    void Register(AudioSource& source) { sources.push_back(&source); }
    void Unregister(AudioSource& source);

    // Names of the effects started since the last call, in order (the latest MAX_RECENT).
    std::vector<std::string> TakeRecentEffects();
    // Clip names of the music sources playing now, in the order the sources were made.
    std::vector<std::string> PlayingMusic() const;

private:
    void LoadFolder(const std::filesystem::path& folder, AudioClip::Kind kind);
    void AwaitMusic(const std::filesystem::path& folder, LateFiles& late);
    // A late clip's file is in place: its length is read and the output told.
    void Arrived(const std::string& name);

    NullAudioOutput silent;
    AudioOutput* output = &silent;
    std::vector<AudioClip> clips;
    std::vector<AudioSource*> sources;
    std::vector<std::string> recentEffects;
    Connections lateClips;
};

}  // namespace engine
