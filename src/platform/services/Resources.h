// The resource loader: the game's data files, read by path without extension from resources/.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Signal.h"

namespace engine {

class LateFiles;

class Resources {
public:
    static constexpr std::size_t MAX_TEXT_BYTES = 4 * 1024 * 1024;

    explicit Resources(std::filesystem::path root = {}) : root(std::move(root)) {}
    const std::filesystem::path& Root() const { return root; }
    // Serves "PREFIX/NAME" from `folder`/name (in lower case when asked) when the resources folder
    // has no such file: pictures installed by other packages, such as the flags.
    void MapFolder(std::string prefix, std::filesystem::path folder, bool lowerCaseNames);
    // Files that come after the start (the browser's); none natively.
    void SetLateFiles(LateFiles* late) { this->late = late; }
    LateFiles* Late() const { return late; }

    // The file for `path` ("language/EN"), tried as given and then with each extension.
    std::optional<std::filesystem::path> Find(std::string_view path,
                                              std::initializer_list<std::string_view> extensions) const;
    // Calls `ready` with the file for `path` once it is at hand: at once when it is on disk; when
    // it comes later, fetches it and calls on the frame it arrives; never when there is none. The
    // connection ends the wait.
    [[nodiscard]] Connection WhenFound(
        std::string_view path, std::initializer_list<std::string_view> extensions,
        std::function<void(const std::filesystem::path&)> ready) const;
    // Text of a text resource (".json", ".txt" or none); nothing when missing, unreadable or too big.
    std::optional<std::string> LoadText(std::string_view path) const;

private:
  // Where `path` may be, in the order Find tries them.
  std::vector<std::filesystem::path> Candidates(
      std::string_view path, std::initializer_list<std::string_view> extensions) const;

  std::filesystem::path root;
  LateFiles* late = nullptr;
  struct Mapped {
      std::string prefix;
      std::filesystem::path folder;
      bool lowerCase = false;
    };
    std::vector<Mapped> mapped;
};

}  // namespace engine
