// Desktop stand-in for the social-login SDK: initialisation, app activation, the hide-game hook,
// log-in with read permissions, the current access token and Graph requests. Identities, profiles
// and pictures come over HTTP from a sign-in server (grainfit-db's /graph endpoints); the log-in
// asks for a display name on an in-game panel. The session is kept in the settings store.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Compositor.h"

namespace engine {

class Engine;
class Http;
class SettingsStore;

class SocialSdk {
public:
    struct LoginResult {
        bool loggedIn = false;
        bool cancelled = false;
        std::string error;  // why the log-in failed; empty when it succeeded or was cancelled
    };
    struct AccessToken {
        std::string userId;
        std::string tokenString;  // a bearer credential: never logged or shown
    };
    struct GraphResult {
        std::string error;                     // empty on success
        nlohmann::json resultDictionary;       // the answer's members (an object on success)
        std::shared_ptr<const Image> texture;  // set when the answer was a picture
    };
    // Asks the player for a display name and answers it, or nullopt when they cancel.
    using NamePrompt = std::function<void(std::function<void(std::optional<std::string>)>)>;

    // Session keys of the settings store.
    static constexpr const char* USER_KEY = "social_user_id";
    static constexpr const char* TOKEN_KEY = "auth_token";
    static constexpr std::size_t MAX_JSON_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_PICTURE_BYTES = 1024 * 1024;
    static constexpr int MAX_PICTURE_SIDE = 512;

    // `store` keeps the session across runs and `http` carries the requests; either may be null
    // (no session kept, every request fails).
    SocialSdk(Engine& engine, SettingsStore* store, Http* http);
    ~SocialSdk();
    SocialSdk(const SocialSdk&) = delete;
    SocialSdk& operator=(const SocialSdk&) = delete;

    bool IsInitialized() const { return initialized; }
    // Completes on the next frame; `onInit` runs then, `onHideGame(shown)` whenever the SDK's own
    // screens hide or show the game.
    void Init(std::function<void()> onInit, std::function<void(bool)> onHideGame);
    void ActivateApp() { ++activations; }
    int Activations() const { return activations; }
    // What the SDK does when its own screens cover the game and when they leave.
    void SetGameShown(bool shown);

    // The sign-in server's base address ("http://host:port/graph"); "" means there is none.
    // Requests made before the first call wait for it.
    void SetGraphUrl(std::string base);
    const std::string& GraphUrl() const { return graphUrl; }
    // Replaces the in-game sign-in panel (tests answer the prompt themselves).
    void SetNamePrompt(NamePrompt prompt) { namePrompt = std::move(prompt); }
    // Texts of the sign-in panel, in the player's language; the game hands them before each log-in.
    struct PanelTexts {
        std::string title, hint, placeholder, signIn, cancel;
    };
    void SetPanelTexts(PanelTexts texts) { panelTexts = std::move(texts); }

    // Asks for a name, then signs in with it; only "public_profile" can be granted.
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> done);
    bool IsLoggedIn() const { return token.has_value(); }
    // The signed-in player's token; null when nobody is signed in.
    const AccessToken* CurrentAccessToken() const { return token ? &*token : nullptr; }
    void LogOut();
    // A GET of the Graph path ("/me?fields=name", "/42/picture?..."); the answer arrives from a
    // later frame. A JSON answer fills resultDictionary, a PNG the texture.
    void API(std::string_view query, std::function<void(const GraphResult&)> done);

    // Whether a display name may be used: trimmed, 1 to 32 characters, valid UTF-8, no controls.
    static std::optional<std::string> CleanName(std::string_view name);
    // Whether a user id is one the sign-in server could have handed out.
    static bool UsableUserId(std::string_view id);
    // Whether a token can be sent with a request.
    static bool UsableToken(std::string_view token);

private:
    void SignIn(const std::string& name, std::function<void(const LoginResult&)> done);
    void WhenGraphKnown(std::function<void()> action);
    void Remember(AccessToken t);
    void DefaultPrompt(std::function<void(std::optional<std::string>)> answer);

    Engine& engine;
    SettingsStore* store;
    Http* http;
    bool initialized = false;
    int activations = 0;
    std::function<void(bool)> hideHook;
    std::optional<AccessToken> token;
    std::string graphUrl;
    bool graphKnown = false;
    std::vector<std::function<void()>> waitingForGraph;
    NamePrompt namePrompt;
    PanelTexts panelTexts;
    bool loginOpen = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // answers after the SDK is gone do nothing
};

}  // namespace engine
