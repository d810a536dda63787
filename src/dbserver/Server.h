// The database served over HTTP: what the game embeds and grainfit-db runs.
#pragma once

#include <memory>
#include <string>

#include "dbserver/EventStream.h"
#include "dbserver/Graph.h"
#include "dbserver/Router.h"
#include "dbserver/Tokens.h"

namespace dbserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                         // 0: any free port
    std::string dataDir;                  // holds database.sqlite and signing.key; empty: memory
    std::string rulesFile;                // empty: the rules the owner put (dataDir/rules.json),
                                          // else the game's own
    size_t maxWriteBytes = 1u << 20;      // a larger request body is answered 413 unread
    size_t threads = 8;                   // event loops; each serves many connections
    size_t workers = 64;                  // requests answered at once (writes wait on commits)
    unsigned maxConnections = 20000;      // open connections at once, streams included
    unsigned maxPerAddress = 64;          // open connections from one address; loopback exempt;
                                          // 0: no limit
    unsigned idleTimeoutSeconds = 30;     // a connection silent this long is closed
    unsigned bodyTimeoutSeconds = 60;     // a request body must arrive whole within this
    unsigned headTimeoutSeconds = 30;     // a request head must arrive whole within this
    size_t connectionMemory = 64u << 10;  // each connection's buffer for a request's head
    StreamOptions stream;
    std::string webDir;    // a folder whose files answer the paths that are neither REST
                           // (.json) nor sign-in (/graph); empty: none
    std::string secret;    // owner's secret: auth= it passes every rule; empty:
                           // no owner
    RouterOptions router;  // its log also receives the server's own lines
};

class HttpLayer;
class WebFolder;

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
    // Ends the streams, stops accepting, finishes the requests in progress and closes the data.
    void Stop();

  private:
    Server() = default;

    std::string host_;
    int port_ = 0;
    std::unique_ptr<Tokens> tokens_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<StreamHub> hub_;
    std::unique_ptr<WebFolder> web_;
    std::unique_ptr<HttpLayer> http_;
};

}  // namespace dbserver
