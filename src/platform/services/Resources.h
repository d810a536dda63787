// The resource loader: the game's data files, read by path without extension from resources/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Resources {
public:
    static constexpr std::size_t MAX_TEXT_BYTES = 4 * 1024 * 1024;

    explicit Resources(std::filesystem::path root = {}) : root(std::move(root)) {}
    const std::filesystem::path& Root() const { return root; }
    // Serves "PREFIX/NAME" from `folder`/name (in lower case when asked) when the resources folder
    // has no such file: pictures installed by other packages, such as the flags.
    void MapFolder(std::string prefix, std::filesystem::path folder, bool lowerCaseNames);

    // The file for `path` ("language/EN"), tried as given and then with each extension.
    std::optional<std::filesystem::path> Find(std::string_view path,
                                              std::initializer_list<std::string_view> extensions) const;
    // Text of a text resource (".json", ".txt" or none); nothing when missing, unreadable or too big.
    std::optional<std::string> LoadText(std::string_view path) const;

private:
    std::filesystem::path root;
    struct Mapped {
        std::string prefix;
        std::filesystem::path folder;
        bool lowerCase = false;
    };
    std::vector<Mapped> mapped;
};

}  // namespace engine
