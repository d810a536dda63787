/*
 * Answers HTTP requests from one JSON tree that tests and clients both read and write. The
 * server's threads enter through Serve, which records the request and then picks an override, a
 * stream or the plain database answer. One mutex guards the tree, the request list and the stream
 * state, and one condition variable wakes stalled handlers, waiting streams and their ends. Writes
 * from Put and from HTTP PUT both pass through Wrote, which queues the events that open streams
 * pick up.
 */
#include "unit/HttpTestPeer.h"

#include <httplib.h>

#include <algorithm>
#include <sstream>

namespace {
using nlohmann::json;

// Empty parts are dropped, so "/a//b/" gives a and b, and "" or "/" gives no segments, meaning the
// root.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    std::stringstream in(path);
    for (std::string s; std::getline(in, s, '/');)
        if (!s.empty()) out.push_back(s);
    return out;
}

// The pointer leads into `root` itself and holds only until the tree changes. With `create`, a
// value in the way is replaced by an object: walking a/b where a is 5 turns a into {"b": null}.
// Without it, a missing step gives nullptr and the tree stays as it was.
json* Walk(json& root, const std::vector<std::string>& segments, bool create) {
    json* node = &root;
    for (const auto& s : segments) {
        if (!node->is_object()) {
            if (!create) return nullptr;
            *node = json::object();
        }
        auto it = node->find(s);
        if (it == node->end()) {
            if (!create) return nullptr;
            node = &(*node)[s];
        } else {
            node = &*it;
        }
    }
    return node;
}

// null < false < true < numbers < strings < objects; ties by key.
int Rank(const json& v) {
    if (v.is_null()) return 0;
    if (v.is_boolean()) return v.get<bool>() ? 2 : 1;
    if (v.is_number()) return 3;
    if (v.is_string()) return 4;
    return 5;
}

// Values of equal rank that are neither numbers nor strings are less in neither direction, which
// leaves the caller to order them by key.
bool Less(const json& a, const json& b) {
    if (Rank(a) != Rank(b)) return Rank(a) < Rank(b);
    if (a.is_number()) return a.get<double>() < b.get<double>();
    if (a.is_string()) return a.get<std::string>() < b.get<std::string>();
    return false;
}
}  // namespace

std::string RtdbError(const std::string& text) { return "{\n  \"error\" : " + json(text).dump() + "\n}\n"; }

HttpTestPeer::HttpTestPeer() : server(std::make_unique<httplib::Server>()), root(nullptr) {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    server->Get(".*", serve);
    server->Put(".*", serve);
    server->Patch(".*", serve);
    server->Post(".*", serve);
    server->Delete(".*", serve);
    server->set_keep_alive_max_count(1);  // a kept connection would hold stop() up for seconds
    // Binding here, before the thread starts, means Url has its port as soon as the constructor
    // returns.
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
}

HttpTestPeer::~HttpTestPeer() {
    {
        std::lock_guard lock(mutex);
        // Handlers in Hold and open streams wait on this flag. It must be set and announced before
        // stop(), or the server could wait for handlers that nothing wakes.
        stopping = true;
        holding = false;
    }
    changed.notify_all();
    server->stop();
    if (thread.joinable()) thread.join();
}

std::string HttpTestPeer::Url() const { return "http://127.0.0.1:" + std::to_string(port); }

void HttpTestPeer::Put(const std::string& path, json value) {
    {
        std::lock_guard lock(mutex);
        // Must come before the next line, which moves `value` away.
        Wrote(Segments(path), value);
        *Walk(root, Segments(path), true) = std::move(value);
    }
    changed.notify_all();
}

void HttpTestPeer::Wrote(const std::vector<std::string>& segments, const json& value) {
    if (streamPath.empty()) return;
    // Cuts the five characters of ".json" to get the node's path.
    const auto streamed = Segments(streamPath.substr(0, streamPath.size() - 5));
    // Only writes at or below the streamed node make an event. For "/Leaderboard.json", a write to
    // Leaderboard/u1/score is sent with path "/u1/score", one to Leaderboard with "/", and one to
    // the root not at all.
    if (segments.size() < streamed.size() || !std::equal(streamed.begin(), streamed.end(), segments.begin())) return;
    std::string path;
    for (std::size_t i = streamed.size(); i < segments.size(); ++i) path += "/" + segments[i];
    streamText.push_back("event: put\ndata: " + json{{"path", path.empty() ? "/" : path}, {"data", value}}.dump() + "\n\n");
}

