// The HTTP service against a local peer: every method, every kind of bad answer, and frames that
// never wait on the network.
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>

#include "platform/services/Http.h"
#include "unit/HttpTestPeer.h"
#include "unit/TestWorld.h"

namespace {

// Fills in the address and method and leaves all other fields at their defaults, including the
// limits.
engine::HttpRequest Req(std::string url, std::string method = "GET") {
    engine::HttpRequest r;
    r.url = std::move(url);
    r.method = std::move(method);
    return r;
}

struct HttpFixture : ::testing::Test {
    TestWorld world;
    HttpTestPeer peer;
    // This is the world's own service, whose answers are handed over while the world's engine runs
    // frames.
    engine::Http& http = world.set.http;

    // Sends one request and runs frames until its callback has fired. The result is empty if that
    // never happened, so callers assert it before reading from it.
    std::optional<engine::HttpResponse> Fetch(engine::HttpRequest request) {
        std::optional<engine::HttpResponse> got;
        http.Send(std::move(request), [&](const engine::HttpResponse& r) { got = r; });
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        return got;
    }
};

TEST_F(HttpFixture, EveryMethodCarriesItsBody) {
    // The echo puts method and body into one string, so a single comparison shows that both
    // arrived.
    peer.Override("/echo.json", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + ":" + req.body, "text/plain");
    });
    for (const std::string method : {"GET", "PUT", "PATCH", "POST", "DELETE"}) {
        SCOPED_TRACE(method);
        engine::HttpRequest req;
        req.method = method;
        req.url = peer.Url() + "/echo.json";
        // GET goes out without a body, and its expected echo is just "GET:".
        if (method != "GET") req.body = R"({"a":1})";
        auto r = Fetch(req);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->failed) << r->error;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, method + ":" + req.body);
    }
    const auto seen = peer.Requests();
    // Each Fetch ends before the next begins, so the requests are recorded in the order of the
    // loop and index 1 is the PUT.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].body, R"({"a":1})");
}

