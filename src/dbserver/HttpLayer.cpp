/*
 * Serves the REST interface, the sign-in, event streams and web files over libmicrohttpd (MHD).
 * MHD calls Access, and through it Serve, several times for one request: with the head, with each
 * piece of the body, and once more at its end; a Call carries the progress between them. Database
 * work goes to a worker while the connection is suspended, and the worker resumes it so that Serve
 * runs again and queues the answer. Cached reads, files and the opening of streams are handled on
 * MHD's own threads. A sweeper thread shuts connections whose request head takes too long.
 */
#include "dbserver/HttpLayer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "dbserver/Messages.h"
#include "dbserver/Server.h"
#include "dbserver/WebFolder.h"

namespace dbserver {

namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
using Clock = std::chrono::steady_clock;
// A write body above this size takes a largeBodies_ slot in Answer, and its memory is handed back
// to the system afterwards.
constexpr size_t LARGE_BODY_BYTES = 64 * 1024;
constexpr unsigned long long DRAINED_LOGIN_BYTES = 4u << 20;  // costs time, never memory

// Counts everything but GET and HEAD as a write, unknown methods too, so the method has to be
// checked separately.
bool IsWrite(std::string_view method) {
    return method != "GET" && method != "HEAD";
}

// The REST interface's paths all end in .json; the sign-in's are told by IsGraphPath.
bool IsRestPath(std::string_view path) {
    constexpr std::string_view SUFFIX = ".json";
    return path.size() >= SUFFIX.size() && path.substr(path.size() - SUFFIX.size()) == SUFFIX;
}

bool KnownMethod(std::string_view m) {
    return m == "GET" || m == "HEAD" || m == "PUT" || m == "POST" || m == "PATCH" || m == "DELETE";
}

// An absent header and an empty one both come back as empty text; where the difference matters, as
// with If-Match, the lookup is made directly.
std::string Header(MHD_Connection* c, const char* name) {
    const char* value = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return value ? value : "";
}

// A parameter without a value arrives with a null pointer and is stored as empty text. Lengths are
// used instead of the terminator, so a decoded NUL stays inside the text.
MHD_Result AddParam(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                    size_t valueSize) {
    auto& params = *static_cast<Params*>(cls);
    params.emplace(std::string(key ? key : "", key ? keySize : 0),
                   std::string(value ? value : "", value ? valueSize : 0));
    return MHD_YES;
}

// Queues one whole answer; close: the connection ends after it (its body was left unread).
int Queue(MHD_Connection* c, int status, const std::string& body, const char* type,
          const std::string& eTag, bool close) {
    // The body is copied because the caller's string may be gone before MHD has sent it.
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    if (status != 204) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (!eTag.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, eTag.c_str());
    if (close) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), r);
    // This drops our own reference; a queued response is kept by MHD until it has been sent.
    MHD_destroy_response(r);
    return ok;
}

// A 204 must carry no body, so one is dropped here, and the content type is left out with it.
int Queue(MHD_Connection* c, const Response& r, bool close = false) {
    return Queue(c, r.status, r.status == 204 ? std::string() : r.body, JSON_TYPE, r.eTag, close);
}

int Queue(MHD_Connection* c, const GraphResponse& r, bool close = false) {
    return Queue(c, r.status, r.body, r.contentType.c_str(), {}, close);
}

// A stream's link to its connection, owned by its MHD response.
struct StreamHold {
    std::shared_ptr<Stream> stream;
    MHD_Connection* connection;
    // The layer's count of open streams, raised in OpenStream and lowered in FreeStream; Stop
    // waits on it.
    std::atomic<int>* live;
};

// MHD asks for more bytes through this. Returning 0 means nothing yet, and the connection was
// suspended inside Take just before, so MHD does not keep asking until the stream's wake resumes
// it.
ssize_t ReadStream(void* cls, uint64_t, char* out, size_t max) {
    auto* hold = static_cast<StreamHold*>(cls);
    size_t copied = 0;
    MHD_Connection* c = hold->connection;
    switch (hold->stream->Take(out, max, copied, [c] { MHD_suspend_connection(c); })) {
        case Stream::Read::Data:
            return static_cast<ssize_t>(copied);
        case Stream::Read::Empty:
            return 0;
        case Stream::Read::End:
            return MHD_CONTENT_READER_END_OF_STREAM;
        // A stream dropped for lagging ends with an error, so the client sees a broken transfer
        // and not a regular end.
        case Stream::Read::Failed:
            break;
    }
    return MHD_CONTENT_READER_END_WITH_ERROR;
}

