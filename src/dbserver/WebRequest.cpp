/*
 * Reads the parts of a web request that decide which file is sent and how: the path, the accepted
 * codings and the tags the client already has. The functions keep no state, and WebFolder::Find
 * calls them one after another. They differ on malformed input: a bad path yields an error status,
 * a bad coding element is skipped by itself, and a bad tag list counts as no match from that point
 * on.
 */
#include "dbserver/WebRequest.h"

#include <array>
#include <optional>
#include <utility>

#include "dbserver/Utf8.h"

namespace dbserver {

namespace {

// ASCII letters only, whatever the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A qvalue: "0", "0.5", "1", "1.000" (at most three decimals, never above 1).
std::optional<int> ParseQ(std::string_view text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
    const bool one = text[0] == '1';
    int thousandths = one ? 1000 : 0;
    if (text.size() == 1) return thousandths;
    // Five characters are a digit, the point and three decimals. "1." and "0." pass as well, with
    // no decimals to add.
    if (text[1] != '.' || text.size() > 5) return std::nullopt;
    // The result is in thousandths: "0.25" adds 2 * 100 and 5 * 10, giving 250.
    int scale = 100;
    for (char c : text.substr(2)) {
        if (c < '0' || c > '9' || (one && c != '0')) return std::nullopt;
        thousandths += (c - '0') * scale;
        scale /= 10;
    }
    return thousandths;
}

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

WebPath ParseWebPath(std::string_view path) {
    // Status 0 marks a usable path; anything else is the HTTP status to answer with.
    if (path.size() > MAX_WEB_PATH_BYTES) return {414, {}};
    if (path.empty() || path.front() != '/') return {400, {}};
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || c == '\\') return {400, {}};
    if (!engine::Utf8::IsValid(path)) return {400, {}};
    // Only the bare root maps to a page. "/docs/" ends in an empty segment and gets 404 below.
    if (path == "/") return {0, "index.html"};
    std::string_view rest = path.substr(1);
    for (;;) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // Tested before the dot-file rule, which would otherwise answer these with 404.
        if (segment == "." || segment == "..") return {400, {}};
        // Empty segments are folders ("a//b", "a/"), which are never listed; dot-files are
        // the folder's own business.
        if (segment.empty() || segment.front() == '.') return {404, {}};
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // The leading slash is dropped because OpenBeneath refuses a name that starts with one.
    return {0, std::string(path.substr(1))};
}

AcceptedCodings ParseAcceptEncoding(std::string_view header) {
    // Empty means not mentioned, which differs from a stated q of 0.
    std::optional<int> identity, gzip, br, any;
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view element = header.substr(0, comma);
        // The element is taken off the header first, so each continue below still moves the loop
        // on.
        header.remove_prefix(comma == std::string_view::npos ? header.size() : comma + 1);
        const size_t semi = element.find(';');
        const std::string_view name = Trim(element.substr(0, semi));
        if (name.empty()) continue;
        bool readable = true;
        for (char c : name) readable = readable && IsTokenChar(c);
        int q = 1000;
        std::string_view params =
            semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1);
        // A parameter without "=" or with a bad q spoils the whole element, as in "gzip;;q=1",
        // where the first parameter is empty. Parameters with other names are ignored.
        while (readable && !params.empty()) {
            const size_t next = params.find(';');
            const std::string_view param = Trim(params.substr(0, next));
            params.remove_prefix(next == std::string_view::npos ? params.size() : next + 1);
            const size_t eq = param.find('=');
            if (eq == std::string_view::npos) {
                readable = false;
            } else if (SameNoCase(Trim(param.substr(0, eq)), "q")) {
                auto value = ParseQ(Trim(param.substr(eq + 1)));
                if (value)
                    q = *value;
                else
                    readable = false;
            }
        }
        if (!readable) continue;
        // The first mention of a coding is the one that counts.
        std::optional<int>* slot = nullptr;
        if (SameNoCase(name, "identity"))
            slot = &identity;
        else if (SameNoCase(name, "gzip") || SameNoCase(name, "x-gzip"))
            slot = &gzip;
        else if (SameNoCase(name, "br"))
            slot = &br;
        else if (name == "*")
            slot = &any;
        if (slot && !*slot) *slot = q;
    }
    AcceptedCodings out;
    // "gzip;q=0.5, *;q=0" gives gzip 500, while br and identity take 0 from the star. With an
    // empty header just identity is accepted, at 1000.
    out.gzip = gzip.value_or(any.value_or(0));
    out.br = br.value_or(any.value_or(0));
    // The star lowers identity only when it is 0; "*;q=0.5" leaves it at 1000.
    out.identity = identity.value_or(any && *any == 0 ? 0 : 1000);
    return out;
}

bool IfNoneMatch(std::string_view header, std::string_view eTag) {
    header = Trim(header);
    if (header == "*") return true;
    // Weak comparison: the W/ mark is dropped on both sides. Four characters is the shortest weak
    // tag, W/"".
    const std::string_view mine =
        eTag.size() >= 4 && eTag.substr(0, 2) == "W/" ? eTag.substr(2) : eTag;
    while (!header.empty()) {
        // Skips empty list elements too, such as the gap in "a",,"b".
        while (!header.empty() && (IsSpace(header.front()) || header.front() == ','))
            header.remove_prefix(1);
        if (header.empty()) break;
        if (header.substr(0, 2) == "W/") header.remove_prefix(2);
        // A malformed entry ends the search without a match, so the file is sent in full; a
        // matching tag earlier in the list has already returned true.
        if (header.empty() || header.front() != '"') return false;
        // Searching for the closing quote, not for a comma, lets a tag contain commas.
        const size_t close = header.find('"', 1);
        if (close == std::string_view::npos) return false;
        const std::string_view tag = header.substr(0, close + 1);
        for (unsigned char c : tag.substr(1, tag.size() - 2))
            if (c < 0x21 || c == 0x7f) return false;  // etagc: visible characters, no quote
        if (tag == mine) return true;
        header.remove_prefix(close + 1);
        while (!header.empty() && IsSpace(header.front())) header.remove_prefix(1);
        // Two tags need a comma between them.
        if (!header.empty() && header.front() != ',') return false;
    }
    return false;
}

std::string_view ContentTypeOf(std::string_view file) {
    // The count must match the list. A larger one would add empty pairs, and a name ending in a
    // dot would then match one and get an empty type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> TYPES = {{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"wasm", "application/wasm"},
        {"data", "application/octet-stream"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"mp3", "audio/mpeg"},
        {"ttf", "font/ttf"},
        {"ttc", "font/collection"},
        {"otf", "font/otf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"xml", "application/xml"},
    }};
    // Only the last segment counts, so "v1.2/readme" has no extension.
    const size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    // The text after the last dot, compared without regard to case: "app.min.JS" is JavaScript.
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& [known, type] : TYPES)
        if (SameNoCase(ext, known)) return type;
    return "application/octet-stream";
}

}  // namespace dbserver
