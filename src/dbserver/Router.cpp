#include "dbserver/Router.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "dbserver/Messages.h"

namespace dbserver {

namespace {

constexpr std::string_view SUFFIX = ".json";

Response Error(int status, std::string_view message) {
    return {status, ErrorBody(message), {}};
}

const std::string* Param(const Params& params, const char* name) {
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

bool Printed(const Request& r, const char* how) {
    const std::string* print = Param(r.params, "print");
    return print && *print == how;
}

// Compares without stopping at the first difference, so timing tells nothing of the secret.
bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
    return diff == 0;
}

std::string ETagOf(const Json& value) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the stored text
    for (unsigned char c : ToText(value)) h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Client data in stored form, or the 400 that says why it cannot be stored.
std::optional<Response> NormalizeBody(const Json& value, size_t levelsLeft, const Request& r,
                                      bool patch, Json& out) {
    DataError error = DataError::None;
    out = Normalize(value, levelsLeft, error);
    switch (error) {
        case DataError::None:
            return std::nullopt;
        case DataError::BadKey:
            return Error(400, std::string(msg::BAD_KEY_PREFIX) + BadKeyPosition(r.body, patch) +
                                  msg::BAD_KEY_SUFFIX);
        case DataError::KeyTooLong:
            return Error(400, msg::KEY_TOO_LONG);
        case DataError::TooDeep:
            return Error(400, msg::PATH_TOO_DEEP);
        case DataError::BadNumber:
            return Error(400, msg::BAD_JSON);
    }
    return Error(400, msg::BAD_JSON);
}

std::optional<Response> ParseBody(const Request& r, Json& out) {
    if (r.body.empty()) return Error(400, msg::EMPTY_BODY);
    auto parsed = ParseJson(r.body);
    if (!parsed) return Error(400, msg::BAD_JSON);
    out = std::move(*parsed);
    return std::nullopt;
}

}  // namespace

Router::Router(Database& db, Rules rules, RouterOptions options)
    : db_(db), rules_(std::move(rules)), options_(std::move(options)) {}

Response Router::Handle(const Request& request) const {
    try {
        return Dispatch(request);
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: request failed: ") + e.what());
    }
    return Error(500, "Internal server error.");
}

std::optional<Response> Router::Authenticate(const Request& r, Auth& auth) const {
    const std::string* token = Param(r.params, "auth");
    if (!token) token = Param(r.params, "access_token");  // the OAuth form of the same
    if (!token) return std::nullopt;
    if (!options_.adminSecret.empty() && SameSecret(*token, options_.adminSecret)) {
        auth.admin = true;
        return std::nullopt;
    }
    auto uid = options_.verifyToken ? options_.verifyToken(*token) : std::nullopt;
    if (!uid) return Error(401, msg::BAD_AUTH);
    auth.uid = std::move(uid);
    return std::nullopt;
}

std::optional<Response> Router::Admit(const Request& r) const {
    try {
        if (r.method == "GET" || r.method == "HEAD") return std::nullopt;
        std::string_view text = r.path;
        if (text.size() < SUFFIX.size() || text.substr(text.size() - SUFFIX.size()) != SUFFIX)
            return Error(400, msg::NO_JSON_SUFFIX);
        text.remove_suffix(SUFFIX.size());
        Path path = SplitPath(text);
        if (path.size() > MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
        for (const auto& key : path)
            if (auto error = CheckUrlKey(key); !error.empty()) return Error(400, error);
        Auth auth;
        if (auto refused = Authenticate(r, auth)) return refused;
        if (!rules_.MayWrite(path, auth)) return Error(401, msg::PERMISSION_DENIED);
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: request failed: ") + e.what());
        return Error(500, "Internal server error.");
    }
    return std::nullopt;
}

Response Router::Dispatch(const Request& r) const {
    std::string_view text = r.path;
    if (text.size() < SUFFIX.size() || text.substr(text.size() - SUFFIX.size()) != SUFFIX)
        return Error(400, msg::NO_JSON_SUFFIX);
    text.remove_suffix(SUFFIX.size());
    Path path = SplitPath(text);
    bool priority = !path.empty() && path.back() == ".priority";
    if (priority) path.pop_back();
    if (path.size() > MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
    for (const auto& key : path)
        if (auto error = CheckUrlKey(key); !error.empty()) return Error(400, error);

    Auth auth;
    if (auto refused = Authenticate(r, auth)) return *refused;
    bool write = r.method != "GET" && r.method != "HEAD";
    if (write && (HasQueryParams(r.params) || r.params.count("shallow")))
        return Error(400, msg::QUERY_ON_WRITE);
    if (priority) {  // priorities are not kept: they read as null and cannot be set
        if (write) return Error(400, msg::BAD_PATH_TOKEN);
        if (!rules_.CanRead(path, auth)) return Error(401, msg::PERMISSION_DENIED);
        return {Printed(r, "silent") ? 204 : 200, Printed(r, "silent") ? "" : "null", {}};
    }
    if (!write) return Read(path, r, auth);
    if (r.method == "PUT") return Put(path, r, auth);
    if (r.method == "POST") return Post(path, r, auth);
    if (r.method == "PATCH") return Patch(path, r, auth);
    if (r.method == "DELETE") return Remove(path, r, auth);
    return Error(405, "Method not allowed.");
}

std::string Router::Render(const Json& value, const Request& r, bool plainRead) const {
    return ToText(value, {Printed(r, "pretty"), options_.denseArrays && plainRead});
}

Response Router::Read(const Path& path, const Request& r, const Auth& auth) const {
    bool shallow = false;
    if (const std::string* s = Param(r.params, "shallow")) {
        if (*s != "true" && *s != "false") return Error(400, msg::SHALLOW_NOT_BOOL);
        shallow = *s == "true";
    }
    bool query = HasQueryParams(r.params);
    if (shallow && query) return Error(400, msg::SHALLOW_WITH_QUERY);
    Query q;
    if (query) {
        if (auto error = ParseQuery(r.params, q); !error.empty()) return Error(400, error);
        std::string index = RequiredIndex(q);
        if (!index.empty() && !rules_.HasIndex(path, index))
            return Error(400, "Index not defined, add \".indexOn\": \"" + index +
                                  "\", for path \"" + PathText(path) + "\", to the rules");
    }
    if (!rules_.CanRead(path, auth)) return Error(401, msg::PERMISSION_DENIED);

    Json answer = db_.Read([&](const Json& root) -> Json {
        const Json* node = Find(root, path);
        if (query) return RunQuery(node, q);
        if (!node) return nullptr;
        if (!shallow || !node->is_object()) return *node;
        Json keys = Json::object();
        for (auto it = node->begin(); it != node->end(); ++it) keys[it.key()] = true;
        return keys;
    });
    Response out{200, Render(answer, r, !query), {}};
    if (r.wantETag && !query) out.eTag = ETagOf(answer);
    if (Printed(r, "silent")) out.status = 204, out.body.clear();
    return out;
}

Response Router::Commit(std::vector<Write> writes, const Path& path, const Request& r,
                        const Auth& auth, const Echo& echo, bool merge) const {
    auto gate = [&](const Json& root, std::vector<Write>& pending, std::string&) {
        if (r.ifMatch) {
            const Json* node = Find(root, path);
            if (ETagOf(node ? *node : Json()) != *r.ifMatch) return Database::Verdict::Stale;
        }
        for (const auto& w : pending)
            if (!rules_.CanWrite(w.path, auth)) return Database::Verdict::Deny;
        return Database::Verdict::Allow;
    };
    std::string error;
    switch (db_.ApplyIf(writes, gate, error, merge ? &path : nullptr)) {
        case Database::Outcome::Stored:
            break;
        case Database::Outcome::Stale: {
            Json current = db_.Get(path);
            return {412, Render(current, r, true), ETagOf(current)};
        }
        case Database::Outcome::Denied:
            return Error(401, msg::PERMISSION_DENIED);
        case Database::Outcome::Invalid:
            return Error(400, error);
        case Database::Outcome::Failed:
            if (options_.log) options_.log("dbserver: write not stored: " + error);
            return Error(500, msg::STORAGE_FAILED);
    }
    if (Printed(r, "silent")) return {204, "", {}};
    return {200, Render(echo(writes), r, true), {}};
}

Response Router::Put(const Path& path, const Request& r, const Auth& auth) const {
    Json body, value;
    if (auto bad = ParseBody(r, body)) return *bad;
    if (auto bad = NormalizeBody(body, MAX_DEPTH - path.size(), r, false, value)) return *bad;
    if (!rules_.CanWrite(path, auth)) return Error(401, msg::PERMISSION_DENIED);
    return Commit({{path, std::move(value)}}, path, r, auth,
                  [](const std::vector<Write>& stored) { return stored.front().value; });
}

Response Router::Post(const Path& path, const Request& r, const Auth& auth) const {
    if (path.size() >= MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
    Json body, value;
    if (auto bad = ParseBody(r, body)) return *bad;
    if (auto bad = NormalizeBody(body, MAX_DEPTH - path.size() - 1, r, false, value)) return *bad;
    Path child = path;
    child.push_back(db_.NextPushId());
    if (!rules_.CanWrite(child, auth)) return Error(401, msg::PERMISSION_DENIED);
    Json echo = {{"name", child.back()}};
    return Commit({{child, std::move(value)}}, path, r, auth,
                  [&echo](const std::vector<Write>&) { return echo; });
}

Response Router::Patch(const Path& path, const Request& r, const Auth& auth) const {
    Json body;
    if (auto bad = ParseBody(r, body)) return *bad;
    if (!body.is_object()) return Error(400, msg::BAD_PATCH);
    std::vector<Write> writes;
    Json echo = Json::object();
    for (auto it = body.begin(); it != body.end(); ++it) {
        Path target = path;
        Path relative = SplitPath(it.key());
        if (relative.empty()) return Error(400, msg::BAD_PATCH);
        for (const auto& key : relative) {
            if (key.size() > MAX_KEY_BYTES && IsValidUtf8(key))
                return Error(400, msg::KEY_TOO_LONG);
            if (!IsValidKey(key)) return Error(400, msg::BAD_PATCH);
            target.push_back(key);
        }
        if (target.size() > MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
        Json value;
        if (auto bad = NormalizeBody(it.value(), MAX_DEPTH - target.size(), r, true, value))
            return *bad;
        echo[it.key()] = value;
        writes.push_back({std::move(target), std::move(value)});
    }
    std::sort(writes.begin(), writes.end(), [](auto& a, auto& b) { return a.path < b.path; });
    for (size_t i = 1; i < writes.size(); ++i)
        if (IsPrefix(writes[i - 1].path, writes[i].path)) return Error(400, msg::BAD_PATCH);
    for (const auto& w : writes)
        if (!rules_.CanWrite(w.path, auth)) return Error(401, msg::PERMISSION_DENIED);
    return Commit(
        std::move(writes), path, r, auth, [&echo](const std::vector<Write>&) { return echo; },
        true);
}

Response Router::Remove(const Path& path, const Request& r, const Auth& auth) const {
    if (!rules_.CanWrite(path, auth)) return Error(401, msg::PERMISSION_DENIED);
    return Commit({{path, Json()}}, path, r, auth,
                  [](const std::vector<Write>&) { return Json(); });
}

std::optional<Response> Router::OpenStream(const Request& r, StreamSpec& spec) const {
    try {
        std::string_view text = r.path;
        if (text.size() < SUFFIX.size() || text.substr(text.size() - SUFFIX.size()) != SUFFIX)
            return Error(400, msg::NO_JSON_SUFFIX);
        text.remove_suffix(SUFFIX.size());
        spec.path = SplitPath(text);
        if (spec.path.size() > MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
        for (const auto& key : spec.path)
            if (auto error = CheckUrlKey(key); !error.empty()) return Error(400, error);
        if (auto refused = Authenticate(r, spec.auth)) return refused;
        for (const char* name : {"print", "shallow", "format"})
            if (r.params.count(name)) return Error(400, msg::STREAM_OPTION);
        if (HasQueryParams(r.params)) {
            Query q;
            if (auto error = ParseQuery(r.params, q); !error.empty()) return Error(400, error);
            std::string index = RequiredIndex(q);
            if (!index.empty() && !rules_.HasIndex(spec.path, index))
                return Error(400, "Index not defined, add \".indexOn\": \"" + index +
                                      "\", for path \"" + PathText(spec.path) + "\", to the rules");
            spec.query = std::move(q);
        }
        if (!rules_.CanRead(spec.path, spec.auth)) return Error(401, msg::PERMISSION_DENIED);
        spec.head = r;
        spec.head.body.clear();
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: request failed: ") + e.what());
        return Error(500, "Internal server error.");
    }
    return std::nullopt;
}

Json Router::StreamValue(const StreamSpec& spec) const {
    return db_.Read([&](const Json& root) -> Json {
        const Json* node = Find(root, spec.path);
        if (spec.query) return RunQuery(node, *spec.query);
        return node ? *node : Json();
    });
}

StreamStanding Router::CheckStream(const StreamSpec& spec) const {
    try {
        Auth now;  // the credential checked again: it may have expired or been withdrawn
        if (Authenticate(spec.head, now)) return StreamStanding::Revoked;
        return rules_.CanRead(spec.path, now) ? StreamStanding::Open : StreamStanding::Cancelled;
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: stream check failed: ") + e.what());
    }
    return StreamStanding::Cancelled;
}

}  // namespace dbserver
