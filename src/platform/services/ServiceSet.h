// Every platform service of one run, made and unmade in the right order: the host, the tests and
// the benchmarks all start the game on one of these.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/render/PictureFiles.h"
#include "platform/render/SpriteSheet.h"
#include "platform/render/UiEvents.h"
#include "platform/services/Analytics.h"
#include "platform/services/Audio.h"
#include "platform/services/Desktop.h"
#include "platform/services/Http.h"
#include "platform/services/LateFiles.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/MobileAds.h"
#include "platform/services/NimboAds.h"
#include "platform/services/Resources.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"
#include "platform/services/SocialSdk.h"

namespace engine {

class ServiceSet {
public:
    struct Options {
        std::filesystem::path resources;
        std::string dataDir;         // the store and the analytics log live here
        bool headless = true;
        bool hasDesktop = false;     // an opener for store addresses exists
        std::string deviceLanguage;  // the desktop's locale, such as "es_ES"
        // Where "Flags/XX" pictures come from when the resources hold none: the flags package.
        std::filesystem::path flagsFolder = "/usr/share/iso-flags-png-320x240";
        // The browser build's list of files left out of the first download; natively none.
        std::filesystem::path lateList = {};
    };
    // A headless run without a desktop, as the tests and benchmarks start it.
    static Options Headless(std::filesystem::path resources, std::string dataDir) {
        Options o;
        o.resources = std::move(resources);
        o.dataDir = std::move(dataDir);
        return o;
    }

    // Opens the store and the analytics log and reads the sprite sheet and the sound clips.
    explicit ServiceSet(const Options& options);
    ~ServiceSet();
    ServiceSet(const ServiceSet&) = delete;
    ServiceSet& operator=(const ServiceSet&) = delete;

    // Makes the services that live in an engine's scenes and installs everything into it; from then
    // on the store commits once at the end of every frame that wrote.
    void Attach(Engine& engine);
    // Takes them out again and commits what is left; before the engine goes.
    void Detach();

    // The audio service outlives the engine: its sources call it when they are destroyed.
    std::unique_ptr<LateFiles> late;  // null natively
    Resources resources;
    SettingsStore store;
    Analytics analytics;
    Desktop desktop;
    SpriteSheet sheet;
    Audio audio;
    Http http;
    PictureFiles pictures;
    std::unique_ptr<MessageDialog> dialog;
    std::unique_ptr<SocialSdk> social;
    std::unique_ptr<MobileAds> mobileAds;
    std::unique_ptr<NimboAds> nimboAds;
    std::unique_ptr<UiEvents> ui;
    Services services;

private:
    Engine* attached = nullptr;
    int commitHook = 0;
    int httpPoll = 0;
    int httpWake = 0;
    int latePoll = 0;
    int lateWake = 0;
    int lateSoon = 0;
};

}  // namespace engine
