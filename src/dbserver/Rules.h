// The security rules: who may read and write where, and which children are indexed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/Path.h"

namespace dbserver {

// Who is asking: nobody, a signed-in user, or the owner (rules do not apply).
struct Auth {
    bool admin = false;
    std::optional<std::string> uid;
};

class Rules {
  public:
    // Parses a rules file ({"rules": {...}}, comments allowed); nullopt with error when unusable.
    // Understands .read/.write as true, false or expressions over auth and $variables joined by
    // && and ||, $variable levels and .indexOn; .validate is accepted and not enforced.
    static std::optional<Rules> Parse(std::string_view text, std::string& error);
    // Everything readable and writable, nothing indexed: a database without a rules file.
    static Rules Open();

    // True when a .read rule on path or above it grants auth.
    bool CanRead(const Path& path, const Auth& auth) const;
    // True when a .write rule on path or above it grants auth.
    bool CanWrite(const Path& path, const Auth& auth) const;
    // False only when no write at path or below it can be granted to auth, whatever its
    // body: the check made before a body is read.
    bool MayWrite(const Path& path, const Auth& auth) const;
    // True when the rules at location list name (a child path or ".value") in .indexOn.
    bool HasIndex(const Path& location, std::string_view name) const;

    struct Node;
    Rules();
    ~Rules();
    Rules(Rules&&) noexcept;
    Rules& operator=(Rules&&) noexcept;

  private:
    bool Grants(const Path& path, const Auth& auth, bool write) const;
    std::unique_ptr<Node> root_;
};

}  // namespace dbserver
