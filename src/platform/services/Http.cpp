/*
 * Runs HTTP requests side by side, moved on by repeated calls to Poll. Send files each request in
 * the transfer table as one of three kinds: a libcurl handle, a plain loopback call, or a refusal
 * with neither. Poll lets both transports move, passes stream pieces to their readers through
 * DeliverStreams, fills in the responses, and runs the done callbacks last, when the finished
 * transfers have left the table. Refusals take that route too, so Send itself never calls back. A
 * cancelled transfer is dropped without its callback.
 */
#include "platform/services/Http.h"

#include "platform/services/CurlLibrary.h"
#include "platform/services/HttpRules.h"
#include "platform/services/LoopbackHttp.h"

#include <algorithm>
#include <mutex>

#include "platform/services/Log.h"

namespace engine {

namespace {
// Only asked once a transfer exists, which means the library was loaded.
const CurlLibrary& Api() {
    std::string ignored;
    return *CurlLibrary::Get(ignored);
}
}  // namespace

// Sits in its own heap allocation and keeps that address when its owner moves between containers,
// which matters because curl holds raw pointers to it and to its error buffer. An easy handle must
// leave the multi handle before this is destroyed.
struct Http::Transfer {
    HttpId id = 0;
    CURL* easy = nullptr;  // null for a request refused before it started
    std::unique_ptr<LoopbackCall> plain;  // instead of easy: plain HTTP to this machine
    curl_slist* headers = nullptr;
    Done done;
    HttpResponse response;
    // For a stream this limits what waits for the reader, not the total received.
    std::size_t cap = 0;
    bool tooBig = false;
    // A stream's: what arrived since the last poll, and whether its reader ended it.
    std::function<bool(long, std::string_view, std::string_view)> onData;
    std::string pending;
    bool refusedByReader = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (headers) Api().slist_free_all(headers);
        if (easy) Api().easy_cleanup(easy);
    }
};

namespace {

// curl's write callback, run inside multi_perform. Taking fewer bytes than offered makes curl fail
// the transfer: with a cap of 10 and 8 bytes held, a piece of 3 is refused whole, and tooBig tells
// Finish why.
std::size_t Receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Http::Transfer*>(user);
    const std::size_t n = size * count;
    std::string& into = t.onData ? t.pending : t.response.body;
    if (into.size() + n > t.cap) {
        t.tooBig = true;
        return 0;  // aborts the transfer
    }
    into.append(data, n);
    return n;
}

}  // namespace

Http::Http() = default;

Http::~Http() {
    CancelAll();
    if (multi) Api().multi_cleanup(static_cast<CURLM*>(multi));
}

