/*
 * Answers REST requests over a JSON tree: it settles who asks and what for, then reads or writes
 * through db_ and builds the status, body and ETag. Handle wraps Dispatch, which checks suffix,
 * path, method and credentials before it calls Read or a write method; Put, Post, Patch and Remove
 * end in Commit, whose gate judges the write inside the database call. Admit makes the checks that
 * need no body beforehand, and the stream methods reuse the same helpers. The rules are shared
 * state: requests take a pointer from CurrentRules, and RulesFile swaps that pointer under
 * rulesMutex_.
 */
#include "dbserver/Router.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "dbserver/Clock.h"
#include "dbserver/Messages.h"
#include "dbserver/RequestLimits.h"
#include "dbserver/ServerValues.h"

namespace dbserver {

namespace {

constexpr std::string_view SUFFIX = ".json";
constexpr std::string_view RULES_PATH = "/.settings/rules";  // without its .json

// Builds a refusal. Helpers returning optional<Response> hand one of these back to end the
// request, while nullopt means carry on.
Response Error(int status, std::string_view message) {
    return {status, ErrorBody(message), {}};
}

// Null means the name was not sent, while a name sent without text gives a pointer to an empty
// string. When a name is repeated it is not fixed which value comes back, so checks that must see
// each of them use equal_range instead.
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
    // A difference in length is recorded first and can never be cleared, because the loop only
    // sets bits.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    // The loop runs over a, the token sent, and the modulo keeps the index into b in range: with b
    // of 3 bytes, a[4] meets b[1]. b must not be empty, as its size is the divisor; Identify tests
    // that before it calls.
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
    return diff == 0;
}

// The tag depends on the serialized text alone, so values with the same text share a tag wherever
// they are stored. Read and Commit must both use this function, or a tag handed out by one would
// not match in the other.
std::string ETagOf(const Json& value) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the stored text
    for (unsigned char c : ToText(value)) h = (h ^ c) * 1099511628211ull;
    // Sixteen hex digits and the closing zero. The padding keeps the length fixed: a hash of 255
    // gives 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Folds ASCII letters only and ignores the locale; other bytes must be equal as they are.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The method a request is handled as: its own, or the one a POST names in its override
// header or parameter. A 400 for an override elsewhere or of anything else, never a guess.
std::optional<Response> EffectiveMethod(const Request& r, std::string& method) {
    // These are views into r, with the header first and then each parameter of that name.
    std::vector<std::string_view> named;
    if (!r.methodOverride.empty()) named.push_back(r.methodOverride);
    auto [from, to] = r.params.equal_range("x-http-method-override");
    for (auto it = from; it != to; ++it) named.push_back(it->second);
    method = r.method;
    if (named.empty()) return std::nullopt;
    if (r.method != "POST") return Error(400, msg::BAD_METHOD_OVERRIDE);
    // Each name must equal the first: PUT in the header with PUT in the parameter passes, PUT with
    // DELETE does not. The comparison is case-sensitive, so "put" is refused as well.
    for (auto m : named)
        if (m != named.front() || (m != "PUT" && m != "PATCH" && m != "DELETE"))
            return Error(400, msg::BAD_METHOD_OVERRIDE);
    method = named.front();
    return std::nullopt;
}

// The 400 for a timeout= or writeSizeLimit= that is not one, or a body already over the
// write's budget; budget is what the write may touch.
std::optional<Response> CheckLimits(const Request& r, bool write, WriteBudget& budget) {
    // Each repeated value is parsed, so one bad value refuses the request even beside a good one.
    // The timeout itself is not kept here; Read parses it again.
    auto [tFrom, tTo] = r.params.equal_range("timeout");
    for (auto it = tFrom; it != tTo; ++it)
        if (!ParseTimeout(it->second)) return Error(400, msg::BAD_TIMEOUT);
    auto [wFrom, wTo] = r.params.equal_range("writeSizeLimit");
    for (auto it = wFrom; it != wTo; ++it) {
        auto tier = ParseWriteSizeLimit(it->second);
        if (!tier) return Error(400, msg::BAD_WRITE_SIZE_LIMIT);
        // Repeated limits can only tighten the budget: tiers of 1000 and 500 bytes leave 500, in
        // either order.
        budget.bytes = std::min(budget.bytes, tier->bytes);
        budget.nodes = std::min(budget.nodes, tier->nodes);
    }
    // A body of exactly budget.bytes passes. Admit and Commit pass write as false: the first has
    // no body yet, the second only wants the budget filled in.
    if (write && r.body.size() > budget.bytes) return Error(400, msg::WRITE_TOO_BIG);
    return std::nullopt;
}

// True when the writes touch no more nodes than budget allows: those they replace or remove
// and those they add.
bool WithinBudget(const Json& root, const std::vector<Write>& writes, const WriteBudget& budget) {
    // SIZE_MAX stands for no limit, which spares the walk over the old and new nodes.
    if (budget.nodes == SIZE_MAX) return true;
    // One count is handed to each call, so that old and new nodes of all the writes add up:
    // replacing 3 nodes with 4 takes 7 from the budget.
    size_t count = 0;
    for (const auto& w : writes) {
        const Json* old = Find(root, w.path);
        if (old && !CountNodes(*old, budget.nodes, count)) return false;
        if (!CountNodes(w.value, budget.nodes, count)) return false;
    }
    return true;
}

// Client data in stored form, or the 400 that says why it cannot be stored.
std::optional<Response> NormalizeBody(const Json& value, size_t levelsLeft, const Request& r,
                                      bool patch, Json& out) {
    DataError error = DataError::None;
    // out is assigned before the error is looked at, so callers may use it only when nullopt comes
    // back. levelsLeft is the depth that remains under the path being written.
    out = Normalize(value, levelsLeft, error, true);
    switch (error) {
        case DataError::None:
            return std::nullopt;
        case DataError::BadKey:
            // The position comes from the raw body, since the parsed value no longer tells where a
            // key stood. That is why the request is passed in.
            return Error(400, std::string(msg::BAD_KEY_PREFIX) + BadKeyPosition(r.body, patch) +
                                  msg::BAD_KEY_SUFFIX);
        case DataError::KeyTooLong:
            return Error(400, msg::KEY_TOO_LONG);
        case DataError::TooDeep:
            return Error(400, msg::PATH_TOO_DEEP);
        case DataError::BadNumber:
            return Error(400, msg::BAD_JSON);
        case DataError::BadServerValue:
            return Error(400, msg::BAD_SERVER_VALUE);
    }
    return Error(400, msg::BAD_JSON);
}

// An upper bound of the values JSON text holds, counted without parsing it: one more than its
// separators, plus its openings.
size_t CountValues(std::string_view text) {
    // For [1,{"a":2}] the count is 1 plus "[", "," and "{", which is 4: the array, 1, the object
    // and 2. An empty [] counts as 2 although it holds one value, hence only an upper bound.
    size_t values = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so \" does not end the string. Otherwise the
            // commas of the remaining text would be counted as separators.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ',' || c == '[' || c == '{') {
            ++values;
        }
    }
    return values;
}