// What each kind of answer becomes.
TEST_F(HttpFixture, AnswersBecomeResults) {
    // 300 KiB, three times the limit that the loop below sets.
    const std::string big(300 * 1024, 'x');
    peer.Override("/ok.json", [](auto&, httplib::Response& res) { res.set_content("{\"a\":1}", "application/json"); });
    peer.Override("/garbage.json", [](auto&, httplib::Response& res) { res.set_content("\x01\xff{{not json", "text/plain"); });
    peer.Override("/missing.json", [](auto&, httplib::Response& res) { res.status = 404, res.set_content(RtdbError("Not found"), "application/json"); });
    peer.Override("/broken.json", [](auto&, httplib::Response& res) { res.status = 500, res.set_content("oops", "text/plain"); });
    peer.Override("/denied.json", [](auto&, httplib::Response& res) { res.status = 401, res.set_content(RtdbError("Permission denied"), "application/json"); });
    peer.Override("/huge.json", [&](auto&, httplib::Response& res) { res.set_content(big, "text/plain"); });
    // A chunked answer announces no length, so the limit has to be noticed while the body is being
    // read.
    peer.Override("/huge-chunked.json", [&](auto&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= big.size()) return sink.done(), true;
            // 307200 bytes go out as 18 pieces of 16384 and a last one of 12288, which is why the
            // size is clamped.
            sink.write(big.data() + offset, std::min<size_t>(16384, big.size() - offset));
            return true;
        });
    });
    peer.Override("/reset.json", [](auto&, httplib::Response& res) {
        // Announces 100000 bytes and delivers 1000. The row expects a failure with an empty body,
        // so the part that did arrive must not be passed off as an answer.
        res.set_content_provider(100000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;  // drops the connection half way
            sink.write(std::string(1000, 'y').data(), 1000);
            return true;
        });
    });
    peer.Override("/slow.json", [&](auto&, httplib::Response& res) {
        peer.Hold();
        res.set_content("late", "text/plain");
    });
    peer.Override("/moved.json", [](auto&, httplib::Response& res) { res.set_redirect("/ok.json"); });
    peer.Override("/silent.json", [](auto&, httplib::Response& res) { res.status = 204; });
    // The text after the last colon of the peer's address; it lets the same peer be reached as
    // localhost and over https.
    const std::string port = peer.Url().substr(peer.Url().rfind(':') + 1);
    struct Row {
        std::string path;  // beside the peer's address, or a whole address of its own
        bool failed;
        // 0 means that no complete HTTP answer was received, as with a timeout, an oversized body
        // or a refused connection.
        long status;
        // An empty errorHas matches any text, so those failing rows only require that some error
        // is given. "onnect" fits the word with a small or a capital C.
        std::string errorHas, body;
    } rows[] = {
        {"/ok.json", false, 200, "", "{\"a\":1}"},
        {"/garbage.json", false, 200, "", "\x01\xff{{not json"},
        {"/missing.json", true, 404, "HTTP status 404", RtdbError("Not found")},
        {"/broken.json", true, 500, "HTTP status 500", "oops"},
        {"/denied.json", true, 401, "HTTP status 401", RtdbError("Permission denied")},
        {"/moved.json", true, 302, "redirects are not followed", ""},
        {"/silent.json", false, 204, "", ""},
        {"/huge.json", true, 0, "larger than the limit of 102400 bytes", ""},
        {"/huge-chunked.json", true, 0, "larger than the limit of 102400 bytes", ""},
        {"/reset.json", true, 0, "", ""},
        {"/slow.json", true, 0, "Timeout", ""},
        {"http://127.0.0.1:1/x.json", true, 0, "onnect", ""},  // nothing listens there
        {"https://127.0.0.1:" + port + "/ok.json", true, 0, "SSL", ""},
        {"ftp://127.0.0.1/x.json", true, 0, "", ""},
        {"not an address", true, 0, "", ""},
    };
    // A numeric loopback address takes the game's own client; a name takes libcurl, as a hosted
    // database does. Both must answer alike.
    for (const std::string& base : {peer.Url(), "http://localhost:" + port}) {
        for (const Row& row : rows) {
            // Rows that bring a whole address ignore the base and run the same way in both rounds.
            const std::string url = row.path.starts_with("/") ? base + row.path : row.path;
            SCOPED_TRACE(url);
            engine::HttpRequest req;
            req.url = url;
            req.maxAnswerBytes = 100 * 1024;
            // Only the stalled answer is meant to run out of time; the rest get room on a loaded machine.
            req.totalTimeoutMs = url.find("/slow.json") != std::string::npos ? 400 : 10000;
            auto r = Fetch(req);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->failed, row.failed) << r->error;
            EXPECT_EQ(r->status, row.status);
            if (row.failed) {
                EXPECT_FALSE(r->error.empty());
                // The service keeps the text of its latest failure, which here is the request that
                // has just ended.
                EXPECT_EQ(http.LastError(), r->error);
            }
            EXPECT_NE(r->error.find(row.errorHas), std::string::npos) << r->error;
            // An answer with an error status keeps its body, as the 404 and 500 rows show, while a
            // transfer that broke off leaves it empty.
            EXPECT_EQ(r->body, row.body);
        }
    }
    // The handlers held in /slow.json are let go here; their requests have already timed out, so
    // none may still be counted as in flight.
    peer.Release();
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(HttpFixture, NoFrameWaitsForASlowAnswer) {
    peer.Override("/slow.json", [&](auto&, httplib::Response& res) {
        peer.Hold();
        res.set_content("done", "text/plain");
    });
    std::optional<engine::HttpResponse> got;
    http.Send(Req(peer.Url() + "/slow.json"), [&](const engine::HttpResponse& r) { got = r; });
    // Frames run while the peer is inside its stall; a frame that waited on the answer would
    // never return, since only the test opens the stall.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return peer.Stalled(); }));
    // The handler is known to be stalled by now, so all these frames run with a request that
    // cannot finish.
    world.Frames(120);
    EXPECT_TRUE(peer.Stalled());
    EXPECT_FALSE(got);
    EXPECT_EQ(http.InFlight(), 1u);
    peer.Release();
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
    EXPECT_EQ(got->body, "done");
}

TEST_F(HttpFixture, CancelledAndRefusedRequests) {
    peer.Override("/slow.json", [&](auto&, httplib::Response& res) {
        peer.Hold();
        res.set_content("done", "text/plain");
    });
    int calls = 0;
    const auto id = http.Send(Req(peer.Url() + "/slow.json"), [&](const engine::HttpResponse&) { ++calls; });
    // Waits until the request has reached the peer, so that Cancel meets one that is under way and
    // not one still to be started.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return peer.Stalled(); }));
    http.Cancel(id);
    // The answer is let through before the frames run, which gives a callback that survived the
    // cancel its chance to fire.
    peer.Release();
    world.Frames(30);
    EXPECT_EQ(calls, 0);

    // A request that cannot start still answers from a frame, never from inside Send.
    std::optional<engine::HttpResponse> got;
    http.Send(Req(peer.Url() + "/x.json", "TRACE"), [&](const engine::HttpResponse& r) { got = r; });
    // Callers may rely on this order: the callback does not run before Send has returned, even for
    // a method that is refused at once.
    EXPECT_FALSE(got);
    world.Frames(1);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->failed);
    EXPECT_NE(got->error.find("unsupported"), std::string::npos);
}

