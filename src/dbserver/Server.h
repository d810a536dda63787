// The database served over HTTP: what the game embeds and grainfit-db runs.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "dbserver/Graph.h"
#include "dbserver/Router.h"
#include "dbserver/Tokens.h"

namespace httplib {
class Server;
}

namespace dbserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                       // 0: any free port
    std::string dataDir;                // holds database.sqlite and signing.key; empty: memory
    std::string rulesFile;              // empty: the rules the owner put (dataDir/rules.json),
                                        // else the game's own
    size_t maxWriteBytes = 256u << 20;  // larger bodies get the hosted database's 400
    size_t threads = 64;                // connections served at once (an idle keep-alive holds one)
    std::string secret;                 // owner's secret: auth= it passes every rule; empty:
                                        // no owner
    RouterOptions router;               // its log also receives the server's own lines
};

class Server {
  public:
    // Opens the data, reads the rules, binds and starts serving; nullptr with error on failure.
    static std::unique_ptr<Server> Start(ServerOptions options, std::string& error);
    ~Server();

    // The bound port, useful after asking for port 0.
    int Port() const { return port_; }
    // "http://host:port", the address clients put before their paths.
    std::string Url() const;
    // A token for auth= and the sign-in's Bearer that signs uid in; empty for an invalid uid.
    std::string IssueToken(std::string_view uid) const;
    // The database, for seeding before clients arrive.
    Database& Data() { return *db_; }
    // Stops accepting, finishes the requests in progress and closes the data file.
    void Stop();

  private:
    Server() = default;

    std::string host_;
    int port_ = 0;
    std::unique_ptr<Tokens> tokens_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
};

}  // namespace dbserver