// Takes the ".json" off a request's path, or answers the 400 for a path without one.
std::optional<Response> StripSuffix(std::string_view& text) {
    // The length is tested first because the subtraction would wrap on a shorter text. The view
    // changes only on success: "/a.json" becomes "/a".
    if (text.size() < SUFFIX.size() || text.substr(text.size() - SUFFIX.size()) != SUFFIX)
        return Error(400, msg::NO_JSON_SUFFIX);
    text.remove_suffix(SUFFIX.size());
    return std::nullopt;
}

// The 400 for a path too deep or holding a key no address may name; nullopt when sound.
std::optional<Response> CheckPath(const Path& path) {
    // A path of exactly MAX_DEPTH keys passes. Later code subtracts path.size() from MAX_DEPTH and
    // relies on this check to keep the result from wrapping.
    if (path.size() > MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
    for (const auto& key : path)
        if (auto error = CheckUrlKey(key); !error.empty()) return Error(400, error);
    return std::nullopt;
}

// Checks run from cheapest to dearest, and out is set only on success. Because CountValues can
// count too many, a body with empty containers may be refused below maxValues: [[],[]] counts as 5
// but holds 3 values.
std::optional<Response> ParseBody(const Request& r, size_t maxValues, Json& out) {
    if (r.body.empty()) return Error(400, msg::EMPTY_BODY);
    // Refused before it is parsed: a megabyte of tiny values would take hundreds of megabytes.
    if (CountValues(r.body) > maxValues) return Error(413, msg::WRITE_TOO_BIG);
    auto parsed = ParseJson(r.body);
    if (!parsed) return Error(400, msg::BAD_JSON);
    out = std::move(*parsed);
    return std::nullopt;
}

}  // namespace

