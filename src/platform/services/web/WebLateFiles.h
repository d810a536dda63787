// The browser's late files: the list the build wrote of files left out of the first download,
// each fetched from the page's origin with the browser's fetch and written into the page's file
// system where the game would find it on disk.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/services/LateFiles.h"

namespace engine {

class WebLateFiles final : public LateFiles {
  public:
    // Reads the list at `list` (JSON: {"files": [{"file", "url", "soon"}]}); a missing or broken
    // list is logged and leaves nothing expected.
    explicit WebLateFiles(const std::filesystem::path& list);

    bool Expected(const std::filesystem::path& file) const override;
    std::vector<std::filesystem::path> ExpectedIn(
        const std::filesystem::path& folder) const override;
    void Fetch(const std::filesystem::path& file) override;
    [[nodiscard]] Connection WhenArrived(const std::filesystem::path& file,
                                         std::function<void()> ready) override;
    void FetchSoon() override;
    void Poll() override;
    std::size_t InFlight() const override { return inFlight; }

  private:
    enum class State { Waiting, Fetching, Here, Failed };
    struct Entry {
        std::string url;  // relative to the page
        bool soon = false;
        State state = State::Waiting;
        int id = 0;  // the page's number for its fetch
        Signal<> arrived;
    };
    std::map<std::string, Entry, std::less<>> files;  // by the file's path
    std::size_t inFlight = 0;
    int nextId = 1;
};

}  // namespace engine
