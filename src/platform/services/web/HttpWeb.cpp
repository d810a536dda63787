// The browser build's HTTP service: each request is the page's own fetch(), its body read through a
// ReadableStream reader so a stream's pieces come as they arrive in every browser (and under node,
// whose global fetch is the same API). The JavaScript side only queues what came; Poll, once per
// frame, takes it and calls back, as the native service does.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "platform/services/Http.h"
#include "platform/services/HttpRules.h"
#include "platform/services/Log.h"

// Starts call `id`. Everything that can go wrong ends the call with an error text that never holds
// the address (it may carry a token), read back by grainfit_http_text.
// clang-format off
EM_JS(void, grainfit_http_start, (double id, const char* method, const char* url, const char* headers,
                                  const char* contentType, const char* body, int bodyLength, int sendBody,
                                  int connectMs, int totalMs, int cap, int stream), {
    var all = Module.grainfitHttp || (Module.grainfitHttp = {calls: {}, finished: 0});
    var call = {state: 0, status: 0, type: "", chunks: [], queued: 0, received: 0, error: "", order: 0,
                controller: null, timers: []};
    all.calls[id] = call;
    var tooBig = "answer larger than the limit of " + cap + " bytes";
    var finish = function(error) {
        if (call.state) return;
        call.state = error ? 2 : 1;
        call.error = error;
        call.order = ++all.finished;
        call.timers.forEach(clearTimeout);
        if (error && call.controller) call.controller.abort();
    };
    call.finish = finish;
    if (typeof fetch !== "function" || typeof AbortController !== "function") {
        finish("this runtime cannot make HTTP requests");
        return;
    }
    var init;
    try {
        call.controller = new AbortController();
        var head = new Headers();
        UTF8ToString(headers).split("\n").forEach(function(line) {
            var colon = line.indexOf(":");
            if (colon > 0) head.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
        });
        init = {method: UTF8ToString(method), headers: head, redirect: "manual", cache: "no-store",
                credentials: "same-origin", signal: call.controller.signal};
        if (sendBody) {
            head.set("Content-Type", UTF8ToString(contentType));
            init.body = HEAPU8.slice(body, body + bodyLength);
        }
        var request = new Request(UTF8ToString(url), init);
    } catch (e) {
        finish("the request could not be made (a malformed address or header)");
        return;
    }
    // The browser has no connect phase of its own: a stream, which has no total time-out, must
    // see its answer's head within the connect time-out.
    if (totalMs > 0) call.timers.push(setTimeout(function() { finish("the request timed out"); }, totalMs));
    else call.timers.push(setTimeout(function() { if (!call.status) finish("no answer within the connect time-out"); },
                                     Math.max(1, connectMs)));
    var failed = function() { finish("the connection failed or the answer was not valid HTTP"); };
    fetch(request).then(function(answer) {
        if (call.state) return;
        if (answer.type === "opaqueredirect") {
            finish("HTTP redirect (redirects are not followed)");
            return;
        }
        call.status = answer.status;
        call.type = answer.headers.get("Content-Type") || "";
        var length = answer.headers.get("Content-Length");
        if (!stream && length !== null && Number(length) > cap) {
            finish(tooBig);
            return;
        }
        if (!answer.body) {
            finish("");
            return;
        }
        var reader = answer.body.getReader();
        var next = function() {
            reader.read().then(function(piece) {
                if (call.state) return;
                if (piece.done) {
                    finish("");
                    return;
                }
                var bytes = piece.value;
                call.queued += bytes.length;
                call.received += bytes.length;
                // A stream's cap is what may wait between two polls; an answer's, all of it.
                if ((stream ? call.queued : call.received) > cap) {
                    finish(tooBig);
                    return;
                }
                call.chunks.push(bytes);
                next();
            }, failed);
        };
        next();
    }, failed);
});

// 0 while running, 1 when the answer is complete, 2 when it failed; -1 for an unknown call.
EM_JS(int, grainfit_http_state, (double id), {
    var call = Module.grainfitHttp && Module.grainfitHttp.calls[id];
    return call ? call.state : -1;
});

EM_JS(int, grainfit_http_status, (double id), {
    var call = Module.grainfitHttp.calls[id];
    return call ? call.status : 0;
});

