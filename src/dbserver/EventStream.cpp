/*
 * Turns committed database changes into server-sent event text and holds it for each stream until
 * the HTTP side copies it out. A commit merely adds a copy of the change to a list under mutex_;
 * the hub's own thread takes that list in rounds, works out what each touched stream should hear
 * and pushes it, and Take hands out the bytes. deliverMutex_ spans a delivery round or a new
 * stream's first read and is taken before mutex_, which is held briefly. Each stream guards its
 * own buffer, flags and wake callback.
 */
#include "dbserver/EventStream.h"

#include <cstring>

namespace dbserver {

namespace {

// base must be a prefix of path, since a shorter path would make the iterator range run backwards.
std::string Relative(const Path& base, const Path& path) {
    return PathText(Path(path.begin() + static_cast<long>(base.size()), path.end()));
}

std::string PutData(const std::string& path, const Json& value) {
    return ToText(Json{{"path", path}, {"data", value}});
}

// The part of value (placed at at) that lands on path, below at; null when none.
Json Below(const Json& value, const Path& at, const Path& path) {
    // Walks by pointer, so just the node found is copied. With at /a, path /a/b/c and value
    // {"b":{"c":5}} the walk starts at index 1 and ends on 5.
    const Json* node = &value;
    for (size_t i = at.size(); i < path.size(); ++i) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(path[i]);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return *node;
}

}  // namespace

std::string EventText(std::string_view type, std::string_view data) {
    std::string out;
    // The fixed text is 7 + 7 + 2 = 16 bytes, so the string is allocated once.
    out.reserve(type.size() + data.size() + 16);
    out.append("event: ").append(type).append("\ndata: ").append(data).append("\n\n");
    return out;
}

std::vector<std::string> ChangeEvents(const Path& path, const Database::Change& change) {
    std::vector<std::string> events;
    // The whole patch becomes one event with keys relative to the merge point: for a stream at /a,
    // a merge at /a/b writing /a/b/c = 1 gives path /b and data {"c":1}.
    if (change.mergeAt && IsPrefix(path, *change.mergeAt)) {  // a patch at or below the stream
        Json data = Json::object();
        for (const auto& w : change.writes)
            data[Relative(*change.mergeAt, w.path).substr(1)] = w.value;
        events.push_back(EventText(
            "patch", ToText(Json{{"path", Relative(path, *change.mergeAt)}, {"data", data}})));
        return events;
    }
    Json merged = Json::object();  // a patch above the stream, seen from the stream
    for (const auto& w : change.writes) {
        if (IsPrefix(path, w.path)) {
            // A write exactly at the stream's path has no child key to stand under, so it goes out
            // as a put even when it belongs to a patch.
            if (change.mergeAt && w.path.size() > path.size())
                merged[Relative(path, w.path).substr(1)] = w.value;
            else
                events.push_back(EventText("put", PutData(Relative(path, w.path), w.value)));
        } else if (IsPrefix(w.path, path)) {
            // A write above the stream replaces everything it sees, so the stream gets its own
            // part of the new value, or null if that part is gone.
            events.push_back(EventText("put", PutData("/", Below(w.value, w.path, path))));
        }
    }
    if (!merged.empty())
        events.push_back(EventText("patch", ToText(Json{{"path", "/"}, {"data", merged}})));
    return events;
}

Stream::Read Stream::Take(char* out, size_t max, size_t& copied,
                          const std::function<void()>& sleep) {
    std::lock_guard lock(mutex_);
    copied = 0;
    if (failed_) return Read::Failed;
    // Pending bytes are tested before ending_, so the last event queued by Finish still goes out
    // before End is reported.
    if (sent_ < pending_.size()) {
        copied = std::min(max, pending_.size() - sent_);
        std::memcpy(out, pending_.data() + sent_, copied);
        sent_ += copied;
        if (sent_ == pending_.size()) pending_.clear(), sent_ = 0;
        return Read::Data;
    }
    if (ending_) return Read::End;
    // Flag and suspension happen under the same lock that Push takes. Otherwise an event could
    // arrive between finding nothing and going to sleep, and its wake would be lost.
    sleeping_ = true;
    sleep();
    return Read::Empty;
}

void Stream::SetWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// The caller holds mutex_. Clearing the flag gives one wake for each sleep, and none to a reader
// that is still running.
void Stream::WakeLocked() {
    if (!sleeping_) return;
    sleeping_ = false;
    if (wake_) wake_();
}

void Stream::Push(const std::string& event) {
    std::lock_guard lock(mutex_);
    if (ending_ || closed_) return;
    lastPush_ = std::chrono::steady_clock::now();
    // Only unsent bytes count: with a cap of 100, 90 pending and 30 sent, an event of 40 still
    // fits (60 + 40) and one of 41 does not.
    if (pending_.size() - sent_ + event.size() > cap_) {
        failed_ = ending_ = true;  // too slow a reader: let it go rather than hold its backlog
        pending_.clear(), sent_ = 0;
    } else {
        pending_ += event;
    }
    WakeLocked();
}

void Stream::Finish(const std::string& lastEvent) {
    std::lock_guard lock(mutex_);
    if (ending_ || closed_) return;
    pending_ += lastEvent;
    ending_ = true;
    WakeLocked();
}

void Stream::Close() {
    std::lock_guard lock(mutex_);
    closed_ = ending_ = true;
    wake_ = nullptr;
    pending_.clear(), sent_ = 0;
}

bool Stream::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::chrono::steady_clock::time_point Stream::LastPush() const {
    std::lock_guard lock(mutex_);
    return lastPush_;
}

StreamHub::StreamHub(const Router& router, StreamOptions options, LogFn log)
    : router_(router), options_(options), log_(std::move(log)) {
    thread_ = std::thread([this] { Run(); });
}

StreamHub::~StreamHub() {
    Stop();
}

// Returns null once the hub is stopping. The stream is listed before its first value is read, so a
// change committed in between is queued for it as well and cannot be missed.
std::shared_ptr<Stream> StreamHub::Open(StreamSpec spec) {
    auto stream = std::make_shared<Stream>(std::move(spec), options_.queueBytes);
    // Held across the first read: a change committed after it is delivered after the put.
    std::lock_guard order(deliverMutex_);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return nullptr;
        streams_.push_back(stream);
    }
    stream->Push(EventText("put", PutData("/", router_.StreamValue(stream->Spec()))));
    return stream;
}

