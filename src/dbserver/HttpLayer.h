// The HTTP side of the server over libmicrohttpd: event loops, limits, bodies and streams.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "dbserver/EventStream.h"
#include "dbserver/Graph.h"
#include "dbserver/Router.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace dbserver {

struct ServerOptions;

class HttpLayer {
  public:
    HttpLayer(const Router& router, const Graph& graph, StreamHub& hub,
              const ServerOptions& options);
    ~HttpLayer();
    // Binds host:port (0: any free port) and starts the event loops; the bound port, or 0
    // with error.
    int Start(const std::string& host, int port, std::string& error);
    // Ends streams, then stops the loops once the requests in progress are answered.
    void Stop();

    struct Call;  // one request as it arrives

  private:
    friend struct HttpCallbacks;
    int Serve(MHD_Connection* connection, const char* url, const char* method,
              const char* upload, size_t* uploadSize, void** state);
    int Finish(MHD_Connection* connection, Call& call);
    int OpenStream(MHD_Connection* connection, Call& call);
    bool AdmitAddress(const void* address, unsigned length);
    void Count(MHD_Connection* connection, int delta);

    const Router& router_;
    const Graph& graph_;
    StreamHub& hub_;
    const size_t maxBody_;
    const size_t threads_;
    const unsigned maxConnections_, maxPerAddress_, idleTimeout_, bodyTimeout_;
    const size_t connectionMemory_;
    const unsigned streamTimeout_;
    LogFn log_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<int> liveStreams_{0};
    std::mutex addressMutex_;
    std::map<std::string, unsigned> perAddress_;  // open connections by address bytes
};

}  // namespace dbserver
