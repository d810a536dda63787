/*
 * Carries one HTTP/1.1 exchange with a loopback address over a non-blocking socket.
 * ParseLoopbackUrl accepts or declines the address; LoopbackCall then writes the whole request
 * into a buffer and starts connecting. Each Advance sends what is left, receives what has come and
 * feeds it to HttpAnswerReader, which hands the body on piece by piece. The reader is a state
 * machine that keeps its place between calls, so an answer may be cut at any byte. Finish closes
 * the socket and fixes the outcome, after which Advance just returns true.
 */
#include "platform/services/LoopbackHttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace engine {

namespace {
constexpr std::size_t MAX_LINE = 4096;  // a chunk's size line or a trailer line
// Bites only for hexadecimal chunk sizes: a decimal length of at most 18 digits stays below it
// anyway.
constexpr std::uint64_t MAX_LENGTH = std::uint64_t{1} << 62;

// Folds ASCII letters only, whatever the locale, which is enough to compare header names.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be digits of the base: empty text, a sign or a trailing character fails.
// Eighteen decimal digits fit 64 bits; eighteen hexadecimal ones may not, and from_chars then
// reports the overflow.
bool Digits(std::string_view s, std::uint64_t& out, int base = 10) {
    if (s.empty() || s.size() > 18) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

std::optional<LoopbackUrl> ParseLoopbackUrl(const std::string& url) {
    constexpr std::string_view SCHEME = "http://";
    if (url.rfind(SCHEME, 0) != 0) return std::nullopt;
    const std::string_view rest = std::string_view(url).substr(SCHEME.size());
    const std::size_t slash = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, slash);
    LoopbackUrl u;
    u.target = std::string(rest.substr(slash));
    // A fragment is never sent to a server.
    if (const auto hash = u.target.find('#'); hash != std::string::npos) u.target.resize(hash);
    if (u.target.empty() || u.target[0] != '/') u.target.insert(0, "/");
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // Kept without the brackets, as inet_pton needs it; LoopbackCall puts them back for the
        // Host line.
        u.host = std::string(authority.substr(1, close - 1));
        u.v6 = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        in6_addr a6{};
        if (inet_pton(AF_INET6, u.host.c_str(), &a6) != 1 || !IN6_IS_ADDR_LOOPBACK(&a6))
            return std::nullopt;
    } else {
        const std::size_t colon = authority.find(':');
        u.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        in_addr a4{};
        // inet_pton takes only the four-part dotted form, so "127.1" and names go to libcurl.
        if (inet_pton(AF_INET, u.host.c_str(), &a4) != 1 || (ntohl(a4.s_addr) >> 24) != 127)
            return std::nullopt;
    }
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    // With no port, or nothing after the colon, u.port keeps its default.
    if (!port.empty()) {
        std::uint64_t p = 0;
        if (!Digits(port, p) || p == 0 || p > 65535) return std::nullopt;
        u.port = static_cast<int>(p);
    }
    return u;
}

// Ends the answer for good: Done with an error set makes every later Feed return false. Returns
// false so that callers can return it directly.
bool HttpAnswerReader::Fail(std::string why) {
    error = std::move(why);
    state = State::Done;
    return false;
}

// Takes a head without its closing empty line and picks the state that reads the body. It may run
// several times for one answer, since interim heads come before the real one.
bool HttpAnswerReader::ReadHead(std::string_view head) {
    // Lines end in CRLF; a lone LF is taken too.
    std::size_t pos = 0;
    auto next = [&](std::string_view& l) {
        if (pos >= head.size()) return false;
        const std::size_t nl = head.find('\n', pos);
        l = head.substr(pos, (nl == std::string_view::npos ? head.size() : nl) - pos);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        pos = nl == std::string_view::npos ? head.size() : nl + 1;
        return true;
    };
    std::string_view l;
    // The shortest line accepted is "HTTP/1.1 200", 12 characters: the space at index 8, the
    // status at 9 to 11, and at 12 either the end or another space.
    if (!next(l) || l.size() < 12 || l.substr(0, 7) != "HTTP/1." || l[8] != ' ')
        return Fail("Weird server reply: not an HTTP/1 status line");
    std::uint64_t code = 0;
    if (!Digits(l.substr(9, 3), code) || code < 100 || (l.size() > 12 && l[12] != ' '))
        return Fail("Weird server reply: a bad status");
    status = static_cast<long>(code);
    bool chunked = false;
    // Drops what an interim head may have left.
    length.reset();
    contentType.clear();
    while (next(l)) {
        if (l.empty()) continue;
        const std::size_t colon = l.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return Fail("Weird server reply: a bad header line");
        const std::string name = Lower(Trim(l.substr(0, colon)));
        const std::string_view value = Trim(l.substr(colon + 1));
        if (name == "content-length") {
            std::uint64_t n = 0;
            // A repeated Content-Length is accepted only when it says the same number, as two
            // different ones leave the end of the body unclear.
            if (!Digits(value, n) || n > MAX_LENGTH || (length && *length != n))
                return Fail("Weird server reply: a bad Content-Length");
            length = n;
        } else if (name == "transfer-encoding") {
            chunked = Lower(value).find("chunked") != std::string::npos;
        } else if (name == "content-type") {
            contentType = std::string(value);
        }
    }
    if (status < 200) {  // an interim answer: the real head follows
        // The state stays Head, so Feed goes on to collect the next head; status returns to 0
        // because no real answer has come yet.
        status = 0;
        return true;
    }
    // These two have no body, whatever their headers say.
    if (status == 204 || status == 304) {
        state = State::Done;
    } else if (chunked) {
        // Chunked framing wins over a Content-Length, as HTTP demands.
        length.reset();
        state = State::ChunkSize;
    } else if (length) {
        left = *length;
        // A length of 0 is complete at once; waiting in Body would need a byte that never comes.
        state = left ? State::Body : State::Done;
    } else {
        // With neither framing, only the closing of the connection marks the end.
        state = State::ToClose;
    }
    return true;
}

