#include "DbTestSupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

DbProcess::DbProcess(std::vector<std::string> args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        std::vector<char*> argv{const_cast<char*>(GRAINFIT_DB_BINARY)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(GRAINFIT_DB_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    out_ = out[0], err_ = err[0];
}

DbProcess::~DbProcess() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    close(out_), close(err_);
}

std::string DbProcess::FirstLine() {
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 30000) > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

int DbProcess::Port() {
    std::string line = FirstLine();
    size_t colon = line.rfind(':');
    if (line.rfind("grainfit-db listening on http://", 0) != 0 || colon == std::string::npos)
        return 0;
    return std::atoi(line.c_str() + colon + 1);
}

void DbProcess::Signal(int sig) {
    kill(pid_, sig);
}

int DbProcess::Wait() {
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 3000 && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    exited_ = true;
    return status;
}

std::string DbProcess::Stderr() {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(err_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

}  // namespace dbtest
