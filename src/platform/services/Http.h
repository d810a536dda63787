// HTTP requests over libcurl's multi interface (plain http:// to this machine over a socket of our
// own, LoopbackHttp): started at once, advanced by Poll without ever waiting, completed on the
// thread that polls (the main thread, once per frame). The browser build keeps this interface over
// the page's fetch (services/web/HttpWeb.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string method = "GET";  // GET, PUT, PATCH, POST or DELETE
    std::string url;
    std::string body;         // sent for every method but GET when not empty
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::string> headers;  // extra "Name: value" lines; one with a control character is refused
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;  // 0: none (a stream)
    std::size_t maxAnswerBytes = 8u << 20;  // a longer answer fails; for a stream, what may wait between two polls
    // Makes the request a stream: each piece of a 2xx answer's body goes here from Poll as it
    // arrives, with the answer's status and content type, and is not kept in the body. Returning
    // false ends the transfer (done then runs with failed set).
    std::function<bool(long status, std::string_view contentType, std::string_view piece)> onData;
};

struct HttpResponse {
    bool failed = false;  // transport failure, cap exceeded, a redirect, or an HTTP status of 400 and above
    long status = 0;      // the HTTP status; 0 when no answer arrived
    std::string error;    // why it failed; never holds the address (it may carry a token)
    std::string body;     // the answer as received, also on an HTTP error
};

using HttpId = std::uint64_t;

class Http {
public:
    using Done = std::function<void(const HttpResponse&)>;

    Http();
    ~Http();  // drops what is in flight without calling back
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Starts a request; `done` runs from a later Poll. A request that cannot start (bad method,
    // no address) also completes from the next Poll, with failed set.
    HttpId Send(HttpRequest request, Done done);
    // Forgets a request; its callback never runs.
    void Cancel(HttpId id);
    void CancelAll();
    // Moves every transfer on as far as it can go without waiting and calls back the finished
    // ones, in completion order. Cheap when nothing is in flight.
    void Poll();

    std::size_t InFlight() const { return transfers.size(); }
    // Of those, the streams (requests with onData), which stay in flight while they listen.
    std::size_t Streams() const;
    // The error text of the latest failed request; empty while none failed.
    const std::string& LastError() const { return lastError; }

    struct Transfer;

private:
    static void Finish(Transfer& t, int curlCode);
    static void FinishPlain(Transfer& t);
    // Hands each stream what arrived for it; ends those whose reader says so.
    void DeliverStreams();

    [[maybe_unused]] void* multi = nullptr;                 // CURLM; none in the browser build
    std::map<HttpId, std::unique_ptr<Transfer>> transfers;  // refused ones too, until the next Poll
    HttpId nextId = 1;
    bool polling = false;
    std::string lastError;
};

}  // namespace engine
