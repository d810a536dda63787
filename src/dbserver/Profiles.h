// Players' profiles as the sign-in keeps them: a generated id, a display name, when it was made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbserver {

struct Profile {
    std::string id;         // PLAYER_ID_DIGITS decimal digits, never starting with 0
    std::string name;       // a cleaned display name
    int64_t createdMs = 0;  // milliseconds since 1970, UTC
};

inline constexpr size_t PLAYER_ID_DIGITS = 15;
// Counted as the rules count a string's length, in UTF-16 units, so every name the sign-in
// takes fits the leaderboard's UserName rule.
inline constexpr size_t MAX_NAME_UNITS = 32;

// A fresh random player id; empty when the system has no randomness to give.
std::string NewPlayerId();
// True for text of the form NewPlayerId makes.
bool IsPlayerId(std::string_view id);
// The display name raw stands for: valid UTF-8 trimmed of white space at both ends, 1 to
// MAX_NAME_UNITS UTF-16 units, no control or line-breaking characters; nullopt with why.
std::optional<std::string> CleanDisplayName(std::string_view raw, std::string& why);

}  // namespace dbserver
