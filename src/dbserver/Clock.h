// The server's wall clock: the time of sign-ins, push ids, server values and the rules' now.
#pragma once

#include <chrono>
#include <cstdint>

namespace dbserver {

// Milliseconds since 1970 by the wall clock.
inline int64_t NowMs() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace dbserver
