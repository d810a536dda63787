#include "dbserver/Server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "dbserver/DataFolder.h"
#include "dbserver/Messages.h"

namespace dbserver {

namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";

Request ToRequest(const httplib::Request& in, std::string body) {
    Request r;
    r.method = in.method;
    r.path = in.path;
    r.params = Params(in.params.begin(), in.params.end());
    r.body = std::move(body);
    if (in.has_header("if-match")) r.ifMatch = in.get_header_value("if-match");
    r.wantETag = in.get_header_value("X-Firebase-ETag") == "true";
    r.authorization = in.get_header_value("Authorization");
    r.methodOverride = in.get_header_value("X-HTTP-Method-Override");
    r.eventStream = in.get_header_value("Accept").find("text/event-stream") != std::string::npos;
    return r;
}

void Answer(const Response& in, httplib::Response& out) {
    out.status = in.status;
    if (!in.eTag.empty()) out.set_header("ETag", in.eTag);
    if (in.status == 204) return;
    out.set_content(in.body, JSON_TYPE);
}

bool ReadFile(const std::string& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// The rules in force at start: --rules FILE, else those the owner put before, else the game's.
std::optional<Rules> LoadRules(const ServerOptions& options, std::string& error) {
    const LogFn& log = options.router.log;
    std::string stored;
    std::optional<std::string> kept;
    if (!options.dataDir.empty()) {
        kept = ReadRulesFile(options.dataDir, stored);
        if (!kept && !stored.empty()) {
            error = stored;
            return std::nullopt;
        }
    }
    const std::string keptName = options.dataDir + "/" + RULES_FILE;
    std::string file = options.rulesFile, text;
    if (!file.empty()) {
        if (!ReadFile(file, text)) {
            error = "cannot read the rules file " + file;
            return std::nullopt;
        }
        if (kept && log) log("dbserver: --rules " + file + " is enforced, not " + keptName);
    } else if (kept) {
        file = keptName;
        text = std::move(*kept);
    } else {
        if (log) log("dbserver: no --rules: enforcing the game's built-in rules");
        return Rules::Game();
    }
    auto rules = Rules::Parse(text, error);
    if (!rules) {
        error = file + ":" + error;
        return std::nullopt;
    }
    if (log) log("dbserver: enforcing the rules in " + file);
    return rules;
}

enum class Body { Read, TooBig, Unreadable };

// Reads a write's body whatever its content type says (httplib's own reading would take a
// form-encoded body, as curl -d sends, apart into query parameters and refuse one over 8 KiB).
Body ReadBody(const httplib::Request& in, const httplib::ContentReader& reader, size_t cap,
              std::string& body) {
    if (in.is_multipart_form_data()) {  // not JSON; drained so the connection stays usable
        reader([](const httplib::MultipartFormData&) { return true; },
               [](const char*, size_t) { return true; });
        return Body::Unreadable;
    }
    bool tooBig = false;
    bool complete = reader([&](const char* data, size_t length) {
        tooBig = tooBig || body.size() + length > cap;
        if (tooBig)
            body.clear();  // the rest is read and dropped, so the client hears why
        else
            body.append(data, length);
        return true;
    });
    // httplib stops at once when the declared length is over the cap
    const std::string declared = in.get_header_value("Content-Length");
    if (tooBig || std::strtoull(declared.c_str(), nullptr, 10) > cap) return Body::TooBig;
    return complete ? Body::Read : Body::Unreadable;
}

void Answer(const GraphResponse& in, httplib::Response& out) {
    out.status = in.status;
    out.set_content(in.body, in.contentType.c_str());
}

void Sign(const Graph& graph, const httplib::Request& in, httplib::Response& out,
          std::string body) {
    GraphRequest r;
    r.method = in.method;
    r.path = in.path.substr(GRAPH_PREFIX.size());
    r.params = Params(in.params.begin(), in.params.end());
    r.authorization = in.get_header_value("Authorization");
    r.body = std::move(body);
    Answer(graph.Handle(r), out);
}

void Route(httplib::Server& http, const Router& router, const Graph& graph,
           const ServerOptions& options) {
    auto read = [&router, &graph](const httplib::Request& in, httplib::Response& out) {
        if (IsGraphPath(in.path)) return Sign(graph, in, out, {});
        Answer(router.Handle(ToRequest(in, {})), out);
    };
    auto write = [&router, &graph, cap = options.maxWriteBytes](
                     const httplib::Request& in, httplib::Response& out,
                     const httplib::ContentReader& reader) {
        const bool signIn = IsGraphPath(in.path);
        std::string body;
        switch (ReadBody(in, reader, signIn ? MAX_LOGIN_BYTES : cap, body)) {
            case Body::Read:
                break;
            case Body::TooBig:
                if (signIn) return Answer(Graph::Error(413, "The body is too large.", 100), out);
                return Answer(Response{400, ErrorBody(msg::WRITE_TOO_BIG), {}}, out);
            case Body::Unreadable:
                if (signIn) return Answer(Graph::Error(400, "The body cannot be read.", 100), out);
                return Answer(Response{400, ErrorBody(msg::BAD_JSON), {}}, out);
        }
        if (signIn) return Sign(graph, in, out, std::move(body));
        Answer(router.Handle(ToRequest(in, std::move(body))), out);
    };
    http.Get(".*", read).Put(".*", write).Post(".*", write);
    http.Patch(".*", write).Delete(".*", write);
    http.set_payload_max_length(options.maxWriteBytes);
    // httplib writes an answer's head and body apart: with Nagle's wait the body would sit
    // until the client's delayed acknowledgement, some 40 ms, on every keep-alive request.
    http.set_tcp_nodelay(true);
    size_t threads = std::max<size_t>(1, options.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
            if (IsGraphPath(req.path)) {  // the sign-in answers its own errors
                if (res.status != 413 || !res.body.empty())
                    return httplib::Server::HandlerResponse::Unhandled;
                Answer(Graph::Error(413, "The body is too large.", 100), res);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (res.status != 413) return httplib::Server::HandlerResponse::Unhandled;
            res.status = 400;  // httplib's 413 for a big body; the hosted answer is a 400
            res.set_content(ErrorBody(msg::WRITE_TOO_BIG), JSON_TYPE);
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([log = options.router.log](const httplib::Request&,
                                                          httplib::Response& res,
                                                          std::exception_ptr) {
        if (log) log("dbserver: a request failed inside the HTTP layer");
        res.status = 500;
        res.set_content(ErrorBody("Internal server error."), JSON_TYPE);
    });
}

// Binds host:port (port 0: any free one); the bound port, or 0.
int Bind(httplib::Server& http, const std::string& host, int port) {
    int listening = -1;
    // httplib's default would add SO_REUSEPORT, letting a second server share the port
    http.set_socket_options([&listening](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    int bound = port == 0 ? std::max(0, http.bind_to_any_port(host))
                          : (http.bind_to_port(host, port) ? port : 0);
    // The packaged httplib listens with a backlog of 5: a burst of clients would overflow it
    // and have their first request lost. Listening again only lengthens the queue.
    if (bound > 0 && listening >= 0) ::listen(listening, SOMAXCONN);
    http.set_socket_options([](int) {});  // the lambda above points into this frame
    return bound;
}

}  // namespace

std::unique_ptr<Server> Server::Start(ServerOptions options, std::string& error) {
    if (options.port < 0 || options.port > 65535) {
        error = "port " + std::to_string(options.port) + " is out of range";
        return nullptr;
    }
    const bool inMemory = options.dataDir.empty();
    if (!inMemory && !MakeDataFolder(options.dataDir, error)) return nullptr;
    auto rules = LoadRules(options, error);
    if (!rules) return nullptr;
    std::unique_ptr<Server> s(new Server());
    // The database first: its lock keeps a second server off the folder, key included.
    s->db_ = Database::Open(inMemory ? ":memory:" : options.dataDir + "/" + DATABASE_FILE,
                            options.router.log, error);
    if (!s->db_) return nullptr;
    // Players' tokens are signed with a key of their own, never the owner's secret, and one
    // kept with the data, so a sign-in lasts as long as the player's record does.
    auto key = inMemory ? RandomSigningKey(error)
                        : LoadOrCreateSigningKey(options.dataDir, options.router.log, error);
    if (!key) return nullptr;
    s->tokens_ = std::make_unique<Tokens>(std::move(*key));
    options.router.adminSecret = options.secret;
    if (!inMemory)
        options.router.keepRules = [dir = options.dataDir](const std::string& text,
                                                           std::string& why) {
            return KeepRulesFile(dir, text, why);
        };
    if (!options.router.verifyToken)
        options.router.verifyToken = [t = s->tokens_.get()](std::string_view token) {
            return t->Verify(token);
        };
    s->router_ = std::make_unique<Router>(*s->db_, std::move(*rules), options.router);
    s->graph_ = std::make_unique<Graph>(*s->db_, *s->tokens_, options.router.log);
    s->http_ = std::make_unique<httplib::Server>();
    Route(*s->http_, *s->router_, *s->graph_, options);

    s->host_ = options.host;
    s->port_ = Bind(*s->http_, options.host, options.port);
    if (s->port_ == 0) {
        error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return nullptr;
    }
    auto& http = *s->http_;
    s->thread_ = std::thread([&http] { http.listen_after_bind(); });
    // Stop() before the loop runs would be lost and leave the thread listening forever.
    for (int i = 0; i < 5000 && !http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s;
}

std::string Server::IssueToken(std::string_view uid) const {
    return tokens_->Issue(uid);
}

std::string Server::Url() const {
    bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void Server::Stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
    router_.reset();
    graph_.reset();
    db_.reset();
}

Server::~Server() {
    Stop();
}

}  // namespace dbserver
