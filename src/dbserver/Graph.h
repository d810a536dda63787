// The social sign-in's server side, under /graph: new players, their profile and their picture,
// answered in the social network's JSON and error forms.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "dbserver/Database.h"
#include "dbserver/Query.h"
#include "dbserver/Tokens.h"

namespace dbserver {

inline constexpr std::string_view GRAPH_PREFIX = "/graph";
inline constexpr size_t MAX_LOGIN_BYTES = 4096;  // a login body; larger ones get 413

struct GraphRequest {
    std::string method;
    std::string path;           // percent-decoded, below the prefix: "/login", "/me", "/ID/picture"
    Params params;              // percent-decoded
    std::string authorization;  // the Authorization header, empty when absent
    std::string body;
};

struct GraphResponse {
    int status = 200;
    std::string contentType;
    std::string body;
};

// True for a request path the sign-in answers: the prefix and below, except REST paths (.json).
bool IsGraphPath(std::string_view path);

class Graph {
  public:
    Graph(Database& db, const Tokens& tokens, LogFn log);
    // Answers one request; never throws.
    GraphResponse Handle(const GraphRequest& request) const;
    // An error answer: {"error":{"message":...,"type":"OAuthException","code":code}}.
    static GraphResponse Error(int status, std::string_view message, int code);

  private:
    GraphResponse Dispatch(const GraphRequest& request) const;
    GraphResponse Login(const GraphRequest& request) const;
    GraphResponse Me(const GraphRequest& request) const;
    GraphResponse Picture(const GraphRequest& request, std::string_view id) const;
    // The profile the request's token signs in, or the error answer to give instead.
    std::optional<Profile> SignedIn(const GraphRequest& request, GraphResponse& refusal) const;

    // The PNG of id at width x height, drawn once and then kept (a leaderboard asks for 50 at
    // every opening); empty when it cannot be encoded.
    std::shared_ptr<const std::string> PictureOf(const std::string& id, int width,
                                                 int height) const;

    Database& db_;
    const Tokens& tokens_;
    LogFn log_;
    mutable std::mutex picturesMutex_;
    mutable std::map<std::tuple<std::string, int, int>, std::shared_ptr<const std::string>>
        pictures_;
};

}  // namespace dbserver
