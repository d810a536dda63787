#include "platform/services/Resources.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/services/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path> FileOf(const fs::path& base, std::initializer_list<std::string_view> extensions) {
    std::error_code ec;
    if (fs::is_regular_file(base, ec)) return base;
    for (std::string_view ext : extensions) {
        fs::path candidate = base;
        candidate += std::string(ext);
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}
}  // namespace

void Resources::MapFolder(std::string prefix, fs::path folder, bool lowerCaseNames) {
    mapped.push_back({std::move(prefix), std::move(folder), lowerCaseNames});
}

std::optional<fs::path> Resources::Find(std::string_view path, std::initializer_list<std::string_view> extensions) const {
    if (auto file = FileOf(root / fs::path(std::string(path)), extensions)) return file;
    for (const Mapped& m : mapped) {
        if (path.size() <= m.prefix.size() + 1 || path.compare(0, m.prefix.size(), m.prefix) != 0 ||
            path[m.prefix.size()] != '/')
            continue;
        std::string name(path.substr(m.prefix.size() + 1));
        // One plain name: nothing from a caller climbs out of the mapped folder.
        if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
        if (m.lowerCase)
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto file = FileOf(m.folder / name, extensions)) return file;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    const auto file = Find(path, {".json", ".txt"});
    if (!file) return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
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
    text << in.rdbuf();
    return text.str();
}

}  // namespace engine
