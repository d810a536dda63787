// Shared pieces of the database server tests: a temporary folder, a server, an HTTP caller.
#pragma once

#include <httplib.h>

#include <sys/types.h>

#include <memory>
#include <string>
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

// Rules that let anyone read and write everything, for tests about the server, not the rules.
inline constexpr const char* OPEN_RULES = R"({"rules": {".read": true, ".write": true}})";

// Starts an in-process server on a free loopback port over the data folder dir/data, unless
// options name another, under the rules text given (empty: the server's own default, the rules
// kept in the folder or else the game's).
std::unique_ptr<dbserver::Server> StartServer(const TempDir& dir, const std::string& rules,
                                              dbserver::ServerOptions options = {});

// One grainfit-db run (GRAINFIT_DB_BINARY) with its stdout and stderr read back; killed when
// it goes out of scope still running.
class DbProcess {
  public:
    explicit DbProcess(std::vector<std::string> args);
    ~DbProcess();
    DbProcess(const DbProcess&) = delete;
    DbProcess& operator=(const DbProcess&) = delete;

    // The first stdout line, or "" when the process ends (or stays silent for 30 s) first.
    std::string FirstLine();
    // The port of "grainfit-db listening on http://127.0.0.1:PORT", 0 when absent.
    int Port();
    // Sends sig to the process.
    void Signal(int sig);
    // The raw wait status; a process still running after 30 s is killed, so a fault fails
    // the test instead of hanging it.
    int Wait();
    // Everything the process wrote to stderr (reads to its end: call after it stopped).
    std::string Stderr();

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool exited_ = false;
};

}  // namespace dbtest
