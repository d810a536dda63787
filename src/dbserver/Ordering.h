// The published sort order of children: by value, and by key.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dbserver/JsonText.h"

namespace dbserver {

// Orders two values, nullptr reading as null: null < false < true < numbers < strings < objects.
// Numbers compare numerically, strings by their UTF-8 bytes, all objects tie. Negative, 0,
// positive.
int CompareValues(const Json* a, const Json* b);
// Orders keys: 32-bit integer keys first, numerically, then the others by their bytes.
int CompareKeys(std::string_view a, std::string_view b);
// The key's value when it is the canonical text of a 32-bit signed integer.
std::optional<int32_t> Int32Key(std::string_view key);

}  // namespace dbserver