// Passes on at most `left` bytes and moves to `next` when the count is used up. With 10 left and 6
// bytes here, all 6 go out, 4 remain and the state stays. False means that the receiver wants no
// more.
bool HttpAnswerReader::TakeCounted(std::string_view& bytes,
                                   const std::function<bool(std::string_view)>& body, State next) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
    if (!body(bytes.substr(0, n))) return false;
    bytes.remove_prefix(n);
    left -= n;
    if (left == 0) state = next;
    return true;
}

// Works through the bytes by state until none are left, so one call may cover a head, several
// chunks and the end. False means that the answer failed or the receiver stopped it; the reason is
// in error.
bool HttpAnswerReader::Feed(std::string_view bytes,
                            const std::function<bool(std::string_view)>& body) {
    while (!bytes.empty()) {
        switch (state) {
            case State::Done:
                return error.empty();  // anything after the answer is ignored
            case State::Head: {
                // The head ends at an empty line; searched for in what came so far.
                const std::size_t before = line.size();
                // At most MAX_HEAD plus the four bytes of the terminator are ever held. An
                // unfinished head longer than MAX_HEAD fails below, so the subtraction cannot wrap
                // on the next call.
                line.append(bytes.substr(0, std::min(bytes.size(), MAX_HEAD + 4 - before)));
                std::size_t end = line.find("\r\n\r\n");
                std::size_t skip = 4;
                // Whichever empty line comes first ends the head; npos is the largest value, so a
                // missing one loses the comparison.
                if (const std::size_t lf = line.find("\n\n"); lf != std::string::npos && lf < end)
                    end = lf, skip = 2;
                if (end == std::string::npos) {
                    if (line.size() > MAX_HEAD)
                        return Fail("Weird server reply: the head is too long");
                    bytes = {};
                    break;
                }
                const std::string head = line.substr(0, end);
                // Positions count from the start of `line`, which also holds earlier bytes. With
                // 20 held before and the terminator at 30, 30 + 4 - 20 = 14 bytes of this piece
                // belong to the head and the rest is body.
                bytes.remove_prefix(end + skip - before);
                line.clear();
                if (!ReadHead(head)) return false;
                break;
            }
            case State::Body:
                if (!TakeCounted(bytes, body, State::Done)) return Fail("stopped");
                break;
            case State::ToClose:
                if (!body(bytes)) return Fail("stopped");
                bytes = {};
                break;
            case State::ChunkSize:
            case State::ChunkEnd:
            case State::Trailer: {
                const std::size_t nl = bytes.find('\n');
                // A line may be split between reads, so its beginning waits in `line` until the
                // newline arrives.
                line.append(bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl));
                if (line.size() > MAX_LINE)
                    return Fail("Weird server reply: a chunk line is too long");
                if (nl == std::string_view::npos) {
                    bytes = {};
                    break;
                }
                bytes.remove_prefix(nl + 1);
                std::string_view l = line;
                if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
                if (state == State::ChunkEnd) {
                    // The line break after a chunk's data must follow at once, so this line has to
                    // be empty.
                    if (!l.empty()) return Fail("Weird server reply: a chunk runs past its size");
                    state = State::ChunkSize;
                } else if (state == State::Trailer) {
                    // Trailer fields are dropped; the empty line after them ends the answer.
                    if (l.empty()) state = State::Done;
                } else {
                    std::uint64_t size = 0;
                    // An extension after a semicolon is cut off: "1a;x=y" gives 26 bytes.
                    if (!Digits(Trim(l.substr(0, l.find(';'))), size, 16) || size > MAX_LENGTH)
                        return Fail("Weird server reply: a bad chunk size");
                    left = size;
                    // Size 0 marks the last chunk, with only trailer lines behind it.
                    state = size ? State::ChunkData : State::Trailer;
                }
                line.clear();
                break;
            }
            case State::ChunkData:
                if (!TakeCounted(bytes, body, State::ChunkEnd)) return Fail("stopped");
                break;
        }
    }
    return error.empty();
}

