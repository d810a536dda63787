#include "platform/services/Desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include "platform/services/Log.h"

extern char** environ;

namespace engine {

void Desktop::OpenUrl(std::string_view url) {
    opened.emplace_back(url);
    if (!hasDesktop) {
        Log::Info("Open address (no desktop here): " + std::string(url));
        return;
    }
    // The address goes as one argument to the opener, never through a shell.
    std::string arg(url);
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Log::Warn("Open address: no desktop opener; address was " + arg);
        return;
    }
    children.push_back(pid);
    // Reap finished openers without ever blocking the frame.
    std::erase_if(children, [](int child) { return waitpid(child, nullptr, WNOHANG) != 0; });
    Log::Info("Open address: " + arg);
}

Desktop::~Desktop() {
    for (int child : children) waitpid(child, nullptr, WNOHANG);
}

}  // namespace engine