// The database is kept by reference and must outlive the router. The rules are shared and const,
// so a request that still holds an older set can finish with it.
Router::Router(Database& db, Rules rules, RouterOptions options)
    : db_(db),
      rules_(std::make_shared<const Rules>(std::move(rules))),
      options_(std::move(options)) {}

// Holds the lock just long enough to copy the pointer. A method that asks the rules more than one
// question should keep the copy, as Read does, because a second call may return newer rules.
std::shared_ptr<const Rules> Router::CurrentRules() const {
    std::shared_lock lock(rulesMutex_);
    return rules_;
}

// The client gets a fixed text while the exception's own text goes to the log. An empty log
// function must be tested for, since calling it would throw from inside the handler.
Response Router::Handle(const Request& request) const {
    try {
        return Dispatch(request);
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: request failed: ") + e.what());
    }
    return Error(500, "Internal server error.");
}

// auth changes only when the result is true. The admin credential sets admin and no uid; any other
// token is up to verifyToken, and without a verifier it names nobody.
bool Router::Identify(std::string_view token, Auth& auth) const {
    if (!options_.adminSecret.empty() && SameSecret(token, options_.adminSecret)) {
        auth.admin = true;
        return true;
    }
    auto uid = options_.verifyToken ? options_.verifyToken(token) : std::nullopt;
    if (!uid) return false;
    auth.uid = std::move(uid);
    return true;
}

// Gathers each credential sent, then verifies them one by one. With none at all auth stays as the
// caller passed it, which is the anonymous user for a fresh Auth.
std::optional<Response> Router::Authenticate(const Request& r, Auth& auth) const {
    std::vector<std::string_view> tokens;  // auth=, its OAuth form access_token=, a Bearer
    for (const char* name : {"auth", "access_token"}) {
        auto [from, to] = r.params.equal_range(name);
        for (auto it = from; it != to; ++it) tokens.push_back(it->second);
    }
    if (!r.authorization.empty()) {
        constexpr std::string_view SCHEME = "Bearer";
        std::string_view header = r.authorization;
        // The size test comes first so that header[SCHEME.size()] exists. "bearer abc" is accepted
        // in any letter case, while "Bearerabc" fails for want of a blank after the scheme.
        if (header.size() <= SCHEME.size() ||
            !SameNoCase(header.substr(0, SCHEME.size()), SCHEME) ||
            (header[SCHEME.size()] != ' ' && header[SCHEME.size()] != '\t'))
            return Error(401, msg::BAD_AUTH);  // another scheme: never read as anonymous
        header.remove_prefix(SCHEME.size());
        // A header of "Bearer" and blanks alone leaves an empty token. It is still added to the
        // list, so it has to verify and does not pass for an anonymous request.
        while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
            header.remove_prefix(1);
        while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
            header.remove_suffix(1);
        tokens.push_back(header);
    }
    // Every credential sent must name the same one: two that disagree are refused, so a
    // request is never judged by whichever a proxy or cache happened to keep.
    for (size_t i = 0; i < tokens.size(); ++i) {
        Auth named;
        if (!Identify(tokens[i], named)) return Error(401, msg::BAD_AUTH);
        // Comparing each credential with the one before it makes them all agree. The first has
        // nothing to be compared with, as auth does not come from a token yet.
        if (i > 0 && (named.admin != auth.admin || named.uid != auth.uid))
            return Error(401, msg::BAD_AUTH);
        auth = std::move(named);
    }
    return std::nullopt;
}

// Nullopt here grants nothing: Dispatch makes its own checks again once the body has arrived.
// Reads pass at once, because there is no body whose reading could be spared.
std::optional<Response> Router::Admit(const Request& r) const {
    try {
        std::string method;
        if (auto bad = EffectiveMethod(r, method)) return bad;
        if (method == "GET" || method == "HEAD") return std::nullopt;
        std::string_view text = r.path;
        if (auto bad = StripSuffix(text)) return bad;
        if (text == RULES_PATH) {
            Auth auth;
            if (auto refused = Authenticate(r, auth)) return refused;
            if (!auth.admin) return Error(401, msg::PERMISSION_DENIED);
            return std::nullopt;
        }
        Path path = SplitPath(text);
        if (auto bad = CheckPath(path)) return bad;
        WriteBudget budget;
        if (auto bad = CheckLimits(r, false, budget)) return bad;
        Auth auth;
        if (auto refused = Authenticate(r, auth)) return refused;
        if (!CurrentRules()->MayWrite(path, auth)) return Error(401, msg::PERMISSION_DENIED);
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: request failed: ") + e.what());
        return Error(500, "Internal server error.");
    }
    return std::nullopt;
}

