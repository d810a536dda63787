/*
 * Answers the sign-in requests below the /graph prefix: it creates players and gives them tokens,
 * tells a token's owner their profile, and serves player pictures. Handle turns an exception into
 * a 500 answer, and Dispatch chooses by path first and method second. Login stores a profile and
 * then issues its token; later requests come back through SignedIn, which turns the token into a
 * profile or a refusal. Requests may run at the same time, and the one thing changed in the object
 * itself is the picture map, under picturesMutex_.
 */
#include "dbserver/Graph.h"

#include <chrono>
#include <exception>

#include "dbserver/Avatar.h"
#include "dbserver/Clock.h"

namespace dbserver {

namespace {

using Ordered = nlohmann::ordered_json;

constexpr const char* JSON_TYPE = "application/json; charset=UTF-8";
constexpr const char* BAD_TOKEN = "Invalid OAuth access token.";

// Error codes the social network's clients already tell apart.
constexpr int CODE_PARAMETER = 100;
constexpr int CODE_TOKEN = 190;
constexpr int CODE_UNKNOWN_PATH = 2500;
constexpr int CODE_NO_SUCH_ID = 803;

// Invalid UTF-8 is replaced in the output instead of making dump throw, and the ordered type keeps
// the fields in the order they were put in.
std::string Text(const Ordered& value) {
    return value.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

GraphResponse Answer(const Ordered& value) {
    return {200, JSON_TYPE, Text(value)};
}

const std::string* Param(const Params& params, const char* name) {
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The token of "Authorization: Bearer T" (or the older "OAuth T"), else of ?access_token=T.
std::string TokenOf(const GraphRequest& r) {
    // The header is looked at first, and spaces around its token are dropped: "OAuth  abc " gives
    // "abc".
    for (std::string_view scheme : {"bearer ", "oauth "}) {
        if (StartsWithNoCase(r.authorization, scheme)) {
            std::string_view token = std::string_view(r.authorization).substr(scheme.size());
            while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
            while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
            return std::string(token);
        }
    }
    // A header with some other scheme gives an empty token; the query parameter counts only when
    // there is no header.
    if (!r.authorization.empty()) return {};
    const std::string* param = Param(r.params, "access_token");
    return param ? *param : std::string();
}

// True when fields (a comma-separated list) names field, or is absent (the default fields).
bool Wants(const GraphRequest& r, std::string_view field) {
    const std::string* fields = Param(r.params, "fields");
    if (!fields) return true;
    std::string_view rest = *fields;
    while (!rest.empty()) {
        // Taken piece by piece and trimmed, so "id, name" yields "id" and then "name". An empty
        // list names nothing, unlike an absent one.
        size_t comma = rest.find(',');
        std::string_view one = rest.substr(0, comma);
        while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
        if (one == field) return true;
        // Must come before the step past the comma: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool IsGraphPath(std::string_view path) {
    if (path.substr(0, GRAPH_PREFIX.size()) != GRAPH_PREFIX) return false;
    std::string_view rest = path.substr(GRAPH_PREFIX.size());
    if (!rest.empty() && rest.front() != '/') return false;  // "/graphs" is a REST path
    constexpr std::string_view JSON = ".json";
    // So "/graph" and "/graph/me" belong to the sign-in, while "/graph/x.json" stays with the REST
    // interface.
    return path.size() < JSON.size() || path.substr(path.size() - JSON.size()) != JSON;
}

Graph::Graph(Database& db, const Tokens& tokens, LogFn log)
    : db_(db), tokens_(tokens), log_(std::move(log)) {}

GraphResponse Graph::Error(int status, std::string_view message, int code) {
    Ordered body = {{"error", {{"message", message}, {"type", "OAuthException"}, {"code", code}}}};
    return {status, JSON_TYPE, Text(body)};
}

GraphResponse Graph::Handle(const GraphRequest& request) const {
    try {
        return Dispatch(request);
    } catch (const std::exception& e) {
        if (log_) log_(std::string("dbserver: sign-in request failed: ") + e.what());
    }
    // The client gets a fixed text; what went wrong is told only to the log.
    return Error(500, "An unexpected error has occurred.", 2);
}

GraphResponse Graph::Dispatch(const GraphRequest& r) const {
    Path parts = SplitPath(r.path);
    bool get = r.method == "GET" || r.method == "HEAD";
    // A known path with the wrong method gets 405; a path that matches none of these shapes falls
    // through to 404.
    if (parts.size() == 1 && parts[0] == "login") {
        if (r.method != "POST") return Error(405, "Sign in with POST.", CODE_PARAMETER);
        return Login(r);
    }
    if (parts.size() == 1 && parts[0] == "me") {
        if (!get) return Error(405, "Unsupported request method.", CODE_PARAMETER);
        return Me(r);
    }
    if (parts.size() == 2 && parts[1] == "picture") {
        if (!get) return Error(405, "Unsupported request method.", CODE_PARAMETER);
        return Picture(r, parts[0]);
    }
    return Error(404, "Unknown path components.", CODE_UNKNOWN_PATH);
}

// The size is checked before the text is scanned or parsed, so an oversized body costs no parsing.
// Each refusal returns before anything is stored.
GraphResponse Graph::Login(const GraphRequest& r) const {
    if (r.body.size() > MAX_LOGIN_BYTES)
        return Error(413, "The body is too large.", CODE_PARAMETER);
    if (!IsValidUtf8(r.body))
        return Error(400, "The name is not valid UTF-8 text.", CODE_PARAMETER);
    auto body = ParseJson(r.body);
    if (!body || !body->is_object())
        return Error(400, "The body must be a JSON object with a name.", CODE_PARAMETER);
    auto name = body->find("name");
    if (name == body->end() || !name->is_string())
        return Error(400, "The name must be a text.", CODE_PARAMETER);
    std::string why;
    auto clean = CleanDisplayName(name->get_ref<const std::string&>(), why);
    if (!clean) return Error(400, why, CODE_PARAMETER);
    std::string error;
    // The profile is stored before a token is issued, so a failed write never leaves a client
    // holding a token for a player who was not saved.
    auto profile = db_.CreateProfile(std::move(*clean), NowMs(), error);
    if (!profile) {
        if (log_) log_("dbserver: sign-in not stored: " + error);
        return Error(500, "The sign-in could not be stored.", 2);
    }
    std::string token = tokens_.Issue(profile->id);
    if (log_) log_("dbserver: login of new player " + profile->id);
    return Answer({{"id", profile->id}, {"name", profile->name}, {"token", token}});
}

// Fills refusal whenever it returns no profile: 401 when the token does not verify, 404 when it
// does but its player is no longer stored.
std::optional<Profile> Graph::SignedIn(const GraphRequest& r, GraphResponse& refusal) const {
    auto uid = tokens_.Verify(TokenOf(r));
    if (!uid) {
        refusal = Error(401, BAD_TOKEN, CODE_TOKEN);
        return std::nullopt;
    }
    auto profile = db_.FindProfile(*uid);
    if (!profile) refusal = Error(404, "The signed-in player no longer exists.", CODE_NO_SUCH_ID);
    return profile;
}

GraphResponse Graph::Me(const GraphRequest& r) const {
    GraphResponse refusal;
    auto profile = SignedIn(r, refusal);
    if (!profile) return refusal;
    // The id is given whatever fields asks for; only the name can be left out.
    Ordered answer = Ordered::object();
    if (Wants(r, "name")) answer["name"] = profile->name;
    answer["id"] = profile->id;
    return Answer(answer);
}

GraphResponse Graph::Picture(const GraphRequest& r, std::string_view id) const {
    std::optional<Profile> profile;
    // "me" needs a token, while a picture by id is answered without one. The id must belong to a
    // stored player, so pictures are not drawn or kept for made-up ids.
    if (id == "me") {
        GraphResponse refusal;
        profile = SignedIn(r, refusal);
        if (!profile) return refusal;
    } else {
        profile = db_.FindProfile(id);
        if (!profile) return Error(404, "No player has this id.", CODE_NO_SUCH_ID);
    }
    const std::string* width = Param(r.params, "width");
    const std::string* height = Param(r.params, "height");
    // One side given: a square of it.
    int w = AvatarSide(width ? width : height), h = AvatarSide(height ? height : width);
    auto png = PictureOf(profile->id, w, h);
    if (png->empty()) return Error(500, "The picture could not be drawn.", 2);
    return {200, "image/png", *png};
}

std::shared_ptr<const std::string> Graph::PictureOf(const std::string& id, int width,
                                                    int height) const {
    constexpr size_t MAX_KEPT = 512;  // some 2 MB at the usual 128 x 128
    auto key = std::make_tuple(id, width, height);
    {
        std::lock_guard lock(picturesMutex_);
        auto it = pictures_.find(key);
        if (it != pictures_.end()) return it->second;
    }
    // Drawn without the lock, so one slow picture does not hold up requests for kept ones. Two
    // threads may draw the same picture at once; emplace then keeps the first.
    auto png = std::make_shared<const std::string>(AvatarPng(id, width, height));
    std::lock_guard lock(picturesMutex_);
    // Clearing the map does not disturb answers in progress, since their callers share ownership
    // of the bytes.
    if (pictures_.size() >= MAX_KEPT) pictures_.clear();  // drawn again as they are asked for
    // An empty result is not kept, so the next request tries to draw it again.
    if (!png->empty()) pictures_.emplace(std::move(key), png);
    return png;
}

}  // namespace dbserver
