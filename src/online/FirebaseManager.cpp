/*
 * Reads, streams and writes records of a JSON database over HTTP, answering through callbacks.
 * GetAllData starts an address in `_url` and the query methods append to it, so it has to come
 * first in a chain; Build or Listen then sends what `_url` holds. Save makes its own address and
 * leaves `_url` alone. A request refused before sending is answered through Later, so the caller
 * has returned before its callback runs.
 */
#include "online/FirebaseManager.h"

#include <algorithm>

#include "online/EventStream.h"
#include "platform/engine/Engine.h"
#include "platform/services/Http.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"

namespace VantroGame {

namespace {

// An address made up of blanks becomes empty here, which the senders treat as not set.
std::string Trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Each segment of a slash-separated path, percent-encoded on its own.
std::string EncodePath(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        // With no further slash, find gives npos and min turns it into the path's end; start then
        // lands one past the end and the loop stops.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (!out.empty()) out += '/';
        // Slashes stay as separators while the rest is encoded: "a b/c" becomes "a%20b/c".
        out += FirebaseManager::PercentEncode(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

// What went wrong, with the database's own reason when its answer carries one.
std::string ErrorText(const engine::HttpResponse& r) {
    std::string text = r.error;
    if (r.status >= 400) {
        std::string why;
        // An answer that does not parse becomes a JSON null, which fails the object test below and
        // leaves the text as it was.
        const auto doc = engine::JsonRead::Parse(r.body, 2, why).value_or(nullptr);
        if (doc.is_object() && doc.contains("error") && doc["error"].is_string()) {
            std::string reason = doc["error"].get<std::string>();
            if (reason.size() > 200) reason = reason.substr(0, 200) + "...";
            text += ": " + reason;
        }
    }
    return text;
}

// Runs `then` from the next frame, so that a refused request answers as late as a sent one.
void Later(engine::Engine& e, std::function<void()> then) { e.Post(std::move(then)); }

}  // namespace

void FirebaseManager::Awake() { engine().DontDestroyOnLoad(gameObject()); }

bool FirebaseManager::IsValidKey(std::string_view key) {
    // The length is in bytes, so a key of three-byte characters can hold 256 of them.
    if (key.empty() || key.size() > 768) return false;
    return std::none_of(key.begin(), key.end(), [](char c) {
        // Where char is signed, bytes of non-ASCII text are negative and would pass for control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/';
    });
}

std::string FirebaseManager::PercentEncode(std::string_view text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, in which every byte becomes three characters.
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High half first: byte 0xE9 gives 14 and 9, written "%E9".
            out += HEX[u >> 4];
            out += HEX[u & 15];
        }
    }
    return out;
}

std::string FirebaseManager::JsonText(std::string_view text) {
    // The result includes the quotes. Bytes that are not valid UTF-8 are replaced, where the
    // default handler would throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Puts the path between the root's base and the root's own query. A root of R/?x=1 with path t and
// extra query y=2 gives R/t.json?x=1&y=2.
std::string FirebaseManager::Address(std::string_view path, std::string_view extraQuery) const {
    const std::string root = Trim(FirebaseUrl);
    const std::size_t q = root.find('?');
    std::string base = root.substr(0, q);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string query = q == std::string::npos ? std::string() : root.substr(q + 1);
    if (!extraQuery.empty()) query += (query.empty() ? "" : "&") + std::string(extraQuery);
    std::string url = base + "/" + EncodePath(path) + ".json";
    // A root ending in a bare "?" keeps it even with no query; AppendQuery allows for that.
    if (q != std::string::npos || !query.empty()) url += "?" + query;
    return url;
}

FirebaseManager& FirebaseManager::GetAllData(std::string_view table) {
    // Replaces the whole address, dropping the filters of an earlier chain. Sending does not clear
    // it, so the same query can be sent again.
    _url = Address(table, "");
    return *this;
}

void FirebaseManager::AppendQuery(std::string_view name, const std::string& encodedValue) {
    const char separator = _url.find('?') == std::string::npos ? '?' : '&';
    // An address already ending in "?" takes its first parameter directly, without a separator.
    if (_url.empty() || _url.back() != '?') _url += separator;
    _url += std::string(name) + "=" + encodedValue;
}

FirebaseManager& FirebaseManager::OrderBy(std::string_view element) {
    // The value is JSON first and percent-encoded second: name becomes "name" in quotes, then
    // %22name%22.
    AppendQuery("orderBy", PercentEncode(JsonText(element)));
    return *this;
}

FirebaseManager& FirebaseManager::EqualTo(std::string_view element) {
    // The value goes out as a JSON string, so 5 is sent as the text "5" and not as a number.
    AppendQuery("equalTo", PercentEncode(JsonText(element)));
    return *this;
}

FirebaseManager& FirebaseManager::LimitToLast(int value) {
    AppendQuery("limitToLast", std::to_string(value));
    return *this;
}

// Calls back with 1 and the body on success, or with 0 and the error text on failure. An
// `answerCap` of 0 selects the general limit.
void FirebaseManager::Build(ReadCallback callback, std::size_t answerCap) {
    engine::Engine& e = engine();
    auto fail = [callback](const std::string& error) {
        engine::Log::Error("Database read failed: " + error);
        if (callback) callback(0, error);
    };
    engine::Http* http = e.GetServices().http;
    if (!http || Trim(FirebaseUrl).empty()) {
        const std::string why = http ? "no database address is set" : "no HTTP service";
        return Later(e, [fail, why] { fail(why); });
    }
    engine::HttpRequest request;
    request.url = Trim(_url);
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maxAnswerBytes = answerCap ? answerCap : maxAnswerBytes;
    // The client may go (and its routines with it) before the answer comes.
    http->Send(std::move(request), WhileAlive([callback, fail](const engine::HttpResponse& r) {
        if (r.failed) return fail(ErrorText(r));
        engine::Log::Info("GetCompleat complete!");
        if (callback) callback(1, r.body);
    }));
}

// Returns the id to give to StopListening, or 0 when nothing was sent. The first argument of
// `onEnd` tells whether the stream had opened, which separates a refused connection from one that
// broke off later.
engine::HttpId FirebaseManager::Listen(EventCallback onEvent, EndCallback onEnd) {
    engine::Engine& e = engine();
    engine::Http* http = e.GetServices().http;
    if (!http || Trim(FirebaseUrl).empty()) {
        const std::string why = http ? "no database address is set" : "no HTTP service";
        Later(e, WhileAlive([onEnd, why] {
            if (onEnd) onEnd(false, why);
        }));
        return 0;
    }
    // Shared by the data handler and the end handler, which both outlive this call; the shared
    // pointer keeps it alive until the last of them goes.
    struct State {
        EventStream events{MAX_EVENT_BYTES};
        bool opened = false;
        std::string why;
    };
    auto state = std::make_shared<State>();
    engine::HttpRequest request;
    request.url = Trim(_url);
    request.headers.push_back("Accept: text/event-stream");
    request.connectTimeoutMs = connectTimeoutMs;
    // A stream stays open for as long as it is wanted, so the total time set for ordinary requests
    // is not used.
    request.totalTimeoutMs = 0;
    // What may arrive between two frames: a few events' worth.
    request.maxAnswerBytes = 4 * MAX_EVENT_BYTES;
    request.onData = [state, onEvent](long status, std::string_view type, std::string_view piece) {
        if (!state->opened) {
            // Checked until the first piece is accepted. The 17 characters are the bare media
            // type, so a charset after it does no harm.
            if (status != 200 || type.substr(0, 17) != "text/event-stream") {
                state->why = "the database does not stream here (HTTP " + std::to_string(status) + ", " +
                             std::string(type.empty() ? "no content type" : type) + ")";
                return false;
            }
            state->opened = true;
        }
        const bool more = state->events.Feed(piece, [&](const EventStream::Event& ev) {
            return !onEvent || onEvent(ev.type, ev.data);
        });
        // When the callback stopped the stream there is no parser error, and `why` stays empty for
        // the end handler to fill.
        if (!more && !state->events.Error().empty()) state->why = state->events.Error();
        return more;
    };
    return http->Send(std::move(request), WhileAlive([state, onEnd](const engine::HttpResponse& r) {
        std::string why = state->why;
        // A reason noted while reading takes precedence, as it names the cause more exactly than
        // the transfer's result.
        if (why.empty()) why = r.failed ? ErrorText(r) : "the database ended the stream";
        engine::Log::Info("Database stream ended: " + why);
        if (onEnd) onEnd(state->opened, why);
    }));
}

void FirebaseManager::StopListening(engine::HttpId id) {
    // An id of 0, as a refused Listen returns, is ignored.
    if (engine::Http* http = engine().GetServices().http; http && id) http->Cancel(id);
}

// Writes one record with PUT, which replaces what is stored under that key. The body is sent as
// given, so the caller must pass finished JSON.
void FirebaseManager::Save(const std::string& body, std::string_view table, std::string_view id,
                           WriteCallback callback) {
    engine::Engine& e = engine();
    auto fail = [callback](const std::string& error) {
        engine::Log::Error("Database write failed: " + error);
        if (callback) callback(0);
    };
    engine::Http* http = e.GetServices().http;
    // The key is checked because Address splits its path at slashes: an id of a/b would otherwise
    // write to b beneath a. The first reason found is the one reported.
    std::string refusal;
    if (!http)
        refusal = "no HTTP service";
    else if (Trim(FirebaseUrl).empty())
        refusal = "no database address is set";
    else if (!IsValidKey(id))
        refusal = "the record's key is not a valid database key";
    if (!refusal.empty()) return Later(e, [fail, refusal] { fail(refusal); });

    engine::HttpRequest request;
    request.method = "PUT";
    // The token joins the query when one is set, encoded so that characters such as "&" in it
    // cannot start another parameter.
    request.url = Address(std::string(table) + "/" + std::string(id),
                          authToken.empty() ? std::string() : "auth=" + PercentEncode(authToken));
    request.body = body;
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maxAnswerBytes = maxAnswerBytes;
    http->Send(std::move(request), WhileAlive([callback, fail](const engine::HttpResponse& r) {
        if (r.failed) return fail(ErrorText(r));
        engine::Log::Info("Upload complete!");
        if (callback) callback(1);
    }));
}

}  // namespace VantroGame
