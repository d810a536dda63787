/*
 * Runs the database server for tests in two ways: inside the test process through StartServer and
 * ServerTest, or as a child process through DbProcess. Requests go in through Call, which uses the
 * HTTP client library, or through RawConnection, which sends bytes exactly as given and gathers
 * the reply for Status and Body to pick apart. A TempDir holds the rules, data and log files, so
 * it has to outlive the servers and processes using it. For a child, the port comes from its first
 * output line, and its exit status is kept once it has been reaped.
 */
#include "DbTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
    // mkdtemp writes the chosen name over the X's in pattern itself, so pattern has to be a
    // writable string, and made points into it.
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
    // The temporary stream closes at the end of this statement, so the text has left its buffer
    // before a server is told to read the file.
    std::ofstream(file, std::ios::binary) << text;
}

std::string ErrorText(const std::string& message) {
    // dump() adds the quotes and escapes, so a message holding a quote still gives valid JSON; the
    // spacing around it is fixed because tests may compare whole bodies.
    return "{\n  \"error\" : " + nlohmann::json(message).dump() + "\n}\n";
}

std::string OpenRulesFile(const TempDir& dir) {
    WriteFile(dir.File("open-rules.json"), OPEN_RULES);
    return dir.File("open-rules.json");
}

std::unique_ptr<dbserver::Server> StartServer(const TempDir& dir, const std::string& rules,
                                              dbserver::ServerOptions options) {
    options.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, which ServerTest::Start then asks the server for.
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

void ServerTest::Start(const std::string& rules, dbserver::ServerOptions options) {
    // The old server goes before the new one starts, since by default both would use the same data
    // folder under dir.
    client.reset();
    server.reset();
    server = StartServer(dir, rules, std::move(options));
    ASSERT_TRUE(server);
    client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
}

void ServerTest::TearDown() {
    client.reset();
    server.reset();  // before the members of the test its callbacks may use
}

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string GameRules() {
    return ReadFile(std::string(GRAINFIT_RESOURCES) + "/rules.json");
}

std::string RequestHead(const std::string& method, const std::string& target,
                        const std::string& extra) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

RawConnection::RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes; the loop goes on with the rest.
        ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Returns everything received since the connection opened, not just the new bytes. An empty until
// reads to the close or the timeout; from skips matches in earlier answers.
std::string RawConnection::Read(int timeoutMs, std::string_view until, size_t from) {
    auto start = std::chrono::steady_clock::now();
    while (!closed_ && (until.empty() || got_.find(until, from) == std::string::npos)) {
        // Counted from the start, so slow pieces share one limit: with timeoutMs 1000 and 300 ms
        // gone, poll gets 700.
        long long left = timeoutMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            break;
        }
        got_.append(buf, static_cast<size_t>(n));
    }
    return got_;
}

int RawConnection::Status() const {
    // In "HTTP/1.1 200" the code begins at index 9 and ends at length 12; anything shorter gives
    // 0.
    if (got_.rfind("HTTP/1.", 0) != 0 || got_.size() < 12) return 0;
    return std::atoi(got_.c_str() + 9);
}

std::string RawConnection::Body() const {
    size_t at = got_.find("\r\n\r\n");
    return at == std::string::npos ? "" : got_.substr(at + 4);
}

DbProcess::DbProcess(const TempDir& dir, std::vector<std::string> args) {
    static std::atomic<int> runs{0};  // several may share a folder, at once or one by one
    log_ = dir.File("db-" + std::to_string(++runs) + ".log");
    int out[2];
    // Both ends close on exec; the copies dup2 makes do not, so the program keeps just its stdout
    // and stderr.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0) throw std::runtime_error("cannot open " + log_);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(GRAINFIT_DB_BINARY)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(GRAINFIT_DB_BINARY, argv.data());
        _exit(127);
    }
    // With the parent's write end left open, FirstLine would see no end of file when the child
    // dies silently.
    close(out[1]), close(err);
    out_ = out[0];
    if (pid_ < 0) {
        close(out_);
        throw std::runtime_error("fork failed");
    }
}

DbProcess::~DbProcess() {
    Kill();
    close(out_);
}

const std::string& DbProcess::FirstLine() {
    if (lineRead_) return line_;
    lineRead_ = true;
    // Read byte by byte, so nothing after the newline is consumed; the 30 seconds apply to each
    // byte.
    char c;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 30000) > 0 && read(out_, &c, 1) == 1 && c != '\n') line_ += c;
    return line_;
}

int DbProcess::Port() {
    const std::string& line = FirstLine();
    size_t colon = line.rfind(':');
    if (line.rfind("grainfit-db listening on http://", 0) != 0 || colon == std::string::npos)
        return 0;
    return std::atoi(line.c_str() + colon + 1);
}

void DbProcess::Signal(int sig) {
    // Once reaped, the pid may belong to another process.
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

int DbProcess::Wait() {
    if (pid_ <= 0 || exited_) return status_;
    pid_t done = 0;
    // 3000 tries 10 ms apart give about 30 seconds before SIGKILL. The result is the raw wait
    // status, to be read with WIFEXITED and the like.
    for (int i = 0; i < 3000 && (done = waitpid(pid_, &status_, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    exited_ = true;
    return status_;
}

void DbProcess::Kill() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    exited_ = true;
}

std::string DbProcess::Stderr() const {
    return ReadFile(log_);
}

long DbProcess::PeakKb() const {
    // A reaped process has no /proc entry left, so ask while it runs.
    if (pid_ <= 0 || exited_) return 0;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace dbtest