// The order matters: path and method are settled before credentials, and credentials before
// anything touches the data. Each step returns its refusal at once, so later steps can rely on the
// earlier ones.
Response Router::Dispatch(const Request& r) const {
    std::string_view text = r.path;
    if (auto bad = StripSuffix(text)) return *bad;
    if (text == RULES_PATH) {
        Auth auth;
        if (auto refused = Authenticate(r, auth)) return *refused;
        return RulesFile(r, auth);
    }
    Path path = SplitPath(text);
    // The last key is taken off before CheckPath sees the path: /a/b/.priority.json is judged as
    // a/b with priority set.
    bool priority = !path.empty() && path.back() == ".priority";
    if (priority) path.pop_back();
    if (auto bad = CheckPath(path)) return *bad;

    std::string method;
    if (auto bad = EffectiveMethod(r, method)) return *bad;

    Auth auth;
    if (auto refused = Authenticate(r, auth)) return *refused;
    // Anything but GET and HEAD counts as a write, unknown methods too. Those pass the same checks
    // and reach the 405 at the end.
    bool write = method != "GET" && method != "HEAD";
    if (write && (HasQueryParams(r.params) || r.params.count("shallow")))
        return Error(400, msg::QUERY_ON_WRITE);
    WriteBudget budget;
    // A DELETE stores nothing from its body, so the size of that body is not held against the
    // budget.
    if (auto bad = CheckLimits(r, write && method != "DELETE", budget)) return *bad;
    if (priority) {  // priorities are not kept: they read as null and cannot be set
        if (write) return Error(400, msg::BAD_PATH_TOKEN);
        // Although the answer is fixed, the read rules still decide whether it is given.
        auto rules = CurrentRules();
        const int64_t now = NowMs();
        auto readable = [&](const Json& root) {
            return rules->CanRead(path, auth, root, nullptr, now);
        };
        if (!db_.Read(readable)) return Error(401, msg::PERMISSION_DENIED);
        return {Printed(r, "silent") ? 204 : 200, Printed(r, "silent") ? "" : "null", {}};
    }
    if (!write) return Read(path, r, auth);
    // Refused from the rules alone when no write there could ever be granted to auth
    if (!CurrentRules()->MayWrite(path, auth)) return Error(401, msg::PERMISSION_DENIED);
    const int64_t now = NowMs();  // once per request: the rules' now and the server values
    if (method == "PUT") return Put(path, r, auth, now);
    if (method == "POST") return Post(path, r, auth, now);
    if (method == "PATCH") return Patch(path, r, auth, now);
    if (method == "DELETE") return Remove(path, r, auth, now);
    return Error(405, "Method not allowed.");
}

// Arrays for dense integer keys need both the option and a plain read, so query results keep their
// keys. The writes render their echo as plain reads do.
std::string Router::Render(const Json& value, const Request& r, bool plainRead) const {
    return ToText(value, {Printed(r, "pretty"), options_.denseArrays && plainRead});
}

