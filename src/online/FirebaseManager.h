// The game's only client of the online database (realtime-database REST): a chainable address
// builder, one read routine and one write for records. Knows nothing of what the documents mean.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/VantroSingleton.h"
#include "platform/services/Http.h"

namespace VantroGame {

class FirebaseManager : public VantroSingleton<FirebaseManager> {
public:
    using ReadCallback = std::function<void(int status, std::string data)>;  // 1 and the body, or 0 and the error
    using WriteCallback = std::function<void(int status)>;
    // One event of a stream: its type ("put", "patch", "keep-alive", ...) and its data text.
    // Returning false ends the stream.
    using EventCallback = std::function<bool(const std::string& type, const std::string& data)>;
    // The end of a stream: `opened` is false where streaming was refused or never connected.
    using EndCallback = std::function<void(bool opened, const std::string& why)>;
    static constexpr std::size_t MAX_EVENT_BYTES = 64 * 1024;  // one event; a longer one ends its stream

    std::string FirebaseUrl;  // the database root, scheme and host (a query such as ?ns=db is kept last)
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    std::size_t maxAnswerBytes = 64 * 1024;  // for a read that names no cap of its own

    // Replaces the address under construction with the table's.
    FirebaseManager& GetAllData(std::string_view table);
    // Each query value is JSON-encoded, then percent-encoded, so no text can change the query.
    FirebaseManager& OrderBy(std::string_view element);
    FirebaseManager& EqualTo(std::string_view element);
    FirebaseManager& LimitToLast(int value);
    const std::string& Url() const { return _url; }

    // Reads the address built so far; the builder is free again as soon as this returns. An
    // answer longer than `answerCap` bytes (0: maxAnswerBytes) fails.
    void Build(ReadCallback callback, std::size_t answerCap = 0);
    // Listens to the address built so far (a streaming GET, text/event-stream): each event goes to
    // `onEvent` from the frame loop as it arrives; `onEnd` runs once when the stream ends, however.
    // Garbage, an event over MAX_EVENT_BYTES, or an answer that is no event stream end it.
    engine::HttpId Listen(EventCallback onEvent, EndCallback onEnd);
    // Closes a stream without calling its end.
    void StopListening(engine::HttpId id);

    // PUTs `data` as JSON at table/id; an id that is not a valid key is refused.
    template <class T>
    void SaveData(const T& data, std::string_view table, std::string_view id, WriteCallback callback);

    // The signed-in player's token, sent with writes (auth=); never logged. Empty: none.
    void SetAuthToken(std::string token) { authToken = std::move(token); }

    // Whether `key` may name a node: not empty, at most 768 bytes, none of . $ # [ ] / or controls.
    static bool IsValidKey(std::string_view key);
    static std::string PercentEncode(std::string_view text);
    // JSON text of a string; invalid UTF-8 is replaced rather than thrown on.
    static std::string JsonText(std::string_view text);

protected:
    void Awake() override;

private:
    void Save(const std::string& body, std::string_view table, std::string_view id, WriteCallback callback);
    void AppendQuery(std::string_view name, const std::string& encodedValue);
    // The root split into the part before any "?" and the query after it ("" when none).
    std::string Address(std::string_view path, std::string_view extraQuery) const;

    std::string _url;
    std::string authToken;
};

template <class T>
void FirebaseManager::SaveData(const T& data, std::string_view table, std::string_view id, WriteCallback callback) {
    Save(nlohmann::json(data).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), table, id,
         std::move(callback));
}

}  // namespace VantroGame