// Runs when MHD lets go of the response, whether the stream ended or the client left. Close comes
// before the count drops, so once Stop sees zero no stream can still wake a connection.
void FreeStream(void* cls) {
    auto* hold = static_cast<StreamHold*>(cls);
    hold->stream->Close();
    --*hold->live;
    delete hold;
}

constexpr const char* TEXT_TYPE = "text/plain; charset=utf-8";
// What a file answer reads at a time: all a slow reader can hold of the server's memory.
constexpr size_t FILE_BLOCK_BYTES = 32 * 1024;

// A file being sent, owned by its MHD response; read as it goes, never whole.
struct FileHold {
    UniqueFd fd;
    uint64_t size;
    // The file's state when it was opened, compared with its present state after each block.
    struct stat opened;
    std::string path;
    // Points at the layer's own log function, which has to outlive the responses; the layer stops
    // its daemon before it is destroyed.
    const LogFn* log;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

ssize_t ReadFileBlock(void* cls, uint64_t position, char* out, size_t max) {
    auto* hold = static_cast<FileHold*>(cls);
    if (position >= hold->size) return MHD_CONTENT_READER_END_OF_STREAM;
    // Never asks past the size announced in the head: for a file of 70000 bytes at position 65536
    // with room for 32768, it wants 4464.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(max, hold->size - position));
    const ssize_t n = pread(hold->fd.Get(), out, want, static_cast<off_t>(position));
    // The state is taken after the read, so a change made before or during that read is noticed. A
    // short read is no error, since MHD asks again from the new position.
    struct stat now {};
    // Rewritten or cut short in place while it goes out: the client must not take the mix of
    // two files for one, so the answer ends short and the connection with it.
    if (n <= 0 || fstat(hold->fd.Get(), &now) != 0 || !SameFile(now, hold->opened)) {
        if (*hold->log) (*hold->log)("dbserver: web: " + hold->path + " changed while it was sent");
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    return n;
}

void FreeFile(void* cls) {
    delete static_cast<FileHold*>(cls);
}

// The headers every answer about a file carries.
void AddFileHeaders(MHD_Response* r, const WebFile& f) {
    // Set on error answers too; the caching headers below belong only to a found or unchanged
    // file.
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    if (f.status != 200 && f.status != 304) return;
    MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, f.eTag.c_str());
    MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, std::string(f.cacheControl).c_str());
    // Every file may have a precompressed copy: a cache keeps one answer per coding asked.
    MHD_add_response_header(r, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
    if (!f.encoding.empty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_ENCODING,
                                std::string(f.encoding).c_str());
}

// The address bytes of a socket address, the key of the per-address count; empty for
// loopback, which is never limited.
std::string AddressKey(const sockaddr* a) {
    // An empty key means the connection is not counted, which is also what an unknown address
    // gets.
    if (!a) return {};
    if (a->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(a);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) return {};
        return std::string(reinterpret_cast<const char*>(&in->sin_addr), 4);
    }
    if (a->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return {};
        // On an IPv6 socket an IPv4 client appears as ::ffff:a.b.c.d, with a in byte 12, so mapped
        // loopback needs its own test.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127) return {};
        return std::string(reinterpret_cast<const char*>(&in6->sin6_addr), 16);
    }
    return {};
}

// A listening socket on host:port with a long backlog; -1 with error.
int Listen(const std::string& host, int port, std::string& error) {
    // An empty host becomes a null name, which together with AI_PASSIVE means every local address.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc =
            getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    // Tries the resolved addresses in turn and keeps the first that both binds and listens.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;  // no SO_REUSEPORT: a second server must not share the port
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
            // The text is taken before close, which may change errno.
            error = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) error = "cannot listen on " + host + ":" + service + ": " + error;
    return fd;
}

// Asks the socket itself, because with port 0 the system picks the number. Returns 0 when it
// cannot be told.
int BoundPort(int fd) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    return 0;
}

}  // namespace

