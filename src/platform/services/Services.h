// The platform services of one run, installed into the engine by the host. Pointers are
// non-owning; a service the host did not install is null.
#pragma once

#include <string>

namespace engine {

class SettingsStore;
class Resources;
class Analytics;
class Desktop;
class MessageDialog;
class SpriteSheet;
class SocialSdk;
class Audio;
class MobileAds;
class NimboAds;
class Http;
class PictureFiles;

class Services {
public:
    SettingsStore* store = nullptr;
    Resources* resources = nullptr;
    Analytics* analytics = nullptr;
    Desktop* desktop = nullptr;
    MessageDialog* dialog = nullptr;
    SpriteSheet* sprites = nullptr;
    SocialSdk* social = nullptr;
    Audio* audio = nullptr;
    MobileAds* mobileAds = nullptr;  // the rewarded-video networks' stand-ins
    NimboAds* nimboAds = nullptr;
    Http* http = nullptr;  // polled by the engine once per frame
    PictureFiles* pictures = nullptr;  // PNG files read once, at the sizes they are shown
    std::string deviceLanguage;  // the desktop's preferred locale, such as "es_ES"
    std::string dataDir;
    bool headless = false;
};

}  // namespace engine
