// The HTTP side of the server over libmicrohttpd: event loops, limits, bodies and streams.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbserver/EventStream.h"
#include "dbserver/Graph.h"
#include "dbserver/Router.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace dbserver {

struct ServerOptions;
class WebFolder;

// Threads that answer requests away from the event loops, so a write waiting on its commit
// holds up no other connection.
class WorkerPool {
  public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    // Runs job on a worker; false once stopping.
    bool Submit(std::function<void()> job);
    // Runs every job already queued, then ends the threads.
    void Stop();

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Answers to plain reads, kept while the data is unchanged: a ranking asked by every player
// is worked out once per change.
class ReadCache {
  public:
    // The answer kept for key at version; nullptr when none.
    std::shared_ptr<const Response> Find(const std::string& key, uint64_t version);
    // Keeps answer for key as of version (small answers only).
    void Keep(const std::string& key, uint64_t version, std::shared_ptr<const Response> answer);

  private:
    std::shared_mutex mutex_;
    uint64_t version_ = 0;
    std::map<std::string, std::shared_ptr<const Response>, std::less<>> answers_;
};

class HttpLayer {
  public:
    // web: the folder whose files answer the paths that are neither REST nor sign-in; null:
    // none.
    HttpLayer(const Router& router, const Graph& graph, StreamHub& hub, const Database& db,
              const ServerOptions& options, const WebFolder* web = nullptr);
    ~HttpLayer();
    // Binds host:port (0: any free port) and starts the event loops; the bound port, or 0
    // with error.
    int Start(const std::string& host, int port, std::string& error);
    // Ends streams, then stops the loops once the requests in progress are answered.
    void Stop();

    struct Call;  // one request as it arrives

  private:
    friend struct HttpCallbacks;
    int Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
              size_t* uploadSize, void** state);
    int Finish(MHD_Connection* connection, Call& call);
    // Works out the answer of a call on a worker; the connection waits suspended.
    void Answer(MHD_Connection* connection, Call& call);
    // Moves whenever a kept read's answer may have changed: the data, or the rules.
    uint64_t AnswersVersion() const { return db_.Version() + router_.RulesVersion(); }
    int QueueAnswer(MHD_Connection* connection, Call& call);
    int OpenStream(MHD_Connection* connection, Call& call);
    // Answers a request for one of the web folder's files, from its head alone.
    int ServeFile(MHD_Connection* connection, Call& call);
    // Whether the connection's last decoded path held a NUL (which ends the path MHD gives).
    bool PathHadNul(MHD_Connection* connection);
    bool AdmitAddress(const void* address, unsigned length);
    void Count(MHD_Connection* connection, int delta);
    // A connection's head clock: started when it opens and after each answer, stopped when a
    // head is whole (or a stream begins); closed: the connection is gone.
    enum class HeadClock { Start, Stop, Closed };
    void MarkHead(MHD_Connection* connection, HeadClock what);
    // Shuts the connections whose head has taken longer than the head time-out.
    void SweepHeads();

    const Router& router_;
    const Graph& graph_;
    StreamHub& hub_;
    const Database& db_;
    const WebFolder* web_;
    WorkerPool workers_;
    ReadCache cache_;
    // Large bodies parsed at once: a 1 MiB body of tiny values takes some 200 MB to parse and
    // store, so only a few are worked on together.
    std::counting_semaphore<> largeBodies_{2};
    const size_t maxBody_;
    const size_t threads_;
    const unsigned maxConnections_, maxPerAddress_, idleTimeout_, bodyTimeout_;
    const size_t connectionMemory_;
    const unsigned streamTimeout_;
    LogFn log_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<int> liveStreams_{0};
    std::mutex addressMutex_;
    std::map<std::string, unsigned> perAddress_;  // open connections by address bytes
    const unsigned headTimeout_;
    // A connection's head clock, marked by its own loop and read by the sweeper.
    struct Head {
        int fd;
        std::atomic<int64_t> sinceMs;        // when the head began, steady ms; -1: no head running
        std::atomic<bool> nulInPath{false};  // set by the loop's decoding of the path
    };
    std::mutex headMutex_;  // guards heads_ (added and removed with connections) and stopping_
    std::condition_variable sweepWake_;
    std::map<MHD_Connection*, std::unique_ptr<Head>> heads_;
    bool stopping_ = false;
    std::thread sweeper_;
};

}  // namespace dbserver
