// Plays the game's named sound effects and its looping music, and owns the player's sound and
// music switches in the store.
#pragma once

#include <string>
#include <vector>

#include "core/VantroSingleton.h"

namespace engine {
class AudioSource;
}

namespace VantroGame {

class SoundManager : public VantroSingleton<SoundManager> {
public:
    float volumeMusic = 1;
    bool debugLevel = false;
    std::vector<std::string> musics;  // music clip names
    std::vector<std::string> sounds;  // effect clip names
    std::vector<engine::AudioSource*> musicList;

    // The clips the game plays; each one missing from sounds/ or music/ is logged by name on Awake.
    static constexpr const char* EFFECTS_PLAYED[] = {"tap_object", "lay_object", "clear_1_row", "Nice", "Super",
                                                     "Good", "Great", "Fantastic", "You_have_got_it", "game_over",
                                                     "win", "click", "get_diamond", "claim_reward"};
    static constexpr const char* MUSIC_PLAYED[] = {"background"};

    static bool IsSoundOn();
    static bool IsMusicOn();
    void SoundOn();
    void SoundOff();
    void MusicOn();
    void MusicOff();
    void PlaySound(const std::string& soundName);
    void PlayMusic(const std::string& musicName);
    void PlayMusic(const std::string& musicName, bool isReload);
    void StopAllMusic();

protected:
    void Awake() override;

private:
    static bool IsSwitchOn(const char* key);
    static void SetSwitch(const char* key, int value);
    // The one entry of `list` equal to `name`; null with `error` set for none or several.
    static const std::string* FindClip(const std::vector<std::string>& list,
                                       const std::string& name, std::string& error);
    engine::AudioSource* FindMusicSource(const std::string& musicName) const;
    template <std::size_t N>
    static void ReportMissing(const std::vector<std::string>& have, const char* const (&wanted)[N], const char* folder);
    double ClipSeconds(const std::string& clip) const;
};

}  // namespace VantroGame