WorkerPool::WorkerPool(size_t threads) {
    // At least one thread is started even when 0 is asked for, or submitted jobs would never run.
    for (size_t i = 0; i < std::max<size_t>(1, threads); ++i)
        threads_.emplace_back([this] {
            std::unique_lock lock(mutex_);
            for (;;) {
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Jobs still queued when the pool stops are run first, because suspended
                // connections are waiting for them to finish.
                if (jobs_.empty()) return;  // stopping, nothing left
                auto job = std::move(jobs_.front());
                jobs_.pop_front();
                lock.unlock();
                // Run without the lock, so that other workers can take jobs meanwhile. A job must
                // not let an exception out, since that would end the process.
                job();
                lock.lock();
            }
        });
}

WorkerPool::~WorkerPool() {
    Stop();
}

// False means the job was not taken and will never run; the caller has to finish the request
// itself.
bool WorkerPool::Submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
}

void WorkerPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    // The joinable test lets Stop be called again, as the destructor does after an explicit call.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

namespace {
// With the size limit below, the kept bodies come to at most 64 x 256 KB = 16 MB.
constexpr size_t CACHED_ANSWERS = 64;
constexpr size_t CACHED_ANSWER_BYTES = 256 * 1024;
}  // namespace

// Answers are held for one data version only, so asking with any other version finds nothing.
// Readers share the lock.
std::shared_ptr<const Response> ReadCache::Find(const std::string& key, uint64_t version) {
    std::shared_lock lock(mutex_);
    if (version != version_) return nullptr;
    auto it = answers_.find(key);
    return it == answers_.end() ? nullptr : it->second;
}

void ReadCache::Keep(const std::string& key, uint64_t version,
                     std::shared_ptr<const Response> answer) {
    if (answer->body.size() > CACHED_ANSWER_BYTES) return;
    std::lock_guard lock(mutex_);
    // A worker that began before a change may finish after it: with version_ at 8, an answer read
    // at 7 is thrown away, while one read at 9 empties the cache and starts version 9.
    if (version < version_) return;
    // A full cache is emptied outright, so no order of use has to be kept and Find can do with a
    // shared lock.
    if (version > version_ || answers_.size() >= CACHED_ANSWERS) {
        answers_.clear();
        version_ = version;
    }
    answers_[key] = std::move(answer);
}

namespace {
// Steady time does not jump when the system clock is set, so a head's age stays true.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}
}  // namespace

// One request's state, made by Serve when the head arrives and deleted by Completed. While work is
// Working it belongs to the worker thread; the MHD thread reads the answer only after seeing
// Ready.
struct HttpLayer::Call {
    Request request;
    bool graph = false;
    bool file = false;  // one of the web folder's files
    // The most body bytes that are kept; a body that grows past it sets tooBig.
    size_t cap = 0;
    bool tooBig = false;
    bool answered = false;  // an answer was queued, or is being worked out
    // On a worker, the connection suspended until it is done; then ready to be queued.
    enum class Work { None, Working, Ready };
    // Atomic because it hands the answer from one thread to the other: the worker fills in the
    // answer first and sets Ready after.
    std::atomic<Work> work{Work::None};
    Response answer;
    GraphResponse graphAnswer;
    // Set when the head arrives; the body time-out is measured from here.
    Clock::time_point started = Clock::now();
};

namespace {

// The cache key of a plain read: everything its answer depends on besides the data.
std::string ReadKey(const Request& r) {
    // NUL bytes keep the parts from running together, and \1 stands between a name and its value.
    // The authorization is part of the key, so an answer made for one caller is not given to
    // another with different credentials.
    std::string key = r.method;
    key.append(1, '\0').append(r.path).append(1, '\0').append(r.authorization);
    key.append(1, '\0').append(r.methodOverride).append(r.wantETag ? "\1" : "\2");
    for (const auto& [name, value] : r.params)
        key.append(1, '\0').append(name).append(1, '\1').append(value);
    return key;
}

}  // namespace

