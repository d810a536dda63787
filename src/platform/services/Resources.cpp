/*
 * Turns a resource path into an ordered list of possible files, which Find and WhenFound both
 * walk, so they agree on which file wins. Files under the root come before those of mapped
 * folders, and mapped folders keep the order of their MapFolder calls. LoadText builds on Find and
 * so sees only what is on disk, while WhenFound can also wait for a late file.
 */
#include "platform/services/Resources.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/services/LateFiles.h"
#include "platform/services/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
// The file itself, then with each extension.
void AddTries(std::vector<fs::path>& out, const fs::path& base,
              std::initializer_list<std::string_view> extensions) {
    out.push_back(base);
    for (std::string_view ext : extensions) {
        fs::path candidate = base;
        // Appends to the name itself, where "/" would start a new path part: "language/EN" with
        // ".json" becomes "language/EN.json".
        candidate += std::string(ext);
        out.push_back(std::move(candidate));
    }
}
}  // namespace

void Resources::MapFolder(std::string prefix, fs::path folder, bool lowerCaseNames) {
    mapped.push_back({std::move(prefix), std::move(folder), lowerCaseNames});
}

std::vector<fs::path> Resources::Candidates(
    std::string_view path, std::initializer_list<std::string_view> extensions) const {
    std::vector<fs::path> out;
    AddTries(out, root / fs::path(std::string(path)), extensions);
    for (const Mapped& m : mapped) {
        // The length test demands at least one character after the slash and keeps the index below
        // in range. With prefix "Flags", "Flags/ES" passes (8 > 6) while "Flags/" is skipped.
        if (path.size() <= m.prefix.size() + 1 || path.compare(0, m.prefix.size(), m.prefix) != 0 ||
            path[m.prefix.size()] != '/')
            continue;
        std::string name(path.substr(m.prefix.size() + 1));
        // One plain name: nothing from a caller climbs out of the mapped folder.
        if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
        // Only the name is lowered, before the extensions are added: "Flags/ES" gives "es", then
        // "es.png" for ".png".
        if (m.lowerCase)
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        AddTries(out, m.folder / name, extensions);
    }
    return out;
}

std::optional<fs::path> Resources::Find(std::string_view path,
                                        std::initializer_list<std::string_view> extensions) const {
    // With an error code, a path that cannot be examined counts as not found instead of throwing.
    std::error_code ec;
    for (const fs::path& file : Candidates(path, extensions))
        if (fs::is_regular_file(file, ec)) return file;
    return std::nullopt;
}

Connection Resources::WhenFound(std::string_view path,
                                std::initializer_list<std::string_view> extensions,
                                std::function<void(const fs::path&)> ready) const {
    if (auto file = Find(path, extensions)) {
        ready(*file);
        return {};
    }
    if (!late) return {};
    for (const fs::path& file : Candidates(path, extensions)) {
        if (!late->Expected(file)) continue;
        // The wait is registered before the fetch starts, so the arrival cannot be missed. The
        // lambda holds its own copy of the path because the candidate list dies with this call.
        // Moving `ready` inside the loop is sound since this pass returns.
        Connection wait =
            late->WhenArrived(file, [file, ready = std::move(ready)] { ready(file); });
        late->Fetch(file);
        return wait;
    }
    return {};
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    const auto file = Find(path, {".json", ".txt"});
    if (!file) return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    // Checked before reading, so an oversized file is not pulled into memory; exactly 4 MiB still
    // passes.
    if (ec || size > MAX_TEXT_BYTES) {
        Log::Error("Resource " + file->string() + " is unreadable or larger than 4 MiB; ignored");
        return std::nullopt;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        Log::Error("Resource " + file->string() + " cannot be opened");
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file gives an empty string, which callers can tell from the nullopt of a missing
    // one.
    text << in.rdbuf();
    return text.str();
}

}  // namespace engine
