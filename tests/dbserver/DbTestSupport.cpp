#include "DbTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dbtest {

namespace {
// The server may answer a request and close before reading its body; the client's write into
// the closed socket must fail with an error, not end the test run.
const bool ignoredSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "grainfit-db-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Answer Call(httplib::Client& client, const std::string& method, const std::string& path,
            const std::string& body, const httplib::Headers& headers) {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = headers;
    if (method != "GET") {
        req.body = body;
        if (!req.has_header("Content-Type")) req.set_header("Content-Type", "application/json");
    }
    auto res = client.send(req);
    if (!res) return {0, httplib::to_string(res.error()), {}};  // why, for the failure message
    return {res->status, res->body, res->get_header_value("ETag")};
}

void WriteFile(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string ErrorText(const std::string& message) {
    return "{\n  \"error\" : " + nlohmann::json(message).dump() + "\n}\n";
}

std::unique_ptr<dbserver::Server> StartServer(const TempDir& dir, const std::string& rules,
                                              dbserver::ServerOptions options) {
    options.host = "127.0.0.1";
    options.port = 0;
    if (options.dataDir.empty()) options.dataDir = dir.File("data");
    if (!rules.empty()) {
        options.rulesFile = dir.File("rules.json");
        WriteFile(options.rulesFile, rules);
    }
    std::string error;
    auto server = dbserver::Server::Start(options, error);
    EXPECT_TRUE(server) << error;
    return server;
}

}  // namespace dbtest