// The C callbacks MHD calls, forwarding to the layer.
struct HttpCallbacks {
    static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method,
                             const char*, const char* upload, size_t* size, void** state) {
        auto* self = static_cast<HttpLayer*>(cls);
        try {
            // An exception must not pass through the C library's frames, so it is caught here and
            // becomes a closed connection.
            return self->Serve(c, url, method, upload, size, state) == MHD_YES ? MHD_YES : MHD_NO;
        } catch (const std::exception& e) {
            if (self->log_) self->log_(std::string("dbserver: request failed: ") + e.what());
        }
        return MHD_NO;  // closes the connection
    }
    static void Completed(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        // MHD calls this at the end of a request however it ended, so the Call is freed here. The
        // state is null if Serve never got as far as making one, and deleting null does nothing.
        delete static_cast<HttpLayer::Call*>(*state);
        *state = nullptr;
        static_cast<HttpLayer*>(cls)->MarkHead(c, HttpLayer::HeadClock::Start);  // the next head
    }
    static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t length) {
        return static_cast<HttpLayer*>(cls)->AdmitAddress(address, length) ? MHD_YES : MHD_NO;
    }
    // Keeps the per-address count and the head records in step with the connections. The socket
    // context gets a bare pointer for quick access, while heads_ owns the record until the
    // connection closes.
    static void Connection(void* cls, MHD_Connection* c, void** context,
                           MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<HttpLayer*>(cls);
        bool started = code == MHD_CONNECTION_NOTIFY_STARTED;
        self->Count(c, started ? 1 : -1);
        if (!started) return self->MarkHead(c, HttpLayer::HeadClock::Closed);
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) return;
        auto head = std::make_unique<HttpLayer::Head>();
        head->fd = info->connect_fd;
        head->sinceMs = SteadyMs();
        *context = head.get();
        std::lock_guard lock(self->headMutex_);
        self->heads_[c] = std::move(head);
    }
    // MHD's own decoding, noting a NUL it makes: the path it hands on ends there.
    static size_t Unescape(void*, MHD_Connection* c, char* text) {
        // "/a%00b" decodes to 4 bytes, but strlen stops at 2; that difference shows that a NUL was
        // made.
        const size_t length = MHD_http_unescape(text);
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        // The path is decoded after its query's names and values, so the last word is its own.
        if (auto* head = info ? static_cast<HttpLayer::Head*>(info->socket_context) : nullptr)
            head->nulInPath.store(std::strlen(text) != length, std::memory_order_relaxed);
        return length;
    }
    static void Log(void* cls, const char* format, va_list args) {
        auto* self = static_cast<HttpLayer*>(cls);
        if (!self->log_) return;
        char line[512];
        // Longer messages are cut to fit the buffer, and trailing line ends are dropped
        // afterwards.
        vsnprintf(line, sizeof line, format, args);
        std::string text = std::string("dbserver: http: ") + line;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        self->log_(text);
    }
};

// Settings are copied from the options, while the router, graph, hub and database are held by
// reference and must outlive the layer. The stream time-out rounds the keep-alive up to whole
// seconds: an idle time-out of 60 s and a keep-alive of 1500 ms give 60 + 2 x 2 = 64 s.
HttpLayer::HttpLayer(const Router& router, const Graph& graph, StreamHub& hub, const Database& db,
                     const ServerOptions& o, const WebFolder* web)
    : router_(router),
      graph_(graph),
      hub_(hub),
      db_(db),
      web_(web),
      workers_(o.workers),
      maxBody_(o.maxWriteBytes),
      threads_(std::max<size_t>(1, o.threads)),
      maxConnections_(o.maxConnections),
      maxPerAddress_(o.maxPerAddress),
      idleTimeout_(o.idleTimeoutSeconds),
      bodyTimeout_(o.bodyTimeoutSeconds),
      connectionMemory_(o.connectionMemory),
      // A stream hears at least one keep-alive between two time-outs.
      streamTimeout_(o.idleTimeoutSeconds +
                     2 * static_cast<unsigned>(
                             std::chrono::ceil<std::chrono::seconds>(o.stream.keepAlive).count())),
      log_(o.router.log),
      headTimeout_(o.headTimeoutSeconds) {}

HttpLayer::~HttpLayer() {
    Stop();
}

