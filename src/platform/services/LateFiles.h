// Files that come after the start. In the browser the page fetches them from its own origin into
// its file system, some soon after the first frames (the music), the rest when something needs
// them (a text face, a flag); natively every file is on disk from the start and there is none.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/engine/Signal.h"

namespace engine {

class LateFiles {
  public:
    virtual ~LateFiles() = default;

    // Whether `file` comes later and is not here yet: still to fetch, or on its way.
    virtual bool Expected(const std::filesystem::path& file) const = 0;
    // The expected files directly inside `folder`, in name order.
    virtual std::vector<std::filesystem::path> ExpectedIn(
        const std::filesystem::path& folder) const = 0;
    // Starts fetching `file` when it is expected and not on its way; otherwise nothing.
    virtual void Fetch(const std::filesystem::path& file) = 0;
    // Calls `ready` on a later frame once `file` is in place; never when its fetch fails (that is
    // logged). Fetches nothing by itself.
    [[nodiscard]] virtual Connection WhenArrived(const std::filesystem::path& file,
                                                 std::function<void()> ready) = 0;
    // Starts the files to be fetched without being asked for (once the start-up is over).
    virtual void FetchSoon() = 0;
    // Writes what arrived into place and tells its listeners; logs what failed. Once per frame.
    virtual void Poll() = 0;
    // Fetches on their way.
    virtual std::size_t InFlight() const = 0;
};

}  // namespace engine