// The order in which the call finished, from 1.
EM_JS(double, grainfit_http_order, (double id), {
    var call = Module.grainfitHttp.calls[id];
    return call ? call.order : 0;
});

EM_JS(int, grainfit_http_queued, (double id), {
    var call = Module.grainfitHttp.calls[id];
    return call ? call.queued : 0;
});

// Copies what is queued (grainfit_http_queued bytes) to `to` and empties the queue.
EM_JS(void, grainfit_http_take, (double id, char* to), {
    var call = Module.grainfitHttp.calls[id];
    if (!call) return;
    var at = to;
    call.chunks.forEach(function(bytes) {
        HEAPU8.set(bytes, at);
        at += bytes.length;
    });
    call.chunks = [];
    call.queued = 0;
});

// Writes the error (0) or the content type (1) into `out` when it fits in `size` bytes; returns
// the bytes it needs, its ending zero included.
EM_JS(int, grainfit_http_text, (double id, int which, char* out, int size), {
    var call = Module.grainfitHttp.calls[id];
    var text = call ? (which ? call.type : call.error) : "";
    var need = lengthBytesUTF8(text) + 1;
    if (need <= size) stringToUTF8(text, out, size);
    return need;
});

// Ends the call if it still runs and forgets it.
EM_JS(void, grainfit_http_forget, (double id), {
    var all = Module.grainfitHttp;
    var call = all && all.calls[id];
    if (!call) return;
    call.timers.forEach(clearTimeout);
    if (!call.state) {
        call.state = 2;
        if (call.controller) call.controller.abort();
    }
    delete all.calls[id];
});
// clang-format on

