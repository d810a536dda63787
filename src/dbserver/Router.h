// The REST interface without the HTTP plumbing: one request in, the database's answer out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "dbserver/Database.h"
#include "dbserver/Query.h"
#include "dbserver/Rules.h"

namespace dbserver {

struct Request {
    std::string method;  // GET, PUT, PATCH, POST or DELETE
    std::string path;    // percent-decoded, with its ".json"
    Params params;       // percent-decoded
    std::string body;
    std::optional<std::string> ifMatch;  // the if-match header
    bool wantETag = false;               // X-Firebase-ETag: true
    std::string authorization;           // the Authorization header, as sent
    std::string methodOverride;          // the X-HTTP-Method-Override header, as sent
    bool eventStream = false;            // Accept: text/event-stream
};

struct Response {
    int status = 200;
    std::string body;  // empty for 204
    std::string eTag;  // sent as ETag when not empty
};

// Turns a token (auth=, access_token= or a Bearer) into a user id; nullopt when it is not valid.
using TokenVerifier = std::function<std::optional<std::string>(std::string_view token)>;

struct RouterOptions {
    bool denseArrays = true;    // plain reads show mostly dense integer keys as arrays
    std::string adminSecret;    // a credential equal to it passes every rule; empty: none
    TokenVerifier verifyToken;  // empty: any other credential is refused
    LogFn log;
    // The most values (leaves and nodes) one write's body may hold: what a body costs the
    // server grows with its values far more than with its bytes. Larger: 413.
    size_t maxBodyValues = 10000;
    // Keeps the text of rules the owner put, so they outlive a restart; false with why when
    // it could not. Empty: new rules last as long as the run.
    std::function<bool(const std::string& text, std::string& why)> keepRules;
};

// A stream's standing: what it watches and who asked, checked again at every change.
struct StreamSpec {
    Path path;
    Auth auth;
    std::optional<Query> query;  // a query stream sends its whole window on each change
    Request head;                // the request that opened it, body-less, for its credential
};

// Where a stream stands after its reader's rights are checked again.
enum class StreamStanding { Open, Cancelled, Revoked };

class Router {
  public:
    Router(Database& db, Rules rules, RouterOptions options);
    // Answers one request; never throws.
    Response Handle(const Request& request) const;
    // The answer to a request that must be refused from its head alone (method, path, query,
    // headers), before its body is read; nullopt when the body is worth reading.
    std::optional<Response> Admit(const Request& head) const;

    // Counts the rules put by the owner; a read's answer may differ once it moves.
    uint64_t RulesVersion() const { return rulesVersion_.load(); }
    // Whether the answer to a plain read stays the same while the data and the rules do.
    bool ReadsRepeatable() const { return !CurrentRules()->ReadsChangeWithTime(); }

    // Opens a stream for a GET asking for text/event-stream: the refusal to answer instead
    // (400, 401), or nullopt with spec filled.
    std::optional<Response> OpenStream(const Request& request, StreamSpec& spec) const;
    // What the stream shows now: the node, or the query's window; null when absent.
    Json StreamValue(const StreamSpec& spec) const;
    // Whether the stream's credential still verifies and its reader may still read.
    StreamStanding CheckStream(const StreamSpec& spec) const;

  private:
    Response Dispatch(const Request& request) const;
    // Whether auth may read what the stream watches, by the rules in force and the data now.
    bool Readable(const StreamSpec& spec, const Auth& auth) const;
    Response Read(const Path& path, const Request& request, const Auth& auth) const;
    // The writes take nowMs, the request's one reading of the clock: server timestamps and
    // the rules' now.
    Response Put(const Path& path, const Request& request, const Auth& auth, int64_t nowMs) const;
    Response Post(const Path& path, const Request& request, const Auth& auth, int64_t nowMs) const;
    Response Patch(const Path& path, const Request& request, const Auth& auth, int64_t nowMs) const;
    Response Remove(const Path& path, const Request& request, const Auth& auth,
                    int64_t nowMs) const;
    // Who sent the request (auth= or access_token=, and an Authorization: Bearer), or the 401
    // that refuses its credentials.
    std::optional<Response> Authenticate(const Request& request, Auth& auth) const;
    // Who one credential names; false when it names nobody.
    bool Identify(std::string_view token, Auth& auth) const;
    // The answer's body for the writes as stored.
    using Echo = std::function<Json(const std::vector<Write>& stored)>;
    // Stores writes, guarded by the request's if-match on path and the write rules, with their
    // server values resolved at nowMs, and answers with echo.
    Response Commit(std::vector<Write> writes, const Path& path, const Request& request,
                    const Auth& auth, const Echo& echo, int64_t nowMs, bool merge = false) const;
    std::string Render(const Json& value, const Request& request, bool plainRead) const;
    // GET and PUT of the rules themselves, for the owner alone.
    Response RulesFile(const Request& request, const Auth& auth) const;
    // The rules in force; a PUT of the rules swaps them for every later request.
    std::shared_ptr<const Rules> CurrentRules() const;

    Database& db_;
    mutable std::shared_mutex rulesMutex_;
    mutable std::shared_ptr<const Rules> rules_;
    mutable std::atomic<uint64_t> rulesVersion_{0};
    RouterOptions options_;
};

}  // namespace dbserver
