// What the desktop offers the game: opening a store address, and knowing whether there is a desktop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Desktop {
public:
    explicit Desktop(bool hasDesktop = false) : hasDesktop(hasDesktop) {}
    ~Desktop();
    // Hands the address to the desktop's opener, or logs it where there is no desktop.
    void OpenUrl(std::string_view url);
    const std::vector<std::string>& OpenedUrls() const { return opened; }

private:
    bool hasDesktop;
    std::vector<std::string> opened;
    std::vector<int> children;  // opener processes not yet reaped
};

}  // namespace engine
