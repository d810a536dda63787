/*
 * Splits slash-separated text into keys, checks single keys and joins them again. Splitting drops
 * empty pieces but checks nothing else, so its keys still have to pass a key check before use. The
 * two joined forms differ only for the root.
 */
#include "dbserver/Path.h"

#include "dbserver/Messages.h"
#include "platform/engine/Utf8.h"

#include <cstdint>

namespace dbserver {

namespace {
// Testing single bytes is enough, since each byte of a multi-byte UTF-8 character is 0x80 or
// above.
bool ForbiddenByte(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '.' || c == '$' || c == '#' || c == '[' || c == ']' ||
           c == '/';
}
}  // namespace

bool IsValidUtf8(std::string_view text) { return engine::Utf8::IsValid(text); }

bool IsValidKey(std::string_view key) {
    if (key.empty() || !IsValidUtf8(key)) return false;
    for (char c : key)
        if (ForbiddenByte(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string CheckUrlKey(std::string_view key) {
    if (key.size() > MAX_KEY_BYTES) return msg::KEY_TOO_LONG;
    if (!IsValidKey(key)) return msg::BAD_PATH_TOKEN;
    return {};
}

Path SplitPath(std::string_view text) {
    Path path;
    size_t start = 0;
    // For "a//b" the pieces are 0 to 1, the dropped 2 to 2, and 3 to 4; start then becomes 5, past
    // the size, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) path.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return path;
}

std::string PathText(const Path& path) {
    if (path.empty()) return "/";
    return StorageKey(path);
}

std::string StorageKey(const Path& path) {
    std::string out;
    for (const auto& key : path) out += '/' + key;
    return out;
}

bool IsPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (prefix[i] != path[i]) return false;
    return true;
}

}  // namespace dbserver