// Returns the port actually bound, or 0 with error filled in. The socket is opened here and not by
// MHD, so that its options and error text are under our control.
int HttpLayer::Start(const std::string& host, int port, std::string& error) {
    int fd = Listen(host, port, error);
    if (fd < 0) return 0;
    int bound = BoundPort(fd);
    // Suspending must be allowed from the start, since both worker requests and idle streams
    // depend on it.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    std::vector<MHD_OptionItem> options = {
        // first, so the library says nothing through its own logger before it
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&HttpCallbacks::Log), this},
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, maxConnections_, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, idleTimeout_, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(connectionMemory_), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HttpCallbacks::Completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&HttpCallbacks::Connection),
         this},
    };
    // The NUL check is needed only for file paths, so MHD's own decoding stays in place when there
    // is no web folder.
    if (web_)
        options.push_back({MHD_OPTION_UNESCAPE_CALLBACK,
                           reinterpret_cast<intptr_t>(&HttpCallbacks::Unescape), nullptr});
    if (threads_ > 1)
        options.push_back({MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(threads_), nullptr});
    options.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, 0, &HttpCallbacks::Accept, this, &HttpCallbacks::Access, this,
                               MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (!daemon_) {
        close(fd);
        error = "cannot start the HTTP server on " + host + ":" + std::to_string(bound);
        return 0;
    }
    // Without a head time-out there is no sweeper, and Stop finds nothing to join.
    if (headTimeout_) sweeper_ = std::thread([this] { SweepHeads(); });
    return bound;
}

// The order matters: streams end and workers finish while the daemon still runs, so that their
// connections are resumed and can send their last bytes. MHD must not be stopped while connections
// are suspended. A second call returns at once because daemon_ is null.
void HttpLayer::Stop() {
    if (!daemon_) return;
    hub_.Stop();  // every stream is ended and its connection woken to send its end
    // Waits about 2 s at most (2000 steps of 1 ms) for the streams to be released, so a client
    // that does not read cannot block the stop for good.
    for (int i = 0; i < 2000 && liveStreams_ > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    workers_.Stop();  // every suspended request is answered and its connection resumed
    int fd = -1;
    // Asked for before the daemon is stopped, because the info belongs to it.
    if (const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_LISTEN_FD))
        fd = info->listen_fd;
    {
        std::lock_guard lock(headMutex_);
        stopping_ = true;
        sweepWake_.notify_all();
    }
    if (sweeper_.joinable()) sweeper_.join();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    if (fd >= 0) close(fd);  // a socket given to MHD stays ours to close
}

// Only compares: with a limit of 2, a third connection is refused while two are open. The count
// itself changes in Count, once MHD reports a connection as started or closed.
bool HttpLayer::AdmitAddress(const void* address, unsigned) {
    if (maxPerAddress_ == 0) return true;
    std::string key = AddressKey(static_cast<const sockaddr*>(address));
    if (key.empty()) return true;
    std::lock_guard lock(addressMutex_);
    auto it = perAddress_.find(key);
    return it == perAddress_.end() || it->second < maxPerAddress_;
}

void HttpLayer::Count(MHD_Connection* c, int delta) {
    if (maxPerAddress_ == 0) return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    std::string key = AddressKey(info ? info->client_addr : nullptr);
    if (key.empty()) return;
    std::lock_guard lock(addressMutex_);
    unsigned& n = perAddress_[key];
    if (delta > 0)
        ++n;
    else if (n > 0)
        --n;
    // Entries at zero are removed, so the map holds just the addresses with open connections.
    if (n == 0) perAddress_.erase(key);
}

void HttpLayer::MarkHead(MHD_Connection* c, HeadClock what) {
    // Comes before the test for a time-out, because Connection adds a record whether or not heads
    // are timed.
    if (what == HeadClock::Closed) {
        std::lock_guard lock(headMutex_);
        heads_.erase(c);
        return;
    }
    if (!headTimeout_) return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto* head = info ? static_cast<Head*>(info->socket_context) : nullptr;
    if (!head) return;
    // -1 means that no head is awaited, which the sweeper skips; any other value is the time from
    // which the head is due.
    head->sinceMs.store(what == HeadClock::Start ? SteadyMs() : -1, std::memory_order_relaxed);
}

void HttpLayer::SweepHeads() {
    std::unique_lock lock(headMutex_);
    while (!stopping_) {
        sweepWake_.wait_for(lock, std::chrono::milliseconds(250));
        // With a time-out of 10 s and a clock at 50000 ms, heads awaited since 40000 ms or earlier
        // are shut.
        const int64_t expired = SteadyMs() - static_cast<int64_t>(headTimeout_) * 1000;
        for (auto& [connection, head] : heads_) {
            int64_t since = head->sinceMs.load(std::memory_order_relaxed);
            if (since < 0 || since > expired) continue;
            // A head that trickles in never lets the idle time-out fire: the connection is shut
            // here, and its loop closes it. The entry stays until then, so the descriptor is
            // still this connection's.
            shutdown(head->fd, SHUT_RDWR);
            // Marked as no longer awaited, so the next sweep does not shut the same connection
            // again.
            head->sinceMs.store(-1, std::memory_order_relaxed);
        }
    }
}

