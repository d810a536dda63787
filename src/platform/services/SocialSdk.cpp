/*
 * Keeps one signed-in identity, obtains it over HTTP and attaches it to Graph requests. A log-in
 * runs from LogInWithReadPermissions through a name prompt to SignIn, which posts the cleaned name
 * and hands a checked id and token to Remember; API sends GETs with that token. Both kinds of
 * request wait in WhenGraphKnown until SetGraphUrl has been called. The prompt, Graph and HTTP
 * callbacks hold a copy of the shared `alive` flag, which the destructor clears, and return early
 * when it is false.
 */
#include "platform/services/SocialSdk.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Utf8.h"
#include "platform/render/PngDecode.h"
#include "platform/services/Http.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"
#include "platform/services/SettingsStore.h"
#include "platform/services/SignInPanel.h"

namespace engine {

namespace {
constexpr std::size_t MAX_NAME_CODEPOINTS = 32;
constexpr long CONNECT_TIMEOUT_MS = 5000;
constexpr long TOTAL_TIMEOUT_MS = 10000;

// The server's own words for a failure ({"error":{"message":...}}), else the transport's.
std::string FailureText(const HttpResponse& r) {
    std::string why;
    // A body that does not parse becomes a null value, so an HTML error page, for example, falls
    // through to the transport's error or the status text.
    const auto body = JsonRead::Parse(r.body, 4, why).value_or(nlohmann::json());
    if (body.is_object() && body.contains("error") && body["error"].is_object()) {
        if (auto message = JsonRead::Text(body["error"].value("message", nlohmann::json())))
            if (!message->empty() && Utf8::IsValid(*message)) return message->substr(0, 200);
    }
    if (!r.error.empty()) return r.error;
    return "the sign-in server answered " + std::to_string(r.status);
}

// Goes by the content, not by a header or the path. The signature holds no zero byte, so comparing
// against a C string covers all eight bytes.
bool LooksLikePng(const std::string& body) { return body.size() >= 8 && body.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }
}  // namespace

// Letters, digits, '-' and '_', so it can sit in a path.
bool SocialSdk::UsableUserId(std::string_view id) {
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // a plain char above 0x7F can give.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// It goes into a header and a query: printable ASCII only, of a sane length.
bool SocialSdk::UsableToken(std::string_view token) {
    // The range leaves out spaces and line breaks, so a token cannot end the Authorization header
    // line early.
    return !token.empty() && token.size() <= 1024 &&
           std::all_of(token.begin(), token.end(),
                       [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

// Restores the last session. Two empty strings are the signed-out state LogOut writes, so they
// pass silently; an unusable pair, or one half alone, leaves nobody signed in. The stored values
// are not cleared here, so the warning returns on each start until a log-in or log-out overwrites
// them.
SocialSdk::SocialSdk(Engine& engine, SettingsStore* store, Http* http) : engine(engine), store(store), http(http) {
    if (!store) return;
    const std::string id = store->GetString(USER_KEY, ""), tokenText = store->GetString(TOKEN_KEY, "");
    if (id.empty() && tokenText.empty()) return;
    if (UsableUserId(id) && UsableToken(tokenText))
        token = AccessToken{id, tokenText};
    else
        Log::Warn("Stored sign-in session is not usable; signed out");
}

SocialSdk::~SocialSdk() { *alive = false; }

void SocialSdk::Init(std::function<void()> onInit, std::function<void(bool)> onHideGame) {
    hideHook = std::move(onHideGame);
    engine.Post([this, onInit = std::move(onInit)] {
        // Set before the callback, so IsInitialized is already true inside onInit.
        initialized = true;
        if (onInit) onInit();
    });
}

void SocialSdk::SetGameShown(bool shown) {
    if (hideHook) hideHook(shown);
}

void SocialSdk::SetGraphUrl(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    graphUrl = std::move(base);
    // An empty address counts as known too: waiting requests then fail with a message instead of
    // waiting on.
    graphKnown = true;
    std::vector<std::function<void()>> waiting;
    // Emptied before the actions run, in the order they were queued, so an action that calls
    // SetGraphUrl again cannot run the list twice.
    waiting.swap(waitingForGraph);
    for (auto& action : waiting) action();
}

void SocialSdk::WhenGraphKnown(std::function<void()> action) {
    if (graphKnown)
        action();
    else
        waitingForGraph.push_back(std::move(action));
}

std::optional<std::string> SocialSdk::CleanName(std::string_view name) {
    // Checked first because the loop below dereferences what Utf8::Next returns without testing
    // it.
    if (!Utf8::IsValid(name)) return std::nullopt;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && space(name.front())) name.remove_prefix(1);
    while (!name.empty() && space(name.back())) name.remove_suffix(1);
    std::size_t count = 0;
    // Next moves `i` on by a whole character while `count` goes up by one, so the limit is in
    // codepoints: "Zoë" is four bytes in its composed form but counts as three.
    for (std::size_t i = 0; i < name.size(); ++count) {
        if (Utf8::IsControl(*Utf8::Next(name, i))) return std::nullopt;
    }
    // A name of nothing but whitespace has been trimmed to zero and ends here.
    if (count == 0 || count > MAX_NAME_CODEPOINTS) return std::nullopt;
    return std::string(name);
}

void SocialSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                         std::function<void(const LoginResult&)> done) {
    // Refusals found up front are posted, so `done` never runs inside the LogInWithReadPermissions
    // call itself.
    auto answer = [this, done](LoginResult r) {
        engine.Post([done, r = std::move(r)] {
            if (done) done(r);
        });
    };
    // An empty list passes; {"public_profile", "email"} is refused, naming "email".
    for (const std::string& p : permissions)
        if (p != "public_profile") return answer({false, false, "Permission not available: " + p});
    if (loginOpen) return answer({false, false, "A sign-in is already under way"});
    loginOpen = true;
    auto alive = this->alive;
    auto onName = [this, alive, done](std::optional<std::string> name) {
        if (!*alive) return;
        // Cleared before `done` runs, so a handler told of a cancel can start another log-in
        // straight away.
        loginOpen = false;
        if (!name) {
            Log::Info("Sign-in cancelled");
            if (done) done({false, true, ""});
            return;
        }
        SignIn(*name, done);
    };
    if (namePrompt)
        namePrompt(onName);
    else
        DefaultPrompt(onName);
}

void SocialSdk::DefaultPrompt(std::function<void(std::optional<std::string>)> answer) {
    // Filled by position: PanelTexts and SignInTexts list the same five strings in the same order,
    // and a swapped pair would still compile.
    ShowSignInPanel(engine, {panelTexts.title, panelTexts.hint, panelTexts.placeholder, panelTexts.signIn,
                             panelTexts.cancel},
                    std::move(answer));
}

void SocialSdk::SignIn(const std::string& rawName, std::function<void(const LoginResult&)> done) {
    // The panel hands over untrimmed text and a replaced prompt may hand over anything, so the
    // name is checked here whatever its source. A refusal ends the log-in; the prompt is not shown
    // again.
    const auto name = CleanName(rawName);
    if (!name) {
        if (done) done({false, false, "That name cannot be used"});
        return;
    }
    auto alive = this->alive;
    WhenGraphKnown([this, alive, name = *name, done] {
        if (!*alive) return;
        // Tested inside the action, because the address may not be known when SignIn is called.
        if (graphUrl.empty() || !http) {
            if (done) done({false, false, "No sign-in server is set up"});
            return;
        }
        HttpRequest request;
        request.method = "POST";
        request.url = graphUrl + "/login";
        request.body = JsonRead::Dump(nlohmann::json{{"name", name}});
        request.connectTimeoutMs = CONNECT_TIMEOUT_MS;
        request.totalTimeoutMs = TOTAL_TIMEOUT_MS;
        request.maxAnswerBytes = MAX_JSON_BYTES;
        http->Send(std::move(request), [this, alive, done](const HttpResponse& r) {
            if (!*alive) return;
            if (r.failed) {
                const std::string why = FailureText(r);
                Log::Warn("Sign-in failed: " + why);
                if (done) done({false, false, why});
                return;
            }
            std::string why;
            const auto body = JsonRead::Parse(r.body, 4, why).value_or(nlohmann::json());
            // value() throws on anything but an object, hence the is_object test; a missing member
            // reads as null.
            const auto id = body.is_object() ? JsonRead::Text(body.value("id", nlohmann::json())) : std::nullopt;
            const auto tokenText =
                body.is_object() ? JsonRead::Text(body.value("token", nlohmann::json())) : std::nullopt;
            // The same tests the constructor applies to stored values, so a session accepted here
            // is also accepted when it is read back.
            if (!id || !tokenText || !UsableUserId(*id) || !UsableToken(*tokenText)) {
                Log::Error("Sign-in answer is not a usable identity");
                if (done) done({false, false, "The sign-in server gave an answer that cannot be used"});
                return;
            }
            // Comes before `done`, so CurrentAccessToken already returns the new identity inside
            // the callback.
            Remember({*id, *tokenText});
            Log::Info("Signed in as user " + *id);
            if (done) done({true, false, ""});
        });
    });
}

// The session in memory is set even without a store; it then lasts only as long as this object.
// Flush is asked for once, after both keys are set.
void SocialSdk::Remember(AccessToken t) {
    token = std::move(t);
    if (!store) return;
    store->SetString(USER_KEY, token->userId);
    store->SetString(TOKEN_KEY, token->tokenString);
    store->Flush();
}

// Purely local: no request goes to the server.
void SocialSdk::LogOut() {
    token.reset();
    if (!store) return;
    store->SetString(USER_KEY, "");
    store->SetString(TOKEN_KEY, "");
    store->Flush();
}

void SocialSdk::API(std::string_view query, std::function<void(const GraphResult&)> done) {
    auto fail = [this, done](std::string why) {
        engine.Post([done, why = std::move(why)] {
            if (done) done({why, nlohmann::json(), nullptr});
        });
    };
    // The path is ours to send, never a way to another host or folder.
    const bool safePath = !query.empty() && query.front() == '/' && query.find("..") == std::string_view::npos &&
                          query.find("//") == std::string_view::npos && query.find('@') == std::string_view::npos &&
                          std::all_of(query.begin(), query.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
    if (!safePath) return fail("Bad Graph path");
    auto alive = this->alive;
    // `query` is only a view and the action may run much later, so the path is copied into a
    // string of its own.
    WhenGraphKnown([this, alive, path = std::string(query), done, fail] {
        if (!*alive) return;
        if (graphUrl.empty() || !http) return fail("No sign-in server is set up");
        HttpRequest request;
        request.url = graphUrl + path;
        request.connectTimeoutMs = CONNECT_TIMEOUT_MS;
        request.totalTimeoutMs = TOTAL_TIMEOUT_MS;
        // The limit has to be set before the answer is seen, so it goes by the path: "/42/picture"
        // may bring 1 MiB, "/me" 64 KiB. How the answer is read is decided later, from its first
        // bytes.
        request.maxAnswerBytes = path.find("/picture") != std::string::npos ? MAX_PICTURE_BYTES : MAX_JSON_BYTES;
        // Read when the request is sent, so one that waited for the address uses whoever is signed
        // in by then; with nobody signed in it goes without the header.
        if (token) request.headers.push_back("Authorization: Bearer " + token->tokenString);
        http->Send(std::move(request), [alive, done](const HttpResponse& r) {
            if (!*alive || !done) return;
            GraphResult result;
            if (r.failed) {
                result.error = FailureText(r);
            } else if (LooksLikePng(r.body)) {
                std::string why;
                if (auto image = DecodePng(r.body, MAX_PICTURE_SIDE, why))
                    result.texture = std::make_shared<const Image>(std::move(*image));
                else
                    result.error = "The picture cannot be read: " + why;
            } else {
                // The profile is one flat object; a deeper answer is refused, never walked.
                std::string why;
                result.resultDictionary = JsonRead::Parse(r.body, 8, why).value_or(nlohmann::json());
                // Arrays and bare values are refused as well, and the dictionary is reset so a
                // failed result carries no data. `why` is added only if the parser gave a reason.
                if (!result.resultDictionary.is_object()) {
                    result.resultDictionary = nlohmann::json();
                    result.error = "The Graph answer is not an object" + (why.empty() ? "" : " (" + why + ")");
                }
            }
            done(result);
        });
    });
}

}  // namespace engine