// Checks the parameters first, then judges the rules and looks up the answer in a single db_.Read,
// so both see the same tree. A query must have its index declared in the rules, while a shallow
// query skips that test.
Response Router::Read(const Path& path, const Request& r, const Auth& auth) const {
    bool shallow = false;
    if (const std::string* s = Param(r.params, "shallow")) {
        if (*s != "true" && *s != "false") return Error(400, msg::SHALLOW_NOT_BOOL);
        shallow = *s == "true";
    }
    bool query = HasQueryParams(r.params);
    Query q;
    auto rules = CurrentRules();
    bool shallowQuery = shallow && query;  // the first children by key, as the CLI lists them
    if (shallowQuery) {
        if (auto error = ParseShallowQuery(r.params, q); !error.empty()) return Error(400, error);
    } else if (query) {
        if (auto error = ParseQuery(r.params, q); !error.empty()) return Error(400, error);
        std::string index = RequiredIndex(q);
        if (!index.empty() && !rules->HasIndex(path, index))
            return Error(400, "Index not defined, add \".indexOn\": \"" + index +
                                  "\", for path \"" + PathText(path) + "\", to the rules");
    }
    const std::string* timeout = Param(r.params, "timeout");
    auto started = std::chrono::steady_clock::now();
    const int64_t now = NowMs();
    // The outer optional tells a refusal from an answer: nullopt becomes the 401. The value is
    // copied out, so no pointer into the tree leaves the callback.
    std::optional<Json> read = db_.Read([&](const Json& root) -> std::optional<Json> {
        if (!rules->CanRead(path, auth, root, query && !shallowQuery ? &q : nullptr, now))
            return std::nullopt;
        const Json* node = Find(root, path);
        if (shallowQuery) return RunShallowQuery(node, q);
        if (query) return RunQuery(node, q);
        // This makes an optional that holds JSON null, not an empty one, so an absent node reads
        // as null with status 200.
        if (!node) return nullptr;
        if (!shallow || !node->is_object()) return *node;
        // Only the names of the children are shown: {"a":{"x":1},"b":2} becomes
        // {"a":true,"b":true}. A leaf was returned whole just above.
        Json keys = Json::object();
        for (auto it = node->begin(); it != node->end(); ++it) keys[it.key()] = true;
        return keys;
    });
    if (!read) return Error(401, msg::PERMISSION_DENIED);
    if (timeout) {
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        // The time is measured after the read is over, so a timeout replaces the answer but does
        // not interrupt the work. CheckLimits has refused unparsable values already, so the
        // fallback of 0 is not expected to count.
        if (took.count() > ParseTimeout(*timeout).value_or(0))
            return Error(400, msg::READ_TIMED_OUT);
    }
    const Json& answer = *read;
    Response out{200, Render(answer, r, !query), {}};
    if (r.wantETag && !query) out.eTag = ETagOf(answer);
    if (Printed(r, "silent")) out.status = 204, out.body.clear();
    return out;
}

