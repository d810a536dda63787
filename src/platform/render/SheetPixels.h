// The sprite sheet's pixel file: a small header and the RGBA pixels as one LZ4 block, so the
// sheet decodes in a few milliseconds instead of the tens a PNG takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Layout, all numbers little-endian:
//   0  "GFPX"            magic
//   4  u16 version       SHEET_PIXELS_VERSION
//   6  u16 pixel layout  SheetPixelLayout
//   8  u32 width, 12 u32 height (pixels)
//  16  u32 payload bytes (the LZ4 block that follows; the file ends with it)
//  20  payload: width * height * 4 bytes once decompressed, rows top to bottom, no padding
constexpr std::size_t SHEET_PIXELS_HEADER_BYTES = 20;
constexpr std::uint16_t SHEET_PIXELS_VERSION = 1;
constexpr std::uint32_t SHEET_PIXELS_MAX_SIDE = 8192;
constexpr std::uint64_t SHEET_PIXELS_MAX_PIXELS = 4096ull * 4096ull;  // 64 MB decoded

enum class SheetPixelLayout : std::uint16_t {
    Rgba8 = 1,               // bytes R, G, B, A per pixel; straight (not premultiplied) alpha
    PremultipliedArgb8 = 2,  // 0xAARRGGBB words, little-endian, premultiplied: drawn as they are
};

struct SheetPixelsHeader {
    int width = 0, height = 0;
    SheetPixelLayout layout = SheetPixelLayout::Rgba8;
    std::size_t DecodedBytes() const { return static_cast<std::size_t>(width) * height * 4; }
};

// Packs `width` x `height` pixels of 4 bytes in `layout` (rows `width * 4` bytes apart) at LZ4's
// highest level; the same pixels always give the same bytes.
std::vector<unsigned char> EncodeSheetPixels(int width, int height, const unsigned char* pixels,
                                             SheetPixelLayout layout = SheetPixelLayout::Rgba8);

// Straight R, G, B, A bytes to premultiplied 0xAARRGGBB words, rounding each channel to nearest.
void RgbaToPremultipliedArgb(const unsigned char* rgba, std::uint32_t* argb, std::size_t count);

// Checks the header of a whole file: magic, version, layout, a sane size, the payload's length.
std::optional<SheetPixelsHeader> ReadSheetPixelsHeader(std::span<const unsigned char> file,
                                                       std::string& error);

// Decompresses the payload into `out`: `header.height` rows of `header.width * 4` bytes, `pitch`
// bytes apart. False, with the reason, unless it decodes to exactly the size the header gives.
bool DecodeSheetPixels(std::span<const unsigned char> file, const SheetPixelsHeader& header,
                       unsigned char* out, int pitch, std::string& error);

}  // namespace engine
