// The browser build's HTTP service, until requests go through the browser's fetch: every request
// completes from the next Poll as failed, so the game shows what it shows offline.
#include <emscripten.h>

#include "platform/services/Http.h"
#include "platform/services/Log.h"

namespace engine {

struct Http::Transfer {
    HttpId id = 0;
    Done done;
    HttpResponse response;
    bool stream = false;
};

namespace {
constexpr const char* NO_NETWORK = "this browser build has no network access yet";
}  // namespace

Http::Http() = default;

Http::~Http() = default;

HttpId Http::Send(HttpRequest request, Done done) {
    auto t = std::make_unique<Transfer>();
    t->id = nextId++;
    t->done = std::move(done);
    t->stream = static_cast<bool>(request.onData);
    t->response.failed = true;
    t->response.error = NO_NETWORK;
    const HttpId id = t->id;
    transfers.emplace(id, std::move(t));
    return id;
}

std::size_t Http::Streams() const {
    std::size_t n = 0;
    for (const auto& [id, t] : transfers) n += t->stream ? 1 : 0;
    return n;
}

void Http::Cancel(HttpId id) {
    transfers.erase(id);
}

void Http::CancelAll() {
    transfers.clear();
}

void Http::Finish(Transfer&, int) {}

void Http::FinishPlain(Transfer&) {}

void Http::DeliverStreams() {}

void Http::Poll() {
    if (polling || transfers.empty()) return;
    polling = true;
    // A callback may send again: what it sends waits for the next Poll.
    auto finished = std::move(transfers);
    transfers.clear();
    for (auto& [id, t] : finished) {
        lastError = t->response.error;
        try {
            if (t->done) t->done(t->response);
        } catch (const std::exception& ex) {
            Log::Error(std::string("HTTP callback failed: ") + ex.what());
        }
    }
    polling = false;
}

}  // namespace engine