// The common end of the write methods. The gate runs inside ApplyIf against the tree about to
// change, and its verdict comes back as the outcome that picks the status below.
Response Router::Commit(std::vector<Write> writes, const Path& path, const Request& r,
                        const Auth& auth, const Echo& echo, int64_t nowMs, bool merge) const {
    WriteBudget budget;
    if (auto bad = CheckLimits(r, false, budget)) return *bad;
    auto rules = CurrentRules();
    auto gate = [&](const Json& root, std::vector<Write>& pending, std::string& why) {
        if (r.ifMatch) {
            // An absent node is hashed as null, so an if-match holding the tag of null succeeds
            // only while nothing is stored at path.
            const Json* node = Find(root, path);
            if (ETagOf(node ? *node : Json()) != *r.ifMatch) return Database::Verdict::Stale;
        }
        // Under the write lock, so an increment adds to what is stored, not what was read;
        // the rules then see the resolved values.
        if (!ResolveServerValues(root, pending, nowMs, why)) return Database::Verdict::Invalid;
        if (!rules->CanWrite(root, pending, auth, nowMs)) return Database::Verdict::Deny;
        if (!WithinBudget(root, pending, budget)) {  // after the rules: no size told to strangers
            why = msg::WRITE_TOO_BIG;
            return Database::Verdict::Invalid;
        }
        return Database::Verdict::Allow;
    };
    // The client sees this text when the outcome is Invalid. For Failed it goes to the log alone,
    // and the answer is a fixed message.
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

// One write at path, answered with the value as stored. The depth left for the value is MAX_DEPTH
// less the keys of the path, which CheckPath has kept from going below zero.
Response Router::Put(const Path& path, const Request& r, const Auth& auth, int64_t nowMs) const {
    Json body, value;
    if (auto bad = ParseBody(r, options_.maxBodyValues, body)) return *bad;
    if (auto bad = NormalizeBody(body, MAX_DEPTH - path.size(), r, false, value)) return *bad;
    return Commit(
        {{path, std::move(value)}}, path, r, auth,
        [](const std::vector<Write>& stored) { return stored.front().value; }, nowMs);
}

// The new child takes one level itself, hence >= here and the extra 1 subtracted below. The
// if-match is judged on path, the parent, and not on the new child.
Response Router::Post(const Path& path, const Request& r, const Auth& auth, int64_t nowMs) const {
    if (path.size() >= MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
    Json body, value;
    if (auto bad = ParseBody(r, options_.maxBodyValues, body)) return *bad;
    if (auto bad = NormalizeBody(body, MAX_DEPTH - path.size() - 1, r, false, value)) return *bad;
    Path child = path;
    child.push_back(db_.NextPushId());
    // The doubled braces build the object {"name": id}. The lambda may capture it by reference
    // because Commit calls it before returning.
    Json echo = {{"name", child.back()}};
    return Commit(
        {{child, std::move(value)}}, path, r, auth,
        [&echo](const std::vector<Write>&) { return echo; }, nowMs);
}

// Turns each key of the body into a write of its own and commits them together. Any bad key or
// value refuses the whole request before the database is touched.
Response Router::Patch(const Path& path, const Request& r, const Auth& auth, int64_t nowMs) const {
    Json body;
    if (auto bad = ParseBody(r, options_.maxBodyValues, body)) return *bad;
    if (!body.is_object()) return Error(400, msg::BAD_PATCH);
    std::vector<Write> writes;
    std::vector<std::pair<std::string, Path>> echoed;  // each body key and where it writes
    for (auto it = body.begin(); it != body.end(); ++it) {
        Path target = path;
        // A key may be a path: "a/b" sent to /x writes x/a/b.
        Path relative = SplitPath(it.key());
        if (relative.empty()) return Error(400, msg::BAD_PATCH);
        for (const auto& key : relative) {
            // Tested ahead of IsValidKey so that a key at fault only for its length gets the
            // message that says so.
            if (key.size() > MAX_KEY_BYTES && IsValidUtf8(key))
                return Error(400, msg::KEY_TOO_LONG);
            if (!IsValidKey(key)) return Error(400, msg::BAD_PATCH);
            target.push_back(key);
        }
        // This also guards the subtraction in the next check, which would wrap for a deeper
        // target.
        if (target.size() > MAX_DEPTH) return Error(400, msg::PATH_TOO_DEEP);
        Json value;
        if (auto bad = NormalizeBody(it.value(), MAX_DEPTH - target.size(), r, true, value))
            return *bad;
        echoed.emplace_back(it.key(), target);
        writes.push_back({std::move(target), std::move(value)});
    }
    // Sorting puts a path directly before the paths below it, which the neighbour check here and
    // the binary search in echo both need.
    std::sort(writes.begin(), writes.end(), [](auto& a, auto& b) { return a.path < b.path; });
    // Neighbours are enough: in this order the paths starting with a given path follow it in one
    // run. A body with both "a" and "a/b" is refused, since the two writes would overlap.
    for (size_t i = 1; i < writes.size(); ++i)
        if (IsPrefix(writes[i - 1].path, writes[i].path)) return Error(400, msg::BAD_PATCH);
    // An empty update changes nothing, but only for someone who may write there: judged as
    // a write of what is already there.
    if (writes.empty()) {
        auto rules = CurrentRules();
        const bool granted = db_.Read([&](const Json& root) {
            const Json* node = Find(root, path);
            return rules->CanWrite(root, {{path, node ? *node : Json()}}, auth, nowMs);
        });
        if (!granted) return Error(401, msg::PERMISSION_DENIED);
    }
    // The body as sent, with its server values as stored.
    auto echo = [&echoed](const std::vector<Write>& stored) {
        Json out = Json::object();
        for (const auto& [key, target] : echoed) {
            // Depends on stored keeping the order sorted above. A target that is not found is
            // shown as null.
            auto w = std::lower_bound(stored.begin(), stored.end(), target,
                                      [](const Write& a, const Path& b) { return a.path < b; });
            out[key] = w != stored.end() && w->path == target ? w->value : Json();
        }
        return out;
    };
    return Commit(std::move(writes), path, r, auth, echo, nowMs, true);
}

// A removal is a write of null, so it passes the same gate as the others; the body of the request
// is not read.
Response Router::Remove(const Path& path, const Request& r, const Auth& auth, int64_t nowMs) const {
    return Commit(
        {{path, Json()}}, path, r, auth, [](const std::vector<Write>&) { return Json(); }, nowMs);
}

// Serves the rules to the admin alone. A PUT is parsed before anything is replaced, and
// dryRun=true stops right after that, leaving the rules in force alone.
Response Router::RulesFile(const Request& r, const Auth& auth) const {
    if (!auth.admin) return Error(401, msg::PERMISSION_DENIED);
    if (r.method == "GET") return {200, CurrentRules()->Source(), {}};
    if (r.method != "PUT") return Error(405, "Method not allowed.");
    std::string error;
    auto parsed = Rules::Parse(r.body, error);
    if (!parsed) return Error(400, error);
    if (const std::string* dry = Param(r.params, "dryRun"); dry && *dry == "true")
        return {200, "{\"status\":\"ok\"}", {}};
    auto fresh = std::make_shared<const Rules>(std::move(*parsed));
    std::unique_lock lock(rulesMutex_);  // one PUT at a time: the file kept is the one in force
    // Storing comes before the swap, so a failure leaves the old rules in force. The exclusive
    // lock is held meanwhile: requests wait in CurrentRules, and keepRules must not call back into
    // anything that takes rulesMutex_.
    if (options_.keepRules && !options_.keepRules(r.body, error)) {
        if (options_.log) options_.log("dbserver: new rules not kept: " + error);
        return Error(500, "Internal error: the rules could not be stored.");
    }
    rules_ = std::move(fresh);
    // Raised after the swap and under the same lock, so whoever sees the new number can no longer
    // get the old rules from CurrentRules.
    ++rulesVersion_;
    if (options_.log) options_.log("dbserver: the owner replaced the rules");
    return {200, "{\"status\":\"ok\"}", {}};
}

// spec is filled step by step and may be half set when a refusal comes back; use it only after
// nullopt.
std::optional<Response> Router::OpenStream(const Request& r, StreamSpec& spec) const {
    try {
        std::string_view text = r.path;
        if (auto bad = StripSuffix(text)) return bad;
        spec.path = SplitPath(text);
        if (auto bad = CheckPath(spec.path)) return bad;
        if (auto refused = Authenticate(r, spec.auth)) return refused;
        // The presence of the name is enough to refuse, whatever its value.
        for (const char* name : {"print", "shallow", "format"})
            if (r.params.count(name)) return Error(400, msg::STREAM_OPTION);
        if (HasQueryParams(r.params)) {
            Query q;
            if (auto error = ParseQuery(r.params, q); !error.empty()) return Error(400, error);
            std::string index = RequiredIndex(q);
            if (!index.empty() && !CurrentRules()->HasIndex(spec.path, index))
                return Error(400, "Index not defined, add \".indexOn\": \"" + index +
                                      "\", for path \"" + PathText(spec.path) + "\", to the rules");
            spec.query = std::move(q);
        }
        if (!Readable(spec, spec.auth)) return Error(401, msg::PERMISSION_DENIED);
        // CheckStream needs the credentials again later, so the request is kept, without the body
        // that nothing reads.
        spec.head = r;
        spec.head.body.clear();
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: request failed: ") + e.what());
        return Error(500, "Internal server error.");
    }
    return std::nullopt;
}

// The query is passed to the rules as well, so rules that look at query are judged at each check
// just as they were on opening.
bool Router::Readable(const StreamSpec& spec, const Auth& auth) const {
    auto rules = CurrentRules();
    const int64_t now = NowMs();
    const Query* query = spec.query ? &*spec.query : nullptr;
    return db_.Read(
        [&](const Json& root) { return rules->CanRead(spec.path, auth, root, query, now); });
}

// Checks no rules itself. Callers must have the reader's right confirmed by OpenStream or
// CheckStream first.
Json Router::StreamValue(const StreamSpec& spec) const {
    return db_.Read([&](const Json& root) -> Json {
        const Json* node = Find(root, spec.path);
        if (spec.query) return RunQuery(node, *spec.query);
        return node ? *node : Json();
    });
}

// A credential that no longer verifies gives Revoked; one that does, but may not read any more,
// gives Cancelled. An exception also gives Cancelled, so a check that could not be completed does
// not leave the stream open.
StreamStanding Router::CheckStream(const StreamSpec& spec) const {
    try {
        Auth now;  // the credential checked again: it may have expired or been withdrawn
        if (Authenticate(spec.head, now)) return StreamStanding::Revoked;
        return Readable(spec, now) ? StreamStanding::Open : StreamStanding::Cancelled;
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("dbserver: stream check failed: ") + e.what());
    }
    return StreamStanding::Cancelled;
}

}  // namespace dbserver
