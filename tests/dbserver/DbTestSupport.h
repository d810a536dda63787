// Shared pieces of the database server tests: a temporary folder, a server, an HTTP caller.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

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

// Starts an in-process server on a free loopback port over the data folder dir/data, unless
// options name another, under the rules text given (empty: the server's own default, the rules
// kept in the folder or else the game's).
std::unique_ptr<dbserver::Server> StartServer(const TempDir& dir, const std::string& rules,
                                              dbserver::ServerOptions options = {});

}  // namespace dbtest
