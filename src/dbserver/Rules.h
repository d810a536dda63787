// The security rules: who may read and write where, what a write must look like, and which
// children are indexed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/JsonText.h"
#include "dbserver/Path.h"
#include "dbserver/Query.h"
#include "dbserver/Storage.h"

namespace dbserver {

// Who is asking: nobody, a signed-in user, or the owner (rules do not apply).
struct Auth {
    bool admin = false;
    std::optional<std::string> uid;   // set when signed in
    std::string provider = "custom";  // auth.provider
    Json token = Json::object();      // auth.token: the credential's claims
};

inline constexpr size_t MAX_RULES_BYTES = 256 * 1024;

class Rules {
  public:
    // Parses a rules file ({"rules": {...}}, comments allowed); nullopt with error
    // "LINE:COLUMN: problem" when any of it cannot be enforced.
    static std::optional<Rules> Parse(std::string_view text, std::string& error);
    // Everything readable and writable, nothing indexed.
    static Rules Open();
    // The game's own rules, built into the server.
    static Rules Game();
    // The game's rules file as built in.
    static std::string_view GameText();

    // True when a .read on path or above it grants auth, with root the tree as it stands and
    // query the read's query (nullptr for a plain read).
    bool CanRead(const Path& path, const Auth& auth, const Json& root, const Query* query,
                 int64_t nowMs) const;
    // True when every write is granted by a .write at or above its path and every .validate
    // the new data reaches holds; root is the tree before, writes must not nest.
    bool CanWrite(const Json& root, const std::vector<Write>& writes, const Auth& auth,
                  int64_t nowMs) const;
    // False only when no write at path or below it can be granted to auth, whatever its
    // body and the data: the check made before a body is read.
    bool MayWrite(const Path& path, const Auth& auth) const;
    // True when the rules at location list name (a child path or ".value") in .indexOn.
    bool HasIndex(const Path& location, std::string_view name) const;
    // True when a read's answer may change with the clock alone (a .read names now), so a
    // read cannot be answered again from what it answered before.
    bool ReadsChangeWithTime() const { return readsChangeWithTime_; }
    // The text the rules were read from, comments and all.
    const std::string& Source() const { return source_; }

    struct Node;
    Rules();
    ~Rules();
    Rules(Rules&&) noexcept;
    Rules& operator=(Rules&&) noexcept;

  private:
    std::unique_ptr<Node> root_;
    std::string source_;
    bool readsChangeWithTime_ = false;
};

}  // namespace dbserver
