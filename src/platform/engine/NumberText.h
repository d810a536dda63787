// Strict number parsing from text, the same on every platform (whole text, no spaces, no sign '+').
#pragma once

#include <string_view>

namespace engine {

// A finite float spelled in full as decimal or exponent notation; false for anything else.
bool ParseFloatText(std::string_view text, float& out);
// The same without std::from_chars, for a standard library that lacks its float form.
bool ParseFloatTextPortable(std::string_view text, float& out);

}  // namespace engine
