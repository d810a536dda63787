// The browser build's HTTP service against the peer tests/web/http_check.mjs runs: a table of
// requests, each with what its answer must be, all in flight at once and polled once per frame.
// Prints one line per case and exits 0 when every case holds.
#include <emscripten.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/Http.h"
#include "platform/services/HttpRules.h"

namespace {

// One row of the table. Finish calls check only when an answer was stored and cancel is false, so
// a cancelled case can leave check null.
struct Case {
    std::string name;
    engine::HttpRequest request;
    std::function<std::string(const engine::HttpResponse&)> check;  // empty when it holds
    bool cancel = false;  // cancelled at once: its callback must never run
};

// Callbacks hold this object's address from Build and main until the exit, so it must not be moved
// or freed while requests are open.
struct Run {
    engine::Http http;
    std::vector<Case> cases;
    // Runs parallel to cases by index. An empty slot means that the callback of that case never
    // ran, which is a pass for a cancelled case and a fault for the others.
    std::vector<std::optional<engine::HttpResponse>> answers;
    std::vector<std::string> pieces;  // of the released stream
    std::string peer;
    // Cases not cancelled that still wait for their answer; Frame does not finish before this is
    // zero.
    std::size_t left = 0;
    int frames = 0;
};

// Every error must leave the address out: the address may carry a token.
std::string NoAddress(const engine::HttpResponse& r) {
    // The host is recognised only in this numeric spelling, so the program's address arguments
    // have to use it for the test to bite.
    if (r.error.find("127.0.0.1") != std::string::npos ||
        r.error.find("SECRET") != std::string::npos)
        return "the error names the address: " + r.error;
    return {};
}

// The returned check runs long after Build has ended, so it copies status and body instead of
// referring to them.
std::function<std::string(const engine::HttpResponse&)> Ok(long status, std::string body) {
    return [=](const engine::HttpResponse& r) -> std::string {
        if (r.failed) return "failed: " + r.error;
        if (r.status != status) return "status " + std::to_string(r.status);
        if (r.body != body) return "body " + r.body;
        return {};
    };
}

// The error needs only to contain the given text, but status and body must match exactly. Leaving
// body out therefore demands an empty one. Status 0 is expected where no usable HTTP answer
// arrived.
std::function<std::string(const engine::HttpResponse&)> Fails(long status, std::string error,
                                                              std::string body = "") {
    return [=](const engine::HttpResponse& r) -> std::string {
        if (!r.failed) return "did not fail";
        if (r.status != status) return "status " + std::to_string(r.status);
        if (r.error.find(error) == std::string::npos) return "error " + r.error;
        if (r.body != body) return "body " + r.body;
        return NoAddress(r);
    };
}

engine::HttpRequest Req(const std::string& url, std::string method = "GET", std::string body = "") {
    engine::HttpRequest r;
    r.url = url;
    r.method = std::move(method);
    r.body = std::move(body);
    return r;
}

void Build(Run& run, const std::string& peer, const std::string& garbage,
           const std::string& closed) {
    // Kept in the run because the stream's reader needs it after the string passed to Build is
    // gone.
    run.peer = peer;
    auto& c = run.cases;
    c.push_back({"get", Req(peer + "/ok.json"), Ok(200, "{\"a\":1}")});
    c.push_back({"put carries body and type", Req(peer + "/echo", "PUT", "{\"b\":2}"),
                 Ok(200, "PUT application/json; charset=utf-8 {\"b\":2}")});
    c.push_back({"patch", Req(peer + "/echo", "PATCH", "x"),
                 Ok(200, "PATCH application/json; charset=utf-8 x")});
    c.push_back({"delete without body", Req(peer + "/echo", "DELETE"), Ok(200, "DELETE - ")});
    {
        auto r = Req(peer + "/echo-header");
        r.headers = {"X-Grainfit: seven"};
        c.push_back({"extra header", r, Ok(200, "seven")});
    }
    c.push_back({"error status keeps its body", Req(peer + "/missing"),
                 Fails(404, "HTTP status 404", "no such thing")});
    c.push_back({"redirect not followed", Req(peer + "/redirect?auth=SECRET"),
                 [](const engine::HttpResponse& r) -> std::string {
                     if (!r.failed ||
                         r.error.find("redirects are not followed") == std::string::npos)
                         return "error " + r.error;
                     return NoAddress(r);
                 }});
    c.push_back({"garbage answer", Req(garbage + "/x?auth=SECRET"), Fails(0, "not valid HTTP")});
    c.push_back(
        {"nobody listening", Req(closed + "/x?auth=SECRET"), Fails(0, "connection failed")});
    c.push_back(
        {"malformed address", Req("http://[::1/x?auth=SECRET"), Fails(0, "could not be made")});
    {
        auto r = Req(peer + "/slow?auth=SECRET");
        r.totalTimeoutMs = 300;
        c.push_back({"slow answer times out", r, Fails(0, "timed out")});
    }
    for (const char* path : {"/huge", "/huge-chunked"}) {
        auto r = Req(peer + path);
        // 1u << 20 is 1048576 bytes; the expected error is built from the same number, so the two
        // must change together.
        r.maxAnswerBytes = 1u << 20;
        c.push_back(
            {std::string("over the cap ") + path, r, Fails(0, engine::TooBigError(1u << 20))});
    }
    {
        auto r = Req(peer + "/ok.json");
        // Sent as it stands, this one entry would become two header lines, the second being
        // X-Injected.
        r.headers = {"X-Bad: a\r\nX-Injected: b"};
        c.push_back({"header with a line break refused", r, Fails(0, "malformed")});
    }
    c.push_back({"unknown method refused", Req(peer + "/ok.json", "TRACE"),
                 Fails(0, "unsupported HTTP method")});
    {
        auto r = Req(peer + "/slow");
        c.push_back({"cancelled never calls back", r, nullptr, true});
    }
    // The stream: its second piece is only sent once the first has reached the reader, so pieces
    // that waited for the end would never come.
    {
        auto r = Req(peer + "/stream");
        r.totalTimeoutMs = 0;
        // Takes the run by reference and the head by view, so what is to outlive the call is
        // copied into pieces.
        r.onData = [&run](long status, std::string_view type, std::string_view piece) {
            if (status != 200 || type != "text/event-stream") {
                // A wrong head is stored as if it were a piece, so it spoils the joined text and
                // shows up in the printed fault.
                run.pieces.push_back("wrong head " + std::to_string(status) + " " +
                                     std::string(type));
                return true;
            }
            run.pieces.emplace_back(piece);
            // Sent once, on the first piece only. This request is not in the table, so left does
            // not count it, but Finish still reports it if it stays in flight.
            if (run.pieces.size() == 1) run.http.Send(Req(run.peer + "/release"), nullptr);
            return true;
        };
        c.push_back({"stream pieces come as they arrive", r,
                     [&run](const engine::HttpResponse& r) -> std::string {
                         if (r.failed) return "failed: " + r.error;
                         std::string all;
                         for (const auto& p : run.pieces) all += p;
                         // The joined text alone would also match if everything came in one piece
                         // at the end; asking for at least two pieces proves that they arrived
                         // separately. Where the breaks fall does not matter.
                         if (run.pieces.size() < 2 || all != "data: one\n\ndata: two\n\n")
                             return "pieces " + std::to_string(run.pieces.size()) + ": " + all;
                         return {};
                     }});
    }
    {
        auto r = Req(peer + "/endless");
        r.totalTimeoutMs = 0;
        r.onData = [](long, std::string_view, std::string_view) { return false; };
        c.push_back({"stream ended by its reader", r, Fails(0, "ended by its reader")});
    }
    {
        auto r = Req(peer + "/flood");
        r.totalTimeoutMs = 0;
        r.maxAnswerBytes = 4096;
        // The reader accepts everything, so only the cap of 4096 bytes can end this stream.
        r.onData = [](long, std::string_view, std::string_view) { return true; };
        c.push_back({"stream flooding past its cap", r, Fails(0, engine::TooBigError(4096))});
    }
    {
        auto r = Req(peer + "/slow");
        r.totalTimeoutMs = 0;
        // The total limit is set to 0 here, so the error has to come from this connect limit,
        // which covers the wait for the head.
        r.connectTimeoutMs = 300;
        r.onData = [](long, std::string_view, std::string_view) { return true; };
        c.push_back({"stream without a head times out", r, Fails(0, "connect time-out")});
    }
    {
        auto r = Req(peer + "/stream-error");
        r.totalTimeoutMs = 0;
        // The reader drops what it is given, so the error body can pass the check only by arriving
        // in the response itself.
        r.onData = [](long, std::string_view, std::string_view) { return true; };
        c.push_back({"stream refused keeps its error body", r,
                     Fails(401, "HTTP status 401", "{\"error\":\"no\"}")});
    }
}

// Reports in table order, whatever order the answers came in.
void Finish(Run& run) {
    int failures = 0;
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const Case& c = run.cases[i];
        std::string fault;
        if (c.cancel) {
            if (run.answers[i]) fault = "called back after a cancel";
        } else if (!run.answers[i]) {
            // Can happen even with left at zero: a case answered twice lowers the count twice and
            // hides another that got nothing.
            fault = "no answer";
        } else {
            fault = c.check(*run.answers[i]);
        }
        std::printf("%s %s%s%s\n", fault.empty() ? "ok  " : "FAIL", c.name.c_str(),
                    fault.empty() ? "" : ": ", fault.c_str());
        failures += fault.empty() ? 0 : 1;
    }
    // Catches requests outside the answers, such as the stream's release or a cancelled one that
    // was never dropped.
    if (run.http.InFlight() != 0) {
        std::printf("FAIL %zu requests still in flight\n", run.http.InFlight());
        ++failures;
    }
    std::printf("http check done: %d failing\n", failures);
    std::fflush(stdout);
    // The main loop keeps the program alive after main has returned, so the exit status has to be
    // set by force.
    emscripten_force_exit(failures ? 1 : 0);
}