// To be called when the peer has closed. That completes an answer without framing; in any other
// unfinished state it is a failure, worded by whether anything had arrived.
bool HttpAnswerReader::Closed() {
    if (state == State::ToClose) state = State::Done;
    if (state == State::Done) return error.empty();
    Fail(state == State::Head && line.empty() && status == 0
             ? "Server returned nothing (no headers, no data)"
             : "Transferred a partial file");
    return false;
}

// Builds the request and starts connecting without waiting. A failure here is only recorded
// through Finish, so the caller learns of it from the first Advance.
LoopbackCall::LoopbackCall(const HttpRequest& request, const LoopbackUrl& url, bool stream) {
    const auto now = Clock::now();
    connectBy = now + std::chrono::milliseconds(std::max(1L, request.connectTimeoutMs));
    // As libcurl is told: a stream without a total time has none, any other call at least 1 ms.
    limited = request.totalTimeoutMs > 0 || !stream;
    answerBy = now + std::chrono::milliseconds(std::max(1L, request.totalTimeoutMs));

    const std::string host = url.v6 ? "[" + url.host + "]" : url.host;
    out = request.method + " " + url.target + " HTTP/1.1\r\nHost: " + host + ":" +
          std::to_string(url.port) + "\r\nUser-Agent: Grainfit\r\nConnection: close\r\n";
    bool accept = false;
    // A caller's own Accept line, in any case, replaces the default one.
    for (const std::string& h : request.headers)
        accept |= Lower(h.substr(0, h.find(':'))) == "accept";
    if (!accept) out += "Accept: */*\r\n";
    // PUT, PATCH and POST announce a body even when it is empty, with Content-Length: 0; DELETE
    // does so only when it has one, and GET never.
    const bool body =
        request.method != "GET" && (!request.body.empty() || request.method != "DELETE");
    if (body)
        out += "Content-Type: " + request.contentType +
               "\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n";
    for (const std::string& h : request.headers) out += h + "\r\n";
    out += "\r\n";
    if (body) out += request.body;

    // Non-blocking, so connect, send and recv return at once; close-on-exec keeps the socket out
    // of programs this process starts.
    fd = socket(url.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Finish("Couldn't connect to server: no socket");
        return;
    }
    const int one = 1;
    // Sends small requests at once instead of holding them back to fill a packet.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int r = 0;
    if (url.v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(url.port));
        inet_pton(AF_INET6, url.host.c_str(), &a.sin6_addr);
        r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(url.port));
        inet_pton(AF_INET, url.host.c_str(), &a.sin_addr);
        r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // A non-blocking connect normally reports EINPROGRESS, and Advance then watches for the
    // result.
    if (r == 0)
        connected = true;
    else if (errno != EINPROGRESS)
        Finish(std::string("Couldn't connect to server: ") + std::strerror(errno));
}

// Dropping an unfinished call closes its socket and calls nothing.
LoopbackCall::~LoopbackCall() {
    if (fd >= 0) close(fd);
}

// An empty reason means success. Returns true so that Advance can return it directly, and clears
// fd so that the destructor does not close it again.
bool LoopbackCall::Finish(std::string why) {
    finished = true;
    error = std::move(why);
    if (fd >= 0) close(fd), fd = -1;
    return true;
}

// Does what is possible now and returns true once the call is over, well or badly. Needs repeated
// calls until then, as nothing happens between them.
bool LoopbackCall::Advance(const std::function<bool(std::string_view)>& body) {
    if (finished) return true;
    const auto now = Clock::now();
    if (!connected) {
        int err = 0;
        socklen_t len = sizeof err;
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        // A peer name exists only once the connection stands; until then SO_ERROR tells a refused
        // attempt from one still under way.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0) {
            connected = true;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0) {
            return Finish(std::string("Couldn't connect to server: ") + std::strerror(err));
        } else if (now >= connectBy) {
            return Finish("Timeout was reached: no connection in time");
        } else {
            return false;
        }
    }
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE, which
        // would end the process by default.
        const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // The socket's buffer is full: `sent` keeps the place for the next Advance, and receiving
        // still gets its turn.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        return Finish(std::string("Failed sending data to the peer: ") + std::strerror(errno));
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (!reader.Feed({buffer, static_cast<std::size_t>(n)}, body))
                return Finish(reader.Error() == "stopped" ? "stopped" : reader.Error());
            // Ends as soon as the framing says the answer is whole, without waiting for the server
            // to close.
            if (reader.Done()) return Finish({});
            continue;
        }
        if (n == 0) return Finish(reader.Closed() ? std::string() : reader.Error());
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return Finish(std::string("Failure when receiving data from the peer: ") +
                      std::strerror(errno));
    }
    // Checked after reading, so an answer completed in this pass counts even when the deadline has
    // gone by.
    if (limited && now >= answerBy) return Finish("Timeout was reached: no whole answer in time");
    return false;
}

}  // namespace engine
