// Plays one clip of the audio service. Whether it is playing is decided by the engine clock, not by
// the sound device: a clip ends once its length of game time has passed since Play, a looping one
// plays until Stop, deactivation or destruction. Headless runs stay deterministic that way.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/services/AudioOutput.h"

namespace engine {

class Audio;

class AudioSource : public Component {
public:
    std::string clip;  // a clip name of the audio service
    bool loop = false;
    float volume = 1;        // 0 to 1, taken at Play
    float spatialBlend = 1;  // 0 plain 2D; positioning is not modelled, so this is only kept

    // Plays the clip from its start, ending what this source played before; an unknown clip logs.
    void Play();
    void Stop();
    bool IsPlaying() const;
    // The clip that Play started, whether or not it still plays; empty before the first Play.
    const std::string& PlayedClip() const { return played; }

protected:
    void Awake() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override;

private:
    Audio* audio = nullptr;
    AudioOutput::Voice voice = 0;
    std::string played;
    double startedAt = 0;  // game seconds
    double length = 0;     // game seconds
    bool playing = false;
};

}  // namespace engine
