// PNG pictures from memory into the compositor's premultiplied ARGB, and box-filtered scaling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/render/Compositor.h"

namespace engine {

// Decodes a PNG held in memory into premultiplied ARGB; nullopt and a reason on any fault.
// Any colour type and bit depth, interlaced or not; every chunk's CRC is checked, and a side
// longer than `maxSide` pixels is refused before anything is decoded.
std::optional<Image> DecodePng(std::string_view bytes, int maxSide, std::string& error);

// Scales `image` to w x h with an area (box) filter, premultiplied; for making pictures small.
// Empty when either side is not positive.
Image ScaleImage(const Image& image, int w, int h);

}  // namespace engine
