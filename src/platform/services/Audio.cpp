/*
 * Keeps a registry of WAV clips found by name, and passes playback to `output`, which must be set
 * before a clip starts or arrives late. Effects are loaded first, then music, which may be
 * registered before its file exists and completed by Arrived. Effects and music share one set of
 * names, and the first clip to take a name keeps it. Started effects are also noted by name for
 * TakeRecentEffects.
 */
#include "platform/services/Audio.h"

#include <algorithm>

#include "platform/services/AudioSource.h"
#include "platform/services/LateFiles.h"
#include "platform/services/Log.h"
#include "platform/services/WavHeader.h"

namespace engine {

namespace fs = std::filesystem;

void Audio::LoadClips(const fs::path& root, LateFiles* late) {
    LoadFolder(root / "sounds", AudioClip::Kind::Effect);
    if (late) {
        AwaitMusic(root / "music", *late);
        return;
    }
    LoadFolder(root / "music", AudioClip::Kind::Music);
}

// Loads the music already on disk, then registers the files still expected, so that FindClip knows
// them at once.
void Audio::AwaitMusic(const fs::path& folder, LateFiles& late) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) LoadFolder(folder, AudioClip::Kind::Music);
    // Its length is known once it is here; music always loops, so nothing waits on it before.
    for (const fs::path& file : late.ExpectedIn(folder)) {
        if (file.extension() != ".wav") continue;
        const std::string name = file.stem().string();
        if (FindClip(name)) {
            Log::Error("Audio: a second clip named \"" + name + "\" in " + file.string() +
                       "; skipped");
            continue;
        }
        clips.push_back({name, file, 0, AudioClip::Kind::Music, true});
        // Captures the name and not a pointer, because `clips` may move its elements as it grows.
        lateClips += late.WhenArrived(file, [this, name] { Arrived(name); });
    }
}

void Audio::Arrived(const std::string& name) {
    auto it = std::find_if(clips.begin(), clips.end(),
                           [&](const AudioClip& c) { return c.name == name; });
    if (it == clips.end()) return;
    std::string error;
    const auto header = ReadWavHeader(it->file, error);
    // On a bad file the clip stays registered, still marked late and with length 0.
    if (!header) {
        Log::Error("Audio: " + it->file.string() + " is not a usable WAV (" + error +
                   "); it stays silent");
        return;
    }
    it->seconds = header->Seconds();
    it->late = false;
    // The length and the flag are set first, since the output is handed this same clip.
    output->Arrived(*it);
}

void Audio::LoadFolder(const fs::path& folder, AudioClip::Kind kind) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".wav") files.push_back(entry.path());
    // Set if the folder cannot be opened; the iterator is then at its end and the loop above has
    // not run.
    if (ec) {
        Log::Error("Audio: cannot read " + folder.string() + ": " + ec.message());
        return;
    }
    // Directory order differs between machines; the registry must not.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string error;
        const auto header = ReadWavHeader(file, error);
        if (!header) {
            Log::Error("Audio: " + file.string() + " is not a usable WAV (" + error + "); skipped");
            continue;
        }
        const std::string name = file.stem().string();
        if (FindClip(name)) {
            Log::Error("Audio: a second clip named \"" + name + "\" in " + file.string() +
                       "; skipped");
            continue;
        }
        clips.push_back({name, file, header->Seconds(), kind});
    }
}

// The pointer goes into `clips`, so it must not be kept while more clips are being added.
const AudioClip* Audio::FindClip(std::string_view name) const {
    for (const AudioClip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

std::vector<std::string> Audio::ClipNames(AudioClip::Kind kind) const {
    std::vector<std::string> names;
    for (const AudioClip& c : clips)
        if (c.kind == kind) names.push_back(c.name);
    return names;
}

AudioOutput::Voice Audio::Start(const AudioClip& clip, bool loop, float volume) {
    if (clip.kind == AudioClip::Kind::Effect) {
        // Bounds the list if nobody takes it: at MAX_RECENT names the oldest makes room for the
        // new one.
        if (recentEffects.size() >= MAX_RECENT) recentEffects.erase(recentEffects.begin());
        recentEffects.push_back(clip.name);
    }
    return output->Play(clip, loop, volume);
}

// Compares addresses, so removing a source that is not registered does nothing.
void Audio::Unregister(AudioSource& source) {
    std::erase(sources, &source);
}

std::vector<std::string> Audio::TakeRecentEffects() {
    std::vector<std::string> taken;
    taken.swap(recentEffects);
    return taken;
}

// Goes by what the sources say is playing, so two sources on the same track list it twice. A name
// with no registered clip is passed over.
std::vector<std::string> Audio::PlayingMusic() const {
    std::vector<std::string> names;
    for (const AudioSource* s : sources) {
        const AudioClip* clip = s->IsPlaying() ? FindClip(s->PlayedClip()) : nullptr;
        if (clip && clip->kind == AudioClip::Kind::Music) names.push_back(clip->name);
    }
    return names;
}

}  // namespace engine
