// The plain HTTP the game speaks to a server on this machine: which addresses take it, and how
// answers are read, whole, split into single bytes, and hostile.
#include <gtest/gtest.h>

#include <string>

#include "platform/services/LoopbackHttp.h"

using engine::HttpAnswerReader;
using engine::ParseLoopbackUrl;

// Any address in 127.x.x.x and [::1] are taken when written out in full; the name "localhost" and
// the short form 127.1 are refused. A port left out means 80, and 0, 65536 or "12a" is refused.
// The target always starts with a slash, so "?ns=db" becomes "/?ns=db"; the fragment is dropped,
// and the host loses its brackets.
TEST(LoopbackUrl, OnlyNumericLoopbackHttpIsTakenAndItsTargetKept) {
    const struct {
        std::string url;
        bool taken;
        std::string host, target;
        int port;
    } rows[] = {
        {"http://127.0.0.1:9000/Leaderboard.json?orderBy=%22Score%22", true, "127.0.0.1",
         "/Leaderboard.json?orderBy=%22Score%22", 9000},
        {"http://127.0.0.1:9000?ns=db", true, "127.0.0.1", "/?ns=db", 9000},
        {"http://127.0.0.1", true, "127.0.0.1", "/", 80},
        {"http://127.8.9.10:1/x#frag", true, "127.8.9.10", "/x", 1},
        {"http://[::1]:8080/a.json", true, "::1", "/a.json", 8080},
        {"https://127.0.0.1:9000/a.json", false, "", "", 0},
        {"http://localhost:9000/a.json", false, "", "", 0},
        {"http://10.0.0.1:9000/a.json", false, "", "", 0},
        {"http://127.1/a.json", false, "", "", 0},
        {"http://[::2]:80/", false, "", "", 0},
        {"http://user@127.0.0.1:9000/", false, "", "", 0},
        {"http://127.0.0.1:0/", false, "", "", 0},
        {"http://127.0.0.1:65536/", false, "", "", 0},
        {"http://127.0.0.1:12a/", false, "", "", 0},
        {"http://[::1/", false, "", "", 0},
        {"not an address", false, "", "", 0},
    };
    for (const auto& r : rows) {
        const auto u = ParseLoopbackUrl(r.url);
        ASSERT_EQ(u.has_value(), r.taken) << r.url;
        // A refused address has no value to look into.
        if (!u) continue;
        EXPECT_EQ(u->host, r.host) << r.url;
        EXPECT_EQ(u->target, r.target) << r.url;
        EXPECT_EQ(u->port, r.port) << r.url;
    }
}

namespace {
struct Read {
    bool ok = false;
    long status = 0;
    std::string body, contentType, error;
};
// Feeds `answer` in pieces of `piece` bytes (0: whole), then tells of the close when `close`.
Read ReadAnswer(const std::string& answer, std::size_t piece, bool close,
                std::size_t cap = 1 << 20) {
    HttpAnswerReader reader;
    Read r;
    bool ok = true;
    // Returning false refuses the bytes, and none of that piece is kept. This is how a caller
    // limits the size of a body.
    const auto body = [&](std::string_view b) {
        if (r.body.size() + b.size() > cap) return false;
        r.body.append(b);
        return true;
    };
    // A piece of 0 steps by the whole length, so the loop runs once. An empty answer never enters
    // it, which leaves the close as the only event. The last piece may be shorter, as substr stops
    // at the end.
    for (std::size_t at = 0; ok && at < answer.size(); at += piece ? piece : answer.size())
        ok = reader.Feed(std::string_view(answer).substr(at, piece ? piece : answer.size()), body);
    // The close is told only to a reader still waiting, because it can complete an answer without
    // a length or cut one short.
    if (ok && !reader.Done() && close) ok = reader.Closed();
    // An answer that is merely unfinished counts as a failure too, even if no call reported an
    // error.
    r.ok = ok && reader.Done();
    r.status = reader.Status();
    r.contentType = reader.ContentType();
    r.error = reader.Error();
    return r;
}
}  // namespace

TEST(HttpAnswerReader, WholeSplitAndHostileAnswers) {
    // 70000 bytes exceed the reader's limit for a head when used as one header. Two of them make a
    // body of 140000, above the cap of 100000 that the test passes to ReadAnswer.
    const std::string big(70000, 'h');
    const struct {
        const char* what;
        std::string answer;
        bool close;  // the peer closes after the bytes
        bool ok;
        // Stays 0 when the status line itself is bad; a fault in a later header or in the body
        // leaves the 200 already read.
        long status;
        std::string body, errorHas;
    } rows[] = {
        {"by length",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}",
         false, true, 200, "{\"a\":1}", ""},
        {"bytes after the answer are ignored",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false, true, 200, "ok", ""},
        {"chunked with extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n0\r\nT: 1\r\n\r\n",
         false, true, 200, "Wikipedia", ""},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nuntil the end", true, true, 200, "until the end",
         ""},
        {"bare line feeds", "HTTP/1.1 404 Not Found\nContent-Length: 3\n\nnop", false, true, 404,
         "nop", ""},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx", false,
         true, 201, "x", ""},
        {"no body on 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, true, 204,
         "", ""},
        {"a head past its limit", "HTTP/1.1 200 OK\r\nX: " + big + "\r\n\r\n", false, false, 0, "",
         "head is too long"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, false, 0, "", "status line"},
        {"a status of letters", "HTTP/1.1 2x0 OK\r\n\r\n", false, false, 0, "", "bad status"},
        {"a header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, false, 200, "",
         "header line"},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, false, 200,
         "", "Content-Length"},
        {"a length past 2^62", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
         false, false, 200, "", "Content-Length"},
        {"two lengths that disagree",
         "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false, false, 200,
         "", "Content-Length"},
        {"a chunk size that is no number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, 200, "",
         "chunk size"},
        {"a chunk longer than it said",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", false, false,
         200, "a", "past its size"},
        {"a huge chunk size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", false,
         false, 200, "", "chunk size"},
        {"cut short by length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, false,
         200, "abc", "partial"},
        {"cut short in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
         true, false, 200, "ab", "partial"},
        {"closed with nothing", "", true, false, 0, "", "returned nothing"},
        {"more body than the reader takes", "HTTP/1.1 200 OK\r\n\r\n" + big + big, true, false, 200,
         "", ""},
    };
    // Each answer is fed whole, byte by byte and in sevens, so that line ends, chunk sizes and
    // bodies are split at many places. The outcome must not depend on where the pieces fall.
    for (const auto& row : rows)
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(row.what) + ", pieces of " + std::to_string(piece));
            const Read r = ReadAnswer(row.answer, piece, row.close, 100000);
            EXPECT_EQ(r.ok, row.ok) << r.error;
            EXPECT_EQ(r.status, row.status);
            // How much body arrives before a refusal can depend on the pieces: fed whole, the
            // 140000 bytes are refused at once and nothing is kept, while single bytes fill up to
            // 100000. A failed row with an empty body therefore skips this check.
            if (row.ok || !row.body.empty()) {
                EXPECT_EQ(r.body, row.body);
            }
            // An empty errorHas is found in any text, so this says nothing for such rows; the
            // check below still demands some message from every failure.
            EXPECT_NE(r.error.find(row.errorHas), std::string::npos) << r.error;
            if (!row.ok) {
                EXPECT_FALSE(r.error.empty());
            }
        }
}
