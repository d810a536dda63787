// Text helpers for the server's own readers: the shared UTF-8 module, and \u escapes.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/engine/Utf8.h"

namespace dbserver {

// The value of the four hex digits at text[at..at+4), or -1 when they are not four hex digits.
long Hex4(std::string_view text, size_t at);

}  // namespace dbserver
