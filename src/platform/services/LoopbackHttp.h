// Plain HTTP/1.1 with a server on this machine (127.0.0.0/8 or [::1]) on a non-blocking socket
// moved on by polls: the game's own database speaks no TLS, and libcurl with the thirty libraries
// it brings in would cost megabytes for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/Http.h"

namespace engine {

struct LoopbackUrl {
    std::string host;  // "127.0.0.1" or "::1", as written
    int port = 80;
    std::string target;  // the path and query, "/" at least
    bool v6 = false;
};
// `url` read as http:// to a numeric loopback address with an optional port; nullopt for any
// other address, which goes through libcurl.
std::optional<LoopbackUrl> ParseLoopbackUrl(const std::string& url);

// Reads an answer as its bytes arrive: the head, then the body by its length, in chunks, or up
// to the close.
class HttpAnswerReader {
  public:
    static constexpr std::size_t MAX_HEAD = 64u << 10;
    // Takes the next bytes, handing body bytes to `body` (which returns false to stop); false when
    // the answer is malformed or `body` stopped.
    bool Feed(std::string_view bytes, const std::function<bool(std::string_view)>& body);
    // The peer closed the connection: whether that ends a whole answer.
    bool Closed();
    bool HeadDone() const { return state != State::Head; }
    bool Done() const { return state == State::Done; }
    long Status() const { return status; }
    const std::string& ContentType() const { return contentType; }
    // The announced body length, when one was.
    std::optional<std::uint64_t> Length() const { return length; }
    const std::string& Error() const { return error; }

  private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose, Done };
    bool ReadHead(std::string_view head);
    // Hands on what is left of a body or chunk of known length, then moves to `next`; false when
    // `body` stopped.
    bool TakeCounted(std::string_view& bytes, const std::function<bool(std::string_view)>& body,
                     State next);
    bool Fail(std::string why);

    State state = State::Head;
    std::string line;  // the head, a chunk's size line or a trailer line, as far as it came
    long status = 0;
    std::string contentType;
    std::optional<std::uint64_t> length;
    std::uint64_t left = 0;  // of the body or of the chunk
    std::string error;
};

// One request to a loopback server, from connecting to the end of its answer.
class LoopbackCall {
  public:
    using Clock = std::chrono::steady_clock;
    LoopbackCall(const HttpRequest& request, const LoopbackUrl& url, bool stream);
    ~LoopbackCall();
    LoopbackCall(const LoopbackCall&) = delete;
    LoopbackCall& operator=(const LoopbackCall&) = delete;

    // Moves on as far as it can without waiting, handing body bytes to `body` (which returns
    // false to stop); true once finished, well or not.
    bool Advance(const std::function<bool(std::string_view)>& body);
    bool Failed() const { return !error.empty(); }
    const std::string& Error() const { return error; }
    const HttpAnswerReader& Answer() const { return reader; }

  private:
    bool Finish(std::string why);  // empty: a whole answer

    int fd = -1;
    bool connected = false, finished = false;
    std::string out;  // the request bytes not yet sent
    std::size_t sent = 0;
    HttpAnswerReader reader;
    Clock::time_point connectBy, answerBy;
    bool limited = true;  // answerBy applies
    std::string error;
};

}  // namespace engine
