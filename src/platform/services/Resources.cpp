#include "platform/services/Resources.h"

#include <fstream>
#include <sstream>

#include "platform/services/Log.h"

namespace engine {

namespace fs = std::filesystem;

std::optional<fs::path> Resources::Find(std::string_view path, std::initializer_list<std::string_view> extensions) const {
    std::error_code ec;
    const fs::path base = root / fs::path(std::string(path));
    if (fs::is_regular_file(base, ec)) return base;
    for (std::string_view ext : extensions) {
        fs::path candidate = base;
        candidate += std::string(ext);
        if (fs::is_regular_file(candidate, ec)) return candidate;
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
