// A small realtime-database look-alike on a loopback port, for client tests: it keeps a JSON tree
// answering GET and PUT (with orderBy, equalTo, limitToLast) the way the hosted database does, and
// lets a test replace the answer of any path with garbage, a stall, a huge body or an error. A
// path may also stream (text/event-stream): a first put of the node, then a put of every write
// under it, and whatever raw text a test sends.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class HttpTestPeer {
public:
    struct Seen {
        std::string method, path, target, body;
        std::map<std::string, std::string> params;  // decoded once, as the server sees them
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    HttpTestPeer();
    ~HttpTestPeer();

    std::string Url() const;  // "http://127.0.0.1:PORT"
    // The node at a slash-separated path ("" is the root).
    void Put(const std::string& path, nlohmann::json value);
    nlohmann::json Get(const std::string& path) const;
    // Answers requests whose path (without the query) is `path` with `handler` instead.
    void Override(const std::string& path, Handler handler);
    std::vector<Seen> Requests() const;

    // Streams GETs of `path` ("/Leaderboard.json") that ask for text/event-stream.
    void Stream(const std::string& path);
    // Sends `text` as it is to every open stream (and to those opened later).
    void StreamRaw(const std::string& text);
    // Ends every open stream, as a server does.
    void EndStreams();
    // Streams open now, and opened since the peer started.
    int OpenStreams() const;
    int StreamsStarted() const;

    // A stall a handler can wait in until the test opens it (or the peer stops).
    void Hold();
    void Release();
    bool Stalled() const;

private:
    void Serve(const httplib::Request& req, httplib::Response& res);
    void ServeStream(httplib::Response& res);
    void Wrote(const std::vector<std::string>& segments, const nlohmann::json& value);  // under the lock

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    nlohmann::json root;
    std::map<std::string, Handler> overrides;
    std::vector<Seen> seen;
    bool holding = false, inStall = false, stopping = false;
    std::string streamPath;
    std::vector<std::string> streamText;  // every event sent since streaming began
    int streamsEnded = 0, openStreams = 0, streamsStarted = 0;
};

// The hosted database's error body for a text.
std::string RtdbError(const std::string& text);

namespace engine {
class Engine;
}
// Runs frames, pausing a millisecond of real time between them so the peer's thread can answer,
// until `done` holds; false when it never did within `maxFrames`.
bool FramesUntil(engine::Engine& engine, const std::function<bool()>& done, int maxFrames = 20000);