void StreamHub::OnChange(const std::vector<Write>& writes, const Path* mergeAt) {
    std::lock_guard lock(mutex_);
    if (stopping_ || streams_.empty()) return;
    auto change = std::make_shared<Database::Change>();
    change->writes = writes;
    if (mergeAt) change->mergeAt = *mergeAt;
    changes_.push_back(std::move(change));
    wake_.notify_one();
}

size_t StreamHub::Count() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

void StreamHub::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !thread_.joinable()) return;
        stopping_ = true;
        for (auto& s : streams_) s->Finish("");
        wake_.notify_one();
    }
    // Joined outside the lock, because Run needs mutex_ to leave its wait.
    if (thread_.joinable()) thread_.join();
}

bool StreamHub::StillAllowed(Stream& stream) {
    switch (router_.CheckStream(stream.Spec())) {
        case StreamStanding::Open:
            return true;
        case StreamStanding::Cancelled:
            stream.Finish(EventText("cancel", "null"));
            return false;
        case StreamStanding::Revoked:
            stream.Finish(EventText("auth_revoked", "\"credential is no longer valid\""));
            return false;
    }
    return false;
}

void StreamHub::Deliver(const std::vector<std::shared_ptr<const Database::Change>>& changes) {
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(mutex_);
        streams = streams_;
    }
    for (auto& stream : streams) {
        const StreamSpec& spec = stream->Spec();
        // Kept apart from events, because a query stream gathers none in this loop yet must still
        // be read again when a write touches its path.
        bool touched = false;
        std::vector<std::string> events;
        for (const auto& change : changes) {
            for (const auto& w : change->writes)
                touched = touched || IsPrefix(spec.path, w.path) || IsPrefix(w.path, spec.path);
            if (!spec.query)
                for (auto& e : ChangeEvents(spec.path, *change)) events.push_back(std::move(e));
        }
        if (!touched || !StillAllowed(*stream)) continue;
        if (spec.query)  // one window for the whole round, however many changes it holds
            events.push_back(EventText("put", PutData("/", router_.StreamValue(spec))));
        for (const auto& e : events) stream->Push(e);
    }
}

void StreamHub::KeepAlive() {
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(mutex_);
        streams = streams_;
    }
    auto now = std::chrono::steady_clock::now();
    for (auto& stream : streams)
        if (now - stream->LastPush() >= options_.keepAlive && StillAllowed(*stream))
            stream->Push(EventText("keep-alive", "null"));
}

void StreamHub::Run() {
    // A quarter of the idle time, at least 5 ms: with 30000 ms the check runs every 7500 ms, so a
    // keep-alive goes out after roughly 30 to 37.5 s of silence.
    auto tick = std::max(std::chrono::milliseconds(5), options_.keepAlive / 4);
    auto nextKeepAlive = std::chrono::steady_clock::now() + tick;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_until(lock, nextKeepAlive, [this] { return stopping_ || !changes_.empty(); });
        if (stopping_) break;
        // The list is taken whole and the lock released, so writers can queue the next round while
        // this one is delivered.
        auto changes = std::move(changes_);
        changes_.clear();
        // Ended streams go; their connections have let go of them.
        std::erase_if(streams_, [](const std::shared_ptr<Stream>& s) { return s->Closed(); });
        lock.unlock();
        try {
            std::lock_guard order(deliverMutex_);
            if (!changes.empty()) Deliver(changes);
            if (std::chrono::steady_clock::now() >= nextKeepAlive) {
                KeepAlive();
                nextKeepAlive = std::chrono::steady_clock::now() + tick;
            }
        } catch (const std::exception& e) {
            if (log_) log_(std::string("dbserver: stream delivery failed: ") + e.what());
        }
        lock.lock();
    }
}

}  // namespace dbserver
