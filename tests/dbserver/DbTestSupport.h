// Shared pieces of the database server tests: a temporary folder, a server, an HTTP caller.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/Server.h"

namespace dbtest {

// A fresh folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct Answer {
    int status = 0;    // 0 when the request got no answer
    std::string body;  // without an answer: what went wrong
    std::string eTag;
};

// Sends one request as a client would; headers as "Name: value" lines.
Answer Call(httplib::Client& client, const std::string& method, const std::string& path,
            const std::string& body = "", const httplib::Headers& headers = {});

// Writes text to file.
void WriteFile(const std::string& file, const std::string& text);

// The error body the server answers with for message.
std::string ErrorText(const std::string& message);

// The whole of file, "" when it cannot be read.
std::string ReadFile(const std::string& file);

// The game's rules file as shipped.
std::string GameRules();

// A request head as it goes on the wire: the request line, Host, extra ("Name: value\r\n"
// lines) and the blank line.
std::string RequestHead(const std::string& method, const std::string& target,
                        const std::string& extra);

// One TCP connection to a loopback port, spoken to byte by byte.
class RawConnection {
  public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    // False once the server stopped taking bytes (closed or reset).
    bool Send(std::string_view bytes);
    // Reads until until appears (at from or later), the peer closes, or timeoutMs passes;
    // everything read so far.
    std::string Read(int timeoutMs, std::string_view until = {}, size_t from = 0);
    bool Closed() const { return closed_; }
    // The status of the first answer read, 0 when none.
    int Status() const;
    // The first answer's body (after its head), as far as it was read.
    std::string Body() const;

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string got_;
};

// Rules that let anyone read and write everything, for tests about the server, not the rules.
inline constexpr const char* OPEN_RULES = R"({"rules": {".read": true, ".write": true}})";

// Writes OPEN_RULES to a file in dir for a server run as a process; the file's path.
std::string OpenRulesFile(const TempDir& dir);

// Starts an in-process server on a free loopback port over the data folder dir/data, unless
// options name another, under the rules text given (empty: the server's own default, the rules
// kept in the folder or else the game's).
std::unique_ptr<dbserver::Server> StartServer(const TempDir& dir, const std::string& rules,
                                              dbserver::ServerOptions options = {});

// A test with an in-process server and a client to it, both stopped in TearDown, before the
// test's own members (which the server's callbacks may use) go.
class ServerTest : public ::testing::Test {
  protected:
    // (Re)starts the server under rules with options and connects the client; a fatal failure
    // when it does not start.
    void Start(const std::string& rules, dbserver::ServerOptions options = {});
    void TearDown() override;

    TempDir dir;
    std::unique_ptr<dbserver::Server> server;
    std::unique_ptr<httplib::Client> client;
};

// grainfit-db (GRAINFIT_DB_BINARY) run as a child process, its stderr logged to a file in the
// test's folder (a full pipe would stall the server); killed when it goes out of scope running.
class DbProcess {
  public:
    DbProcess(const TempDir& dir, std::vector<std::string> args);
    ~DbProcess();
    DbProcess(const DbProcess&) = delete;
    DbProcess& operator=(const DbProcess&) = delete;

    // The first stdout line, or "" when the process ends (or stays silent for 30 s) first.
    const std::string& FirstLine();
    // The port of "grainfit-db listening on http://127.0.0.1:PORT", 0 when absent.
    int Port();
    // Sends sig to the process while it runs.
    void Signal(int sig);
    // The raw wait status; a process still running after 30 s is killed, so a fault fails
    // the test instead of hanging it.
    int Wait();
    // Kills the process at once (SIGKILL) and reaps it.
    void Kill();
    // Everything the process wrote to stderr so far.
    std::string Stderr() const;
    // The peak resident memory so far, in kB (VmHWM), 0 when unknown or stopped.
    long PeakKb() const;

  private:
    std::string log_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int status_ = 0;
    bool lineRead_ = false;
    std::string line_;
};

}  // namespace dbtest
