// The signed-in player: their id, which keys their leaderboard record, and the token that lets
// them write it. The store keeps the two side by side, and they are only ever written together.
#pragma once

#include <string>

#include "platform/services/SocialSdk.h"

class PlayerAccount {
public:
    // The stored keys, as every earlier game kept them; the token's is the sign-in session's own.
    static constexpr const char* ID_KEY = "FbId";
    static constexpr const char* TOKEN_KEY = engine::SocialSdk::TOKEN_KEY;

    // The account in the store. None, a damaged one or a half-written one (an id without its token,
    // a token without its id) reads as signed out; the last two with a log line, left as they are.
    static PlayerAccount Stored();
    // Keeps `id` and `token` as the player's account, in one commit; a pair that could not be
    // used is refused with a log line, and the store keeps what it had.
    static bool SignIn(const std::string& id, const std::string& token);
    // Forgets the id and the token together.
    static void SignOut();

    bool SignedIn() const { return !id.empty(); }
    // Empty while signed out.
    const std::string& Id() const { return id; }
    // Empty while signed out; a credential, never logged or shown.
    const std::string& Token() const { return token; }

private:
    std::string id;
    std::string token;
};
