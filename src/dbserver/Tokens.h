// Sign-in tokens the server can check without keeping sessions: "uid.signature".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbserver {

class Tokens {
  public:
    // key signs and checks every token; anyone holding it can mint tokens.
    explicit Tokens(std::string key) : key_(std::move(key)) {}
    // A token naming uid, for the sign-in that vouched for it; empty when uid is not a valid key.
    std::string Issue(std::string_view uid) const;
    // The uid a token names when its signature is this key's; nullopt otherwise.
    std::optional<std::string> Verify(std::string_view token) const;

  private:
    std::string Sign(std::string_view uid) const;
    std::string key_;
};

}  // namespace dbserver