int HttpLayer::Serve(MHD_Connection* c, const char* url, const char* method, const char* upload,
                     size_t* uploadSize, void** state) {
    auto* call = static_cast<Call*>(*state);
    if (!call) {  // the head alone: decide what can be decided before any body byte
        // The head is complete, so its clock stops; Completed starts it again for the next request
        // on this connection.
        MarkHead(c, HeadClock::Stop);
        auto fresh = std::make_unique<Call>();
        Request& r = fresh->request;
        r.method = method;
        r.path = url;
        MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, &AddParam, &r.params);
        if (const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "If-Match"))
            r.ifMatch = v;
        r.wantETag = Header(c, "X-Firebase-ETag") == "true";
        r.authorization = Header(c, MHD_HTTP_HEADER_AUTHORIZATION);
        r.methodOverride = Header(c, "X-HTTP-Method-Override");
        r.eventStream =
            Header(c, MHD_HTTP_HEADER_ACCEPT).find("text/event-stream") != std::string::npos;
        fresh->graph = IsGraphPath(r.path);
        fresh->cap = fresh->graph ? MAX_LOGIN_BYTES : maxBody_;
        // From here MHD's state owns the Call, so Completed frees it on every way out below,
        // exceptions included.
        call = fresh.release();
        *state = call;
        // With a web folder, a path belonging neither to the sign-in nor to the REST interface is
        // a file. Without one, such paths go on to the router like any other.
        if (web_ && !call->graph && !IsRestPath(r.path)) {
            call->file = true;
            // A write is refused unread; a read is answered once its head is whole, so the
            // connection stays open for the next one.
            if (r.method == "GET" || r.method == "HEAD") return MHD_YES;
            call->answered = true;
            return ServeFile(c, *call);
        }
        if (!KnownMethod(r.method)) {
            call->answered = true;
            return Queue(c, Response{405, ErrorBody("Method not allowed."), {}}, true);
        }
        if (!IsWrite(r.method)) return MHD_YES;
        if (!call->graph) {
            // The router may turn a write away on its head alone. The body is then never read, so
            // the connection has to close after the answer.
            if (auto refused = router_.Admit(r)) {
                call->answered = true;
                return Queue(c, *refused, true);
            }
        }
        const std::string length = Header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (!length.empty()) {
            // strtoull reports overflow only through errno and leaves it alone on success, so an
            // older value has to be cleared first.
            errno = 0;
            unsigned long long declared = std::strtoull(length.c_str(), nullptr, 10);
            // A sign-in body a little too big is drained and answered, as its clients expect
            // to hear why; anything else too big is answered unread.
            bool drain = call->graph && declared <= DRAINED_LOGIN_BYTES;
            // A sign-in body of 5000 bytes is over its cap of 4096 but below the 4194304 that are
            // drained, so it is read and then answered; one of 5000000 is refused at once.
            if (errno == ERANGE || (declared > call->cap && !drain)) {
                call->answered = true;
                call->tooBig = true;
                if (call->graph)
                    return Queue(c, Graph::Error(413, "The body is too large.", 100), true);
                return Queue(c, Response{413, ErrorBody(msg::WRITE_TOO_BIG), {}}, true);
            }
            // Reserves no more than the cap, whatever length the client declares.
            call->request.body.reserve(
                static_cast<size_t>(std::min<unsigned long long>(declared, call->cap)));
        }
        return MHD_YES;
    }
    if (*uploadSize != 0) {  // a piece of the body
        // Setting the size to 0 tells MHD that the piece was used up; otherwise the same bytes
        // would be offered again.
        size_t n = *uploadSize;
        *uploadSize = 0;
        if (call->answered) return MHD_YES;
        // Checked as pieces arrive, which catches a body that trickles in; one that falls silent
        // is left to the idle time-out.
        if (bodyTimeout_ && Clock::now() - call->started > std::chrono::seconds(bodyTimeout_)) {
            if (log_) log_("dbserver: a request body arrived too slowly; connection closed");
            return MHD_NO;
        }
        if (call->tooBig || call->file) return MHD_YES;  // drained unkept
        // Needed even after the length check, because a chunked body declares no length.
        if (call->request.body.size() + n > call->cap) {
            call->tooBig = true;
            // Swapping with an empty string gives the memory back, which clear would not do.
            std::string().swap(call->request.body);
            return MHD_YES;
        }
        call->request.body.append(upload, n);
        return MHD_YES;
    }
    switch (call->work.load()) {
        case Call::Work::Working:
            return MHD_YES;  // not resumed by its worker yet
        case Call::Work::Ready:
            // Back to None while answered stays true, so a further call returns below and does not
            // start the work again.
            call->work = Call::Work::None;
            return QueueAnswer(c, *call);
        case Call::Work::None:
            break;
    }
    if (call->answered) return MHD_YES;
    if (call->file) {
        call->answered = true;
        return ServeFile(c, *call);
    }
    return Finish(c, *call);
}