void HttpTestPeer::Stream(const std::string& path) {
    std::lock_guard lock(mutex);
    streamPath = path;
}

void HttpTestPeer::StreamRaw(const std::string& text) {
    {
        std::lock_guard lock(mutex);
        streamText.push_back(text);
    }
    changed.notify_all();
}

void HttpTestPeer::EndStreams() {
    {
        std::lock_guard lock(mutex);
        // A counter rather than a flag: each stream compares it with the value at its own opening,
        // so streams opened afterwards stay open.
        ++streamsEnded;
    }
    changed.notify_all();
}

int HttpTestPeer::OpenStreams() const {
    std::lock_guard lock(mutex);
    return openStreams;
}

int HttpTestPeer::StreamsStarted() const {
    std::lock_guard lock(mutex);
    return streamsStarted;
}

// Under the lock: the first put is the node as it is now, then what was written since.
void HttpTestPeer::ServeStream(httplib::Response& res) {
    const json* node = Walk(root, Segments(streamPath.substr(0, streamPath.size() - 5)), false);
    const std::string first =
        "event: put\ndata: " + json{{"path", "/"}, {"data", node ? *node : json(nullptr)}}.dump() + "\n\n";
    // Sending starts after the entries already listed, since the snapshot in `first` includes the
    // writes made so far.
    auto sent = std::make_shared<std::size_t>(streamText.size());
    auto started = std::make_shared<bool>(false);
    const int ends = streamsEnded;
    ++openStreams;
    ++streamsStarted;
    res.set_header("Cache-Control", "no-cache");
    // The server calls the provider again and again after Serve has let go of the mutex, so it
    // takes the lock itself. The shared pointers carry the position from call to call.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, first, sent, started, ends](std::size_t, httplib::DataSink& sink) {
            std::vector<std::string> out;
            bool end = false;
            {
                std::unique_lock lock(mutex);
                // The first call sends the snapshot without waiting. Later ones wait at most 50
                // ms, so a client that has left is noticed even when nothing is written.
                if (*started)
                    changed.wait_for(lock, std::chrono::milliseconds(50), [&] {
                        return streamText.size() > *sent || stopping || streamsEnded != ends;
                    });
                else
                    out.push_back(first);
                *started = true;
                for (; *sent < streamText.size(); ++*sent) out.push_back(streamText[*sent]);
                end = stopping || streamsEnded != ends;
            }
            // Written outside the lock, so a slow client can't block Put or other requests. Events
            // gathered along with an end still go out before done().
            for (const auto& text : out)
                if (!sink.write(text.data(), text.size())) return false;
            if (end || !sink.is_writable()) sink.done();
            return true;
        },
        [this](bool) {
            std::lock_guard lock(mutex);
            --openStreams;
        });
}

json HttpTestPeer::Get(const std::string& path) const {
    std::lock_guard lock(mutex);
    // Walk wants a tree it may change, so this const method hands it a copy.
    json copy = root;
    const json* node = Walk(copy, Segments(path), false);
    return node ? *node : json(nullptr);
}

void HttpTestPeer::Override(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex);
    overrides[path] = std::move(handler);
}

std::vector<HttpTestPeer::Seen> HttpTestPeer::Requests() const {
    std::lock_guard lock(mutex);
    return seen;
}

void HttpTestPeer::Hold() {
    std::unique_lock lock(mutex);
    // Hold sets the flag itself, so a Release that comes earlier has no effect. Wait for Stalled()
    // to be true before calling Release.
    holding = true;
    inStall = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !holding || stopping; });
    inStall = false;
}

void HttpTestPeer::Release() {
    {
        std::lock_guard lock(mutex);
        holding = false;
    }
    changed.notify_all();
}

bool HttpTestPeer::Stalled() const {
    std::lock_guard lock(mutex);
    return inStall;
}

