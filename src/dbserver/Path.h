// Database paths and keys: splitting request paths and checking every key a client sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbserver {

using Path = std::vector<std::string>;  // keys from the root down; empty is the root

inline constexpr size_t MAX_DEPTH = 32;       // keys below the root a write may reach
inline constexpr size_t MAX_KEY_BYTES = 768;  // bytes in one key

// A key a client may write: not empty, valid UTF-8, none of . $ # [ ] / or control characters.
bool IsValidKey(std::string_view key);
// Checks a path's keys for the URL form; the empty text when fine, else the 400 message.
std::string CheckUrlKey(std::string_view key);
// Splits "a/b//c/" into keys, dropping empty pieces.
Path SplitPath(std::string_view text);
// "/a/b" for a path, "/" for the root.
std::string PathText(const Path& path);
// The stored form: "" for the root, "/a/b" below it.
std::string StorageKey(const Path& path);
// True when prefix is path itself or one of its ancestors.
bool IsPrefix(const Path& prefix, const Path& path);
// Bytes of valid UTF-8 only.
bool IsValidUtf8(std::string_view text);

}  // namespace dbserver
