// The game's switchable error log: silent unless ENABLE is set.
#pragma once

#include <string_view>

class LogUtils {
public:
    static inline bool ENABLE = false;
    static void e(std::string_view message);
};