void HttpTestPeer::Serve(const httplib::Request& req, httplib::Response& res) {
    // Copied out so that it runs without the lock; a handler that calls Hold would otherwise lock
    // the same mutex twice.
    Handler handler;
    {
        std::lock_guard lock(mutex);
        Seen s{req.method, req.path, req.target, req.body, {}};
        for (const auto& [k, v] : req.params) s.params[k] = v;
        seen.push_back(std::move(s));
        if (auto it = overrides.find(req.path); it != overrides.end()) handler = it->second;
        // An override for the same path wins over streaming.
        if (!handler && req.method == "GET" && req.path == streamPath &&
            req.get_header_value("Accept").find("text/event-stream") != std::string::npos)
            return ServeStream(res);
    }
    if (handler) return handler(req, res);

    auto fail = [&](int status, const std::string& text) { res.status = status, res.set_content(RtdbError(text), "application/json"); };
    const std::string suffix = ".json";
    if (req.path.size() < suffix.size() || req.path.compare(req.path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return fail(400, "Append .json to your URL to use the REST API.");
    const auto segments = Segments(req.path.substr(0, req.path.size() - suffix.size()));

    std::lock_guard lock(mutex);
    if (req.method == "PUT") {
        if (req.has_param("orderBy")) return fail(400, "Querying related parameters not supported on this request type");
        json value = json::parse(req.body, nullptr, false);
        // An empty body fails to parse as well, so it is tested before the discarded value to get
        // its own message.
        if (req.body.empty()) return fail(400, "No data supplied.");
        if (value.is_discarded()) return fail(400, "Invalid data; couldn't parse JSON object, array, or value.");
        Wrote(segments, value);
        *Walk(root, segments, true) = value;
        changed.notify_all();
        return res.set_content(value.dump(), "application/json");
    }
    if (req.method != "GET") return fail(405, "Method not allowed in this test peer");

    const json* found = Walk(root, segments, false);
    json node = found ? *found : json(nullptr);
    if (!req.has_param("orderBy")) {
        if (req.has_param("limitToLast") || req.has_param("equalTo"))
            return fail(400, "orderBy must be defined when other query parameters are defined");
        return res.set_content(node.dump(), "application/json");
    }
    // The parameter is JSON, so the quotes belong to it: "score" in quotes is accepted, while bare
    // score fails to parse and gets a 400.
    const json orderBy = json::parse(req.get_param_value("orderBy"), nullptr, false);
    if (!orderBy.is_string()) return fail(400, "orderBy must be a valid JSON encoded path");
    const std::string child = orderBy.get<std::string>();
    if (!node.is_object()) return res.set_content(node.dump(), "application/json");
    std::vector<std::pair<std::string, json>> rows;
    for (auto it = node.begin(); it != node.end(); ++it) {
        // A row without the child gets null as its sort value, which ranks lowest, so it comes
        // first and is the first to be cut by limitToLast.
        json key = child == "$key" ? json(it.key()) : (it->is_object() && it->contains(child) ? (*it)[child] : json());
        rows.emplace_back(it.key(), key);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (Less(a.second, b.second)) return true;
        if (Less(b.second, a.second)) return false;
        return a.first < b.first;
    });
    if (req.has_param("equalTo")) {
        const json want = json::parse(req.get_param_value("equalTo"), nullptr, false);
        if (want.is_discarded() || want.is_structured()) return fail(400, "Constraint index field must be a JSON primitive");
        // The comparison respects types: 5 doesn't match "5". An equalTo of null keeps the rows
        // that lack the child.
        std::erase_if(rows, [&](const auto& r) { return r.second != want; });
    }
    if (req.has_param("limitToLast")) {
        const std::string text = req.get_param_value("limitToLast");
        // atoi gives 0 for text that isn't a number, so that is refused too.
        const int n = std::atoi(text.c_str());
        if (n <= 0) return fail(400, "limitToLast must be positive");
        // Drops from the front: with five rows and n = 2, the first three go and the two highest
        // stay.
        if (rows.size() > static_cast<std::size_t>(n)) rows.erase(rows.begin(), rows.end() - n);
    }
    // A json object keeps its keys sorted, so the order found above decides which rows survive,
    // not how they are listed.
    json out = json::object();
    for (const auto& r : rows) out[r.first] = node[r.first];
    res.set_content(out.dump(), "application/json");
}

#include "platform/engine/Engine.h"

// The condition is tested before each frame and once more after the last, so success on the final
// frame counts and a `maxFrames` of 0 still tests once.
bool FramesUntil(engine::Engine& e, const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        e.Frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
