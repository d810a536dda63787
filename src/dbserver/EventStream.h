// Live event streams (text/event-stream): each open stream's pending events, fed from commits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbserver/Database.h"
#include "dbserver/Router.h"

namespace dbserver {

// One event as sent: "event: TYPE\ndata: JSON\n\n".
std::string EventText(std::string_view type, std::string_view data);

// The put and patch events a committed change means for a plain (not query) stream at path;
// empty when the change does not touch it.
std::vector<std::string> ChangeEvents(const Path& path, const Database::Change& change);

// One open stream: the bytes waiting to be sent, read by the HTTP layer.
class Stream {
  public:
    Stream(StreamSpec spec, size_t capBytes) : spec_(std::move(spec)), cap_(capBytes) {}
    // What copying out found.
    enum class Read { Data, Empty, End, Failed };
    // Copies up to max pending bytes into out (count in copied); on Empty, sleep is called
    // under the stream's lock and wake is called once something arrives.
    Read Take(char* out, size_t max, size_t& copied, const std::function<void()>& sleep);
    // Sets what wakes a sleeping reader (resuming its connection).
    void SetWake(std::function<void()> wake);
    // Queues an event; a stream whose reader lags past the cap is ended instead.
    void Push(const std::string& event);
    // Queues a last event and ends the stream once it is sent.
    void Finish(const std::string& lastEvent);
    // The reader went away: nothing more is queued.
    void Close();
    bool Closed() const;
    const StreamSpec& Spec() const { return spec_; }
    std::chrono::steady_clock::time_point LastPush() const;

  private:
    void WakeLocked();
    const StreamSpec spec_;
    const size_t cap_;
    mutable std::mutex mutex_;
    std::string pending_;
    size_t sent_ = 0;  // bytes of pending_ already taken
    bool ending_ = false, failed_ = false, closed_ = false, sleeping_ = false;
    std::function<void()> wake_;
    std::chrono::steady_clock::time_point lastPush_ = std::chrono::steady_clock::now();
};

struct StreamOptions {
    std::chrono::milliseconds keepAlive{30000};  // idle time before a keep-alive event
    size_t queueBytes = 1u << 20;                // a reader lagging past this is dropped
};

// Every open stream, fed on its own thread so a slow reader never holds up a writer.
class StreamHub {
  public:
    StreamHub(const Router& router, StreamOptions options, LogFn log);
    ~StreamHub();
    // Registers a stream with its first put queued; its wake is set by the caller.
    std::shared_ptr<Stream> Open(StreamSpec spec);
    // Takes a committed change (from the database's observer): quick, queues a copy when a
    // stream is open.
    void OnChange(const std::vector<Write>& writes, const Path* mergeAt);
    // Ends every stream and the thread.
    void Stop();
    // Streams open now.
    size_t Count() const;

  private:
    void Run();
    // Sends one round of changes to every stream they touch.
    void Deliver(const std::vector<std::shared_ptr<const Database::Change>>& changes);
    // Keep-alives for idle streams; ends those whose reader lost the right to read.
    void KeepAlive();
    // False when the stream was ended because its reader may no longer read.
    bool StillAllowed(Stream& stream);

    const Router& router_;
    const StreamOptions options_;
    LogFn log_;
    mutable std::mutex mutex_;  // guards changes_, streams_ and stopping_
    std::condition_variable wake_;
    std::vector<std::shared_ptr<const Database::Change>> changes_;
    std::vector<std::shared_ptr<Stream>> streams_;
    bool stopping_ = false;
    std::mutex deliverMutex_;  // a stream's first put and the changes after it stay in order
    std::thread thread_;
};

}  // namespace dbserver
