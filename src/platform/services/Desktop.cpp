#include "platform/services/Desktop.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include "platform/services/Log.h"

#if !defined(__EMSCRIPTEN__)
extern char** environ;
#endif

namespace engine {

void Desktop::OpenUrl(std::string_view url) {
    opened.emplace_back(url);
    if (!hasDesktop) {
        Log::Info("Open address (no desktop here): " + std::string(url));
        return;
    }
    // The address goes as one argument to the opener, never through a shell.
    std::string arg(url);
#if defined(__EMSCRIPTEN__)
    // The browser opens it beside the game; the page gets no handle on it.
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, arg.c_str());
    Log::Info("Open address: " + arg);
#else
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
#endif
}

Desktop::~Desktop() {
#if !defined(__EMSCRIPTEN__)
    for (int child : children) waitpid(child, nullptr, WNOHANG);
#endif
}

}  // namespace engine
