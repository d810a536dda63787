#include "dbserver/Server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

}  // namespace

std::unique_ptr<Server> Server::Start(ServerOptions options, std::string& error) {
    std::unique_ptr<Server> s(new Server());
    const LogFn& log = options.router.log;
    if (options.port < 0 || options.port > 65535) {
        error = "port " + std::to_string(options.port) + " is out of range";
        return nullptr;
    }
    Rules rules = Rules::Open();
    if (!options.rulesFile.empty()) {
        std::string text;
        if (!ReadFile(options.rulesFile, text)) {
            error = "cannot read the rules file " + options.rulesFile;
            return nullptr;
        }
        auto parsed = Rules::Parse(text, error);
        if (!parsed) {
            error = options.rulesFile + ": " + error;
            return nullptr;
        }
        rules = std::move(*parsed);
    }
    s->db_ = Database::Open(options.dataFile, log, error);
    if (!s->db_) return nullptr;
    s->tokens_ = std::make_unique<Tokens>(options.secret.empty() ? "" : "user:" + options.secret);
    if (!options.secret.empty()) {
        options.router.adminSecret = options.secret;
        if (!options.router.verifyToken)
            options.router.verifyToken = [t = s->tokens_.get()](std::string_view token) {
                return t->Verify(token);
            };
    }
    s->router_ = std::make_unique<Router>(*s->db_, std::move(rules), options.router);

    s->http_ = std::make_unique<httplib::Server>();
    auto& http = *s->http_;
    Router* router = s->router_.get();
    auto read = [router](const httplib::Request& in, httplib::Response& out) {
        Answer(router->Handle(ToRequest(in, {})), out);
    };
    // Writes read their bodies themselves: httplib's own reading would take a form-encoded
    // body (curl -d) apart into query parameters and refuse one over 8 KiB.
    size_t cap = options.maxWriteBytes;
    auto write = [router, cap](const httplib::Request& in, httplib::Response& out,
                               const httplib::ContentReader& reader) {
        std::string body;
        bool tooBig = false;
        if (in.is_multipart_form_data()) {  // not JSON; drained so the connection stays usable
            reader([](const httplib::MultipartFormData&) { return true; },
                   [](const char*, size_t) { return true; });
            return Answer({400, ErrorBody(msg::BAD_JSON), {}}, out);
        }
        bool complete = reader([&](const char* data, size_t length) {
            tooBig = tooBig || body.size() + length > cap;
            if (tooBig) body.clear();  // the rest is read and dropped, so the client hears why
            else body.append(data, length);
            return true;
        });
        // httplib stops at once when the declared length is over the cap
        tooBig = tooBig || std::strtoull(in.get_header_value("Content-Length").c_str(), nullptr,
                                         10) > cap;
        if (tooBig) return Answer({400, ErrorBody(msg::WRITE_TOO_BIG), {}}, out);
        if (!complete) return Answer({400, ErrorBody(msg::BAD_JSON), {}}, out);
        Answer(router->Handle(ToRequest(in, std::move(body))), out);
    };
    http.Get(".*", read).Put(".*", write).Post(".*", write);
    http.Patch(".*", write).Delete(".*", write);
    http.set_payload_max_length(options.maxWriteBytes);
    size_t threads = std::max<size_t>(1, options.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_keep_alive_timeout(2);
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                    httplib::Response& res) {
        if (res.status == 413) {  // httplib refuses big bodies with 413; the hosted answer is a 400
            res.status = 400;
            res.set_content(ErrorBody(msg::WRITE_TOO_BIG), JSON_TYPE);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));
    http.set_exception_handler([log](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr) {
        if (log) log("dbserver: a request failed inside the HTTP layer");
        res.status = 500;
        res.set_content(ErrorBody("Internal server error."), JSON_TYPE);
    });

    s->host_ = options.host;
    if (options.port == 0) {
        s->port_ = http.bind_to_any_port(options.host);
        if (s->port_ <= 0) {
            error = "cannot listen on " + options.host;
            return nullptr;
        }
    } else if (!http.bind_to_port(options.host, options.port)) {
        error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return nullptr;
    } else {
        s->port_ = options.port;
    }
    s->thread_ = std::thread([&http] { http.listen_after_bind(); });
    // Stop() before the loop runs would be lost and leave the thread listening forever.
    for (int i = 0; i < 5000 && !http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s;
}

std::string Server::IssueToken(std::string_view uid) const { return tokens_->Issue(uid); }

std::string Server::Url() const {
    bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void Server::Stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
    router_.reset();
    db_.reset();
}

Server::~Server() { Stop(); }

}  // namespace dbserver