// Called once the whole request is in. Oversized bodies, streams and cached reads are answered on
// this thread; anything else is passed to a worker.
int HttpLayer::Finish(MHD_Connection* c, Call& call) {
    Request& r = call.request;
    if (call.tooBig) {
        call.answered = true;
        // The body has been drained by now, so unlike the refusals made on the head this one
        // leaves the connection open.
        if (call.graph) return Queue(c, Graph::Error(413, "The body is too large.", 100));
        return Queue(c, Response{413, ErrorBody(msg::WRITE_TOO_BIG), {}});
    }
    if (!call.graph && r.eventStream && r.method == "GET") {
        call.answered = true;
        return OpenStream(c, call);
    }
    if (!call.graph && !IsWrite(r.method)) {
        if (auto kept = cache_.Find(ReadKey(r), AnswersVersion())) {
            call.answered = true;
            return Queue(c, *kept);
        }
    }
    call.answered = true;
    // Both steps come before Submit, because a worker may finish before Submit returns: setting
    // Working later could overwrite Ready, and a resume must not come ahead of its suspend.
    call.work = Call::Work::Working;
    MHD_suspend_connection(c);
    if (!workers_.Submit([this, c, &call] { Answer(c, call); })) {
        call.answer = Response{503, ErrorBody("The server is stopping."), {}};
        call.work = Call::Work::Ready;
        MHD_resume_connection(c);
    }
    return MHD_YES;
}

// Runs on a worker thread with the connection suspended.
void HttpLayer::Answer(MHD_Connection* c, Call& call) {
    Request& r = call.request;
    try {
        if (call.graph) {
            GraphRequest g;
            g.method = r.method;
            // The graph expects paths below its prefix, so "/graph/me" becomes "/me".
            g.path = r.path.substr(GRAPH_PREFIX.size());
            g.params = r.params;
            g.authorization = r.authorization;
            g.body = std::move(r.body);
            call.graphAnswer = graph_.Handle(g);
        } else if (!IsWrite(r.method)) {
            // Taken before the read. If a change lands meanwhile, the answer is filed under the
            // older version and is not found for the newer one.
            uint64_t version = AnswersVersion();
            const bool repeatable = router_.ReadsRepeatable();
            auto answer = std::make_shared<Response>(router_.Handle(r));
            call.answer = *answer;
            if (repeatable) cache_.Keep(ReadKey(r), version, std::move(answer));
        } else if (r.body.size() > LARGE_BODY_BYTES) {
            // Limits how many large bodies are worked on at once. The slot is given back on an
            // exception too, or later large writes would wait forever.
            largeBodies_.acquire();
            try {
                call.answer = router_.Handle(r);
            } catch (...) {
                largeBodies_.release();
                throw;
            }
            std::string().swap(r.body);
            malloc_trim(0);  // what its parse took goes back to the system
            largeBodies_.release();
        } else {
            call.answer = router_.Handle(r);
            std::string().swap(r.body);
        }
    } catch (const std::exception& e) {
        if (log_) log_(std::string("dbserver: request failed: ") + e.what());
        call.answer = Response{500, ErrorBody("Internal server error."), {}};
    }
    call.work = Call::Work::Ready;
    // Must be the last step: once resumed, the MHD thread may send the answer and delete the call.
    MHD_resume_connection(c);
}

