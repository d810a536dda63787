// Contact sheet for reviewing the art: every frame on dark and light checkers,
// plus tinted / stretched samples on the game background.
#pragma once

#include <string>

#include "atlas.hpp"

namespace sg {

bool writePreview(const Sheet& sheet, const std::string& path, const std::string& fontPath);

}  // namespace sg