// Frames are counted only once left is zero, so Finish runs on the eleventh such poll.
void Frame(void* arg) {
    Run& run = *static_cast<Run*>(arg);
    run.http.Poll();
    // Once every answer is in, a few frames more: a cancelled call that still answered would show.
    if (run.left == 0 && ++run.frames > 10) Finish(run);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: http_check PEER GARBAGE CLOSED\n");
        return 2;
    }
    // On the heap because main returns before the first frame runs.
    auto* run = new Run;  // lives until the exit
    Build(*run, argv[1], argv[2], argv[3]);
    // Sized after Build has fixed the number of cases and before the first Send, so each callback
    // finds its slot.
    run->answers.resize(run->cases.size());
    for (std::size_t i = 0; i < run->cases.size(); ++i) {
        Case& c = run->cases[i];
        // Counted before Send, so an answer given during that call could not take the unsigned
        // count below zero.
        if (!c.cancel) ++run->left;
        const engine::HttpId id =
            run->http.Send(c.request, [run, i](const engine::HttpResponse& r) {
                run->answers[i] = r;
                if (!run->cases[i].cancel) --run->left;
            });
        if (c.cancel) run->http.Cancel(id);
    }
    // The last 0 makes this call return instead of simulating an endless loop; the 0 before it
    // leaves the pace to the browser's frames.
    emscripten_set_main_loop_arg(Frame, run, 0, 0);
    return 0;
}
