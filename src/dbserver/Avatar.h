// The picture a player is shown with: drawn from the id alone, so it is the same on every ask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbserver {

inline constexpr int MIN_AVATAR_SIDE = 16;
inline constexpr int MAX_AVATAR_SIDE = 256;
inline constexpr int DEFAULT_AVATAR_SIDE = 128;

// RGB bytes, row by row from the top, of width x height pixels (each clamped to the limits
// above): a mirrored 5 x 5 pattern of bevelled blocks in a colour of the id's on a light ground.
std::vector<uint8_t> DrawAvatar(std::string_view id, int width, int height);
// The same as a PNG file's bytes; empty when it cannot be encoded.
std::string AvatarPng(std::string_view id, int width, int height);
// A side in pixels from a query value: a whole number clamped to the limits, else the default.
int AvatarSide(const std::string* text);

}  // namespace dbserver