int HttpLayer::QueueAnswer(MHD_Connection* c, Call& call) {
    if (call.graph) return Queue(c, call.graphAnswer);
    return Queue(c, call.answer);
}

bool HttpLayer::PathHadNul(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto* head = info ? static_cast<Head*>(info->socket_context) : nullptr;
    // Without its record the path cannot be vouched for.
    return !head || head->nulInPath.load(std::memory_order_relaxed);
}

int HttpLayer::ServeFile(MHD_Connection* c, Call& call) {
    const Request& r = call.request;
    WebFile file;
    const bool read = r.method == "GET" || r.method == "HEAD";
    // The checks run from cheapest on, and the folder is searched only for a read whose path came
    // through whole.
    if (!read) {
        file.status = 405;
    } else if (PathHadNul(c)) {
        file.status = 400;
    } else {
        WebWant want;
        want.path = r.path;
        want.acceptEncoding = Header(c, MHD_HTTP_HEADER_ACCEPT_ENCODING);
        want.ifNoneMatch = Header(c, MHD_HTTP_HEADER_IF_NONE_MATCH);
        file = web_->Find(want);
    }
    MHD_Response* answer = nullptr;
    // An empty file has nothing to read block by block, so it takes the buffer branch below with
    // an empty body and its own content type.
    if (file.status == 200 && file.size > 0) {
        auto* hold = new FileHold{std::move(file.fd), file.size, file.opened, r.path, &log_};
        answer = MHD_create_response_from_callback(file.size, FILE_BLOCK_BYTES, &ReadFileBlock,
                                                   hold, &FreeFile);
        // Without a response MHD has not taken over the hold, so it is freed here, which also
        // closes the file.
        if (!answer) {
            FreeFile(hold);
            return MHD_NO;
        }
        MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE,
                                std::string(file.type).c_str());
    } else {
        std::string text;
        // 200 and 304 carry no text here: the first is an empty file and the second must not have
        // a body.
        switch (file.status) {
            case 200:
            case 304:
                break;
            case 400:
                text = "Bad request.\n";
                break;
            case 405:
                text = "Only GET and HEAD fetch files.\n";
                break;
            case 414:
                text = "The path is too long.\n";
                break;
            case 503:
                text = "The server is busy.\n";
                break;
            default:
                text = "Not found.\n";
        }
        answer = MHD_create_response_from_buffer(text.size(), text.data(), MHD_RESPMEM_MUST_COPY);
        if (!answer) return MHD_NO;
        if (file.status == 200)
            MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    std::string(file.type).c_str());
        else if (file.status != 304)
            MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE, TEXT_TYPE);
    }
    AddFileHeaders(answer, file);
    if (file.status == 405) {
        MHD_add_response_header(answer, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        // Its body, if any, is left unread.
        MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(file.status), answer);
    MHD_destroy_response(answer);
    return ok;
}

int HttpLayer::OpenStream(MHD_Connection* c, Call& call) {
    StreamSpec spec;
    // The router checks the request and fills in spec; a refusal is sent as an ordinary answer and
    // no stream is registered.
    if (auto refused = router_.OpenStream(call.request, spec)) return Queue(c, *refused);
    auto stream = hub_.Open(std::move(spec));
    if (!stream) return Queue(c, Response{503, ErrorBody("The server is stopping."), {}}, true);
    auto* hold = new StreamHold{stream, c, &liveStreams_};
    // Raised before the response exists, because FreeStream lowers it on the failure path as well.
    ++liveStreams_;
    // Setting this after Open loses nothing: events pushed meanwhile wait in the buffer, and the
    // reader cannot be asleep before the response is queued.
    stream->SetWake([c] { MHD_resume_connection(c); });
    MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &ReadStream,
                                                        hold, &FreeStream);
    if (!r) {
        FreeStream(hold);
        return MHD_NO;
    }
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    // A quiet stream sends nothing but keep-alives, so the ordinary idle time-out could cut it off
    // between two of them.
    MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, streamTimeout_);
    MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
    // If queueing failed, this was the last reference, and FreeStream runs here to close the
    // stream and lower the count.
    MHD_destroy_response(r);
    return ok;
}

}  // namespace dbserver
