// The app-state object: the way of play, the level to play, the highest unlocked level and the
// values of the remote configuration. Exists once for the whole run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ConfigGame.h"
#include "core/ModePlay.h"
#include "core/VantroSingleton.h"

namespace VantroGame {

class VantroExecute : public VantroSingleton<VantroExecute> {
public:
    ~VantroExecute() override;
    // Reads the remote configuration and calls back with (1, text) or (0, error). Installed by the
    // online layer; without one the configuration falls back on its defaults.
    using ConfigFetcher = std::function<void(std::function<void(int, std::string)>)>;
    static inline ConfigFetcher configFetcher;
    // Loads the texts for a device locale such as "es_ES". Installed by the app's composition, as
    // localisation sits above this layer; without one the texts stay as they are.
    using LanguageLoader = std::function<void(const std::string& deviceLocale)>;
    static inline LanguageLoader languageLoader;

    MODE_PLAY modeGame = MODE_PLAY::grainfit;
    int Level = 1;
    int LevelUnLock = 1;
    int Admob_Ads = 2;
    int Nimbo_Ads = 0;
    int Mode_Ads = 1;
    int adsPause = 0, adsOver = 0, adsReplay = 1, Time_Ads = 30, Banner_Ads = 0, Display_Ads = 0;
    std::vector<VantroApp> listApp;
    std::string CountyCode;

    // A new list with the elements of `input` in random order; `input` is left empty.
    template <class E>
    static std::vector<E> ShuffleList(std::vector<E>& input);

    void ProcessData(int errorData, const std::string& data);
    void processDefault();
    void SetLanguage();
    void InitCallback();
    void OnHideNimbo(bool isGameShown);

protected:
    void Awake() override;
    void Start() override;
    void OnApplicationQuit() override;

private:
    engine::Routine FetchConfigNextFrame();
};

template <class E>
std::vector<E> VantroExecute::ShuffleList(std::vector<E>& input) {
    std::vector<E> output;
    output.reserve(input.size());
    auto& random = engine::Engine::Current().Rand();
    while (!input.empty()) {
        const int index = random.Range(0, static_cast<int>(input.size()));
        output.push_back(std::move(input[index]));
        input.erase(input.begin() + index);
    }
    return output;
}

}  // namespace VantroGame