// A stream hands its pieces over as they come, with status and type; the reader can end it, and a
// refused stream keeps its error body for the caller.
TEST_F(HttpFixture, StreamsHandOverTheirPiecesAsTheyCome) {
    peer.Stream("/t.json");
    // The value is written before the stream opens, so the first event carries the whole table
    // under the path "/".
    peer.Put("t", {{"a", 1}});
    std::string got, type;
    long status = 0;
    int pieces = 0;
    bool stop = false;
    std::optional<engine::HttpResponse> done;
    engine::HttpRequest req = Req(peer.Url() + "/t.json");
    req.headers.push_back("Accept: text/event-stream");
    req.totalTimeoutMs = 0;  // a stream: no time limit
    // Returning false ends the stream. Pieces may be cut anywhere, so they are joined in got and
    // searched there.
    req.onData = [&](long s, std::string_view t, std::string_view piece) {
        status = s, type = t, got += piece, ++pieces;
        return !stop;
    };
    http.Send(req, [&](const engine::HttpResponse& r) { done = r; });
    // A blank line closes an event, so from here on the first event is complete.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.find("\n\n") != std::string::npos; }));
    EXPECT_EQ(status, 200);
    // Comparing the first 17 characters leaves room for a charset after the type.
    EXPECT_EQ(type.substr(0, 17), "text/event-stream");
    EXPECT_NE(got.find(R"({"data":{"a":1},"path":"/"})"), std::string::npos);
    EXPECT_EQ(http.Streams(), 1u);
    // Still open a while later (no time-out), and a write shows up in it.
    world.Frames(30);
    EXPECT_FALSE(done);
    // The path in an event is relative to the streamed address, so a write to t/b is reported as
    // "/b".
    peer.Put("t/b", 2);
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.find(R"({"data":2,"path":"/b"})") != std::string::npos; })) << got;
    stop = true;
    // The reader is asked only when a piece arrives, so the peer has to send something before the
    // stop flag can take effect.
    peer.StreamRaw("event: keep-alive\ndata: null\n\n");
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return done.has_value(); }));
    // A stream that its own reader ends still finishes through the callback and counts as failed,
    // with an error text of its own.
    EXPECT_TRUE(done->failed);
    EXPECT_NE(done->error.find("ended by its reader"), std::string::npos);
    EXPECT_EQ(http.InFlight(), 0u);

    // Refused: the reader never runs, and the error's body reaches the caller.
    peer.Override("/no.json", [](auto&, httplib::Response& res) {
        res.status = 400;
        res.set_content(RtdbError("no streaming here"), "application/json");
    });
    // The request is used again with the same reader, so the count must start from zero to show
    // that the refused stream did not call it.
    pieces = 0;
    done.reset();
    req.url = peer.Url() + "/no.json";
    http.Send(req, [&](const engine::HttpResponse& r) { done = r; });
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return done.has_value(); }));
    EXPECT_EQ(pieces, 0);
    EXPECT_EQ(done->status, 400);
    EXPECT_NE(done->body.find("no streaming here"), std::string::npos);
}

// Uses the service without a world, because the service itself has to go away while a request is
// still open.
TEST(HttpLifetime, DroppingTheServiceDropsItsCallbacks) {
    HttpTestPeer peer;
    peer.Override("/slow.json", [&](auto&, httplib::Response& res) {
        peer.Hold();
        res.set_content("done", "text/plain");
    });
    // Declared outside the inner block, so the counter outlives the service and can be read after
    // it is gone.
    int calls = 0;
    {
        engine::Http http;
        http.Send(Req(peer.Url() + "/slow.json"), [&](const engine::HttpResponse&) { ++calls; });
        // Polls by hand in place of engine frames, for 50 rounds of 2 ms at most, and stops as
        // soon as the peer holds the request.
        for (int i = 0; i < 50 && !peer.Stalled(); ++i) {
            http.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The peer is released only after the block has ended, so the service's destructor has to
    // return while the answer is still held back.
    peer.Release();
    EXPECT_EQ(calls, 0);
}

}  // namespace