HttpId Http::Send(HttpRequest request, Done done) {
    const HttpId id = nextId++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->done = std::move(done);
    t->cap = request.maxAnswerBytes;
    t->onData = std::move(request.onData);
    // Queues the request with neither easy nor plain set, which is how Poll knows that it was
    // refused and only needs answering.
    auto refuse = [&](std::string why) {
        t->response.failed = true;
        t->response.error = std::move(why);
        transfers.emplace(id, std::move(t));
        return id;
    };
    if (!KnownHttpMethod(request.method)) return refuse("unsupported HTTP method " + request.method);
    if (request.url.empty()) return refuse("no address to request");
    for (const std::string& line : request.headers)
        if (MalformedHeaderLine(line)) return refuse("a request header is malformed");
    // The game's own database, on this machine: plain HTTP, without loading libcurl.
    if (const auto loopback = ParseLoopbackUrl(request.url)) {
        t->plain = std::make_unique<LoopbackCall>(request, *loopback, static_cast<bool>(t->onData));
        transfers.emplace(id, std::move(t));
        return id;
    }
    // Made by the first request that needs curl. If that fails, multi stays null and the next such
    // request asks again, getting the library's stored outcome.
    if (!multi) {
        std::string why;
        if (const CurlLibrary* curl = CurlLibrary::Get(why)) multi = curl->multi_init();
        if (!multi) return refuse("HTTP is not available" + (why.empty() ? std::string() : ": " + why));
    }
    CURL* easy = Api().easy_init();
    if (!easy) return refuse("HTTP transfer could not be created");
    t->easy = easy;

    Api().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    Api().easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    // Signals stay allowed: names resolve on curl's own thread, so none is raised for time-outs,
    // and curl then keeps a peer's closed socket from ending the process with SIGPIPE.
    Api().easy_setopt(easy, CURLOPT_NOSIGNAL, 0L);
    Api().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Api().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // curl reads 0 as its own long default, so at least 1 ms is passed.
    Api().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, request.connectTimeoutMs));
    // A total of 0 means no limit to curl: a stream is left without one, while an ordinary request
    // with 0 gets 1 ms.
    if (request.totalTimeoutMs > 0 || !t->onData)
        Api().easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, request.totalTimeoutMs));
    Api().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Api().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    Api().easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    Api().easy_setopt(easy, CURLOPT_WRITEFUNCTION, Receive);
    Api().easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    // Refuses early when the announced length is already over the cap; Receive catches the rest.
    if (!t->onData)
        Api().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxAnswerBytes));
    Api().easy_setopt(easy, CURLOPT_USERAGENT, "Grainfit");

    if (request.method == "GET") {
        Api().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        Api().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // A POST with an empty body still sends one of length zero, while a DELETE without a body
        // sends none.
        if (!request.body.empty() || request.method != "DELETE") {
            // The size must be set first: the copy is made with it, so a body holding zero bytes
            // is kept whole. It is a copy because `request` ends with this call.
            Api().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            Api().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
            t->headers = Api().slist_append(t->headers, ("Content-Type: " + request.contentType).c_str());
        }
    }
    t->headers = Api().slist_append(t->headers, "Expect:");  // no 100-continue round trip
    for (const std::string& line : request.headers) t->headers = Api().slist_append(t->headers, line.c_str());
    // curl keeps only the pointer to this list, so the transfer owns it until it is destroyed.
    Api().easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);

    if (Api().multi_add_handle(static_cast<CURLM*>(multi), easy) != CURLM_OK) {
        // Cleared before refusing, so that the transfer counts as refused and its destructor does
        // not free the handle a second time.
        t->easy = nullptr;
        Api().easy_cleanup(easy);
        return refuse("HTTP transfer could not be started");
    }
    transfers.emplace(id, std::move(t));
    return id;
}

std::size_t Http::Streams() const {
    return static_cast<std::size_t>(
        std::count_if(transfers.begin(), transfers.end(), [](const auto& t) { return t.second->onData && (t.second->easy || t.second->plain); }));
}

void Http::Cancel(HttpId id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    if (it->second->easy) Api().multi_remove_handle(static_cast<CURLM*>(multi), it->second->easy);
    transfers.erase(it);
}

void Http::CancelAll() {
    while (!transfers.empty()) Cancel(transfers.begin()->first);
}

// `code` is a CURLcode. Unless the reader ended the stream, this must run while the easy handle
// exists, since the status is read from it.
void Http::Finish(Transfer& t, int code) {
    HttpResponse& r = t.response;
    if (t.refusedByReader) {
        r.failed = true;
        r.error = "the stream was ended by its reader";
        return;
    }
    if (code != CURLE_OK) {
        r.failed = true;
        if (t.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
            r.error = TooBigError(t.cap);
        } else {
            r.error = Api().easy_strerror(static_cast<CURLcode>(code));
            if (t.errorBuffer[0]) r.error += std::string(": ") + t.errorBuffer;
        }
        r.body.clear();
        return;
    }
    // A refused stream's body (an error text) is what its caller reads.
    if (t.onData) r.body = std::move(t.pending);
    long status = 0;
    Api().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    ApplyHttpStatus(r, status);
}

// A stream ended by its reader does not come here, as DeliverStreams has already reset its call.
void Http::FinishPlain(Transfer& t) {
    HttpResponse& r = t.response;
    const LoopbackCall& call = *t.plain;
    if (call.Failed()) {
        r.failed = true;
        r.error = t.tooBig ? TooBigError(t.cap) : call.Error();
        r.body.clear();
        return;
    }
    if (t.onData) r.body = std::move(t.pending);
    ApplyHttpStatus(r, call.Answer().Status());
}

