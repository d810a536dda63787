// Randomness for keys and ids, from the system's cryptographic generator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dbserver {

// Fills size bytes at out; false when the generator cannot deliver.
bool RandomBytes(void* out, size_t size);
// Lower-case hex of bytes.
std::string ToHex(std::string_view bytes);
// The bytes of hex text (either case); false when it is not an even run of hex digits.
bool FromHex(std::string_view hex, std::string& bytes);

}  // namespace dbserver