namespace engine {

struct Http::Transfer {
    HttpId id = 0;
    bool running = false;  // false for a request refused before it started
    Done done;
    HttpResponse response;
    std::size_t cap = 0;
    std::function<bool(long, std::string_view, std::string_view)> onData;
    std::string pending;  // a stream's: what came since its reader last ran
    long status = 0;
    std::string contentType;
    int state = 0;  // as grainfit_http_state
    double order = 0;
    bool refusedByReader = false;
};

namespace {

double JsId(HttpId id) {
    return static_cast<double>(id);
}

std::string TakeText(HttpId id, int which) {
    std::string text(256, '\0');
    int need = grainfit_http_text(JsId(id), which, text.data(), static_cast<int>(text.size()));
    if (need > static_cast<int>(text.size())) {
        text.resize(static_cast<std::size_t>(need));
        need = grainfit_http_text(JsId(id), which, text.data(), need);
    }
    text.resize(static_cast<std::size_t>(std::max(need - 1, 0)));
    return text;
}

// Moves what the page queued for `t` into its body or its pending piece.
void Drain(Http::Transfer& t) {
    const int queued = grainfit_http_queued(JsId(t.id));
    if (queued <= 0) return;
    std::string& into = t.onData ? t.pending : t.response.body;
    const std::size_t at = into.size();
    into.resize(at + static_cast<std::size_t>(queued));
    grainfit_http_take(JsId(t.id), into.data() + at);
}

}  // namespace

Http::Http() = default;

Http::~Http() {
    CancelAll();
}

HttpId Http::Send(HttpRequest request, Done done) {
    const HttpId id = nextId++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->done = std::move(done);
    t->cap = request.maxAnswerBytes;
    t->onData = std::move(request.onData);
    auto refuse = [&](std::string why) {
        t->response.failed = true;
        t->response.error = std::move(why);
        transfers.emplace(id, std::move(t));
        return id;
    };
    if (!KnownHttpMethod(request.method))
        return refuse("unsupported HTTP method " + request.method);
    if (request.url.empty()) return refuse("no address to request");
    std::string headers;
    for (const std::string& line : request.headers) {
        if (MalformedHeaderLine(line)) return refuse("a request header is malformed");
        headers += line + "\n";
    }
    const bool sendBody =
        request.method != "GET" && (!request.body.empty() || request.method != "DELETE");
    // The page's numbers are 32-bit: a larger cap or time-out is as good as none.
    constexpr long MOST = 0x7FFFFFFF;
    const int cap = static_cast<int>(std::min<std::size_t>(request.maxAnswerBytes, MOST));
    grainfit_http_start(
        JsId(id), request.method.c_str(), request.url.c_str(), headers.c_str(),
        request.contentType.c_str(), request.body.data(), static_cast<int>(request.body.size()),
        sendBody ? 1 : 0, static_cast<int>(std::clamp(request.connectTimeoutMs, 1L, MOST)),
        static_cast<int>(std::clamp(request.totalTimeoutMs, 0L, MOST)), cap, t->onData ? 1 : 0);
    t->running = true;
    transfers.emplace(id, std::move(t));
    return id;
}

std::size_t Http::Streams() const {
    return static_cast<std::size_t>(
        std::count_if(transfers.begin(), transfers.end(),
                      [](const auto& t) { return t.second->onData && t.second->running; }));
}

void Http::Cancel(HttpId id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    if (it->second->running) grainfit_http_forget(JsId(id));
    transfers.erase(it);
}

void Http::CancelAll() {
    while (!transfers.empty()) Cancel(transfers.begin()->first);
}

void Http::Finish(Transfer& t, int) {
    HttpResponse& r = t.response;
    t.running = false;
    // Read before the page forgets the call.
    const std::string error = t.state == 1 ? std::string() : TakeText(t.id, 0);
    grainfit_http_forget(JsId(t.id));
    if (t.refusedByReader) {
        r.failed = true;
        r.error = "the stream was ended by its reader";
        return;
    }
    if (t.state != 1) {
        r.failed = true;
        r.error = error;
        if (r.error.empty()) r.error = "the request failed";
        r.body.clear();
        return;
    }
    // A refused stream's body (an error text) is what its caller reads.
    if (t.onData) r.body = std::move(t.pending);
    ApplyHttpStatus(r, t.status);
}

void Http::FinishPlain(Transfer&) {}

void Http::DeliverStreams() {
    std::vector<HttpId> waiting, ended;
    for (auto& [id, t] : transfers)
        if (t->onData && t->running && !t->pending.empty()) waiting.push_back(id);
    for (HttpId id : waiting) {
        auto it = transfers.find(id);  // a reader before may have cancelled it
        if (it == transfers.end()) continue;
        Transfer& t = *it->second;
        if (t.status < 200 || t.status >= 300) continue;  // an error's body: kept for the caller
        const std::string piece = std::move(t.pending);
        t.pending.clear();
        auto reader = t.onData;  // the reader may cancel its own transfer
        bool more = false;
        try {
            more = reader(t.status, t.contentType, piece);
        } catch (const std::exception& e) {
            Log::Error(std::string("HTTP stream reader failed: ") + e.what());
        }
        if (!more) ended.push_back(id);
    }
    // Ended here rather than in the reader, which must not touch the transfers it is called from.
    for (HttpId id : ended) {
        auto it = transfers.find(id);
        if (it == transfers.end() || !it->second->running) continue;
        it->second->refusedByReader = true;
        Finish(*it->second, 0);  // answered with the refused ones
    }
}

void Http::Poll() {
    if (transfers.empty() || polling) return;
    polling = true;
    for (auto& [id, t] : transfers) {
        if (!t->running) continue;
        t->state = grainfit_http_state(JsId(id));
        if (t->state < 0) t->state = 2;  // lost: answered as failed
        if (!t->status) {
            t->status = grainfit_http_status(JsId(id));
            if (t->status) t->contentType = TakeText(id, 1);
        }
        if (t->state != 2) Drain(*t);
        if (t->state) t->order = grainfit_http_order(JsId(id));
    }
    DeliverStreams();
    // Refused ones first, then the others in the order they finished.
    std::vector<std::unique_ptr<Transfer>> finished;
    for (auto it = transfers.begin(); it != transfers.end();) {
        Transfer& t = *it->second;
        if (t.running && t.state) Finish(t, 0);
        if (!t.running) {
            finished.push_back(std::move(it->second));
            it = transfers.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(finished.begin(), finished.end(),
                     [](const auto& a, const auto& b) { return a->order < b->order; });
    polling = false;
    for (auto& t : finished) {
        if (t->response.failed) lastError = t->response.error;
        CallHttpDone(t->done, t->response);
    }
}

}  // namespace engine