void Http::DeliverStreams() {
    // Ids are gathered first because a reader may cancel transfers, and erasing during the walk
    // over the table would break it.
    std::vector<HttpId> waiting, ended;
    for (auto& [id, t] : transfers)
        if (t->onData && (t->easy || t->plain) && !t->pending.empty()) waiting.push_back(id);
    for (HttpId id : waiting) {
        auto it = transfers.find(id);  // a reader before may have cancelled it
        if (it == transfers.end()) continue;
        Transfer& t = *it->second;
        long status = 0;
        std::string contentType;
        if (t.plain) {
            status = t.plain->Answer().Status();
            contentType = t.plain->Answer().ContentType();
        } else {
            Api().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            const char* type = nullptr;
            Api().easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type);
            if (type) contentType = type;
        }
        if (status < 200 || status >= 300) continue;  // an error's body: kept for the caller
        const std::string piece = std::move(t.pending);
        t.pending.clear();
        auto reader = t.onData;  // the reader may cancel its own transfer
        // Stays false when the reader throws a std::exception, which ends the stream as if it had
        // wanted no more.
        bool more = false;
        try {
            more = reader(status, contentType, piece);
        } catch (const std::exception& e) {
            Log::Error(std::string("HTTP stream reader failed: ") + e.what());
        }
        if (!more) ended.push_back(id);
    }
    // Ended here rather than in the reader, which must not touch the transfers it is called from.
    for (HttpId id : ended) {
        auto it = transfers.find(id);
        if (it == transfers.end()) continue;
        // With refusedByReader set, Finish fails the response and ignores the code. Once the
        // handle or call is gone, the transfer looks like a refused one and the next Poll answers
        // it.
        it->second->refusedByReader = true;
        Finish(*it->second, CURLE_OK);
        if (it->second->plain) {
            it->second->plain.reset();
            continue;
        }
        Api().multi_remove_handle(static_cast<CURLM*>(multi), it->second->easy);
        Api().easy_cleanup(it->second->easy);
        it->second->easy = nullptr;  // answered with the refused ones below
    }
}

void Http::Poll() {
    // A stream reader that calls Poll gets straight back, so the table is not walked twice at
    // once.
    if (transfers.empty() || polling) return;
    polling = true;
    std::vector<std::unique_ptr<Transfer>> finished;
    for (auto it = transfers.begin(); it != transfers.end();) {
        if (!it->second->easy && !it->second->plain) {
            finished.push_back(std::move(it->second));
            it = transfers.erase(it);
        } else {
            ++it;
        }
    }
    // Plain calls first move on; they are finished once their streams have had what came.
    std::vector<HttpId> plainDone;
    for (auto& [id, t] : transfers) {
        if (!t->plain) continue;
        Transfer& tr = *t;
        const bool done = tr.plain->Advance([&tr](std::string_view piece) {
            const auto length = tr.plain->Answer().Length();
            if (!tr.onData && length && *length > tr.cap) {  // refused before reading, as announced
                tr.tooBig = true;
                return false;
            }
            std::string& into = tr.onData ? tr.pending : tr.response.body;
            if (into.size() + piece.size() > tr.cap) {
                tr.tooBig = true;
                return false;
            }
            into.append(piece);
            return true;
        });
        if (done) plainDone.push_back(id);
    }
    // The last pieces of a finished plain call must reach its reader before FinishPlain. With curl
    // loaded, other streams can wait for the DeliverStreams after multi_perform; without it this
    // is their only turn.
    if (!plainDone.empty() || !multi) DeliverStreams();
    for (HttpId id : plainDone) {
        auto it = transfers.find(id);
        if (it == transfers.end() || !it->second->plain) continue;  // ended by its reader meanwhile
        FinishPlain(*it->second);
        finished.push_back(std::move(it->second));
        transfers.erase(it);
    }
    // Without a loaded library only refused and plain requests wait here.
    if (auto* m = static_cast<CURLM*>(multi)) {
        int running = 0;
        Api().multi_perform(m, &running);
        // Run outside curl's callbacks and before the results are read, so a reader has its last
        // piece before done is called.
        DeliverStreams();
        int left = 0;
        while (CURLMsg* msg = Api().multi_info_read(m, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            Api().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            // Copied now, as the message is no longer valid once its handle is removed.
            const int code = msg->data.result;
            Api().multi_remove_handle(m, msg->easy_handle);
            if (!raw) continue;
            auto it = transfers.find(raw->id);
            if (it == transfers.end()) continue;
            Finish(*raw, code);
            finished.push_back(std::move(it->second));
            transfers.erase(it);
        }
    }
    // Cleared before the callbacks, so they can Send, Cancel or Poll again; the loop below walks a
    // local list.
    polling = false;
    for (auto& t : finished) {
        if (t->response.failed) lastError = t->response.error;
        CallHttpDone(t->done, t->response);
    }
}

}  // namespace engine
