// PNG pictures from outside (flags, profile pictures): any bytes give either a picture of the
// size its header promised, within the limit and premultiplied, or no picture and a reason.
#include <zlib.h>

#include "FuzzSupport.h"
#include "platform/render/PngDecode.h"

namespace {
// The same bytes with every whole chunk's CRC made right, so the fuzzer's changes reach libpng
// instead of stopping at the CRC check.
std::string WithFixedCrcs(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    std::size_t at = 8;
    while (at + 12 <= s.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
        const std::uint32_t length = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        if (length > s.size() - at - 12) break;
        const auto crc = static_cast<std::uint32_t>(crc32(0, p + 4, length + 4));
        for (int i = 0; i < 4; ++i) s[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return s;
}

bool Premultiplied(const engine::Image& image) {
    for (std::uint32_t p : image.pixels) {
        const std::uint32_t a = p >> 24;
        if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) return false;
    }
    return true;
}

void Decode(std::string_view bytes) {
    constexpr int MAX_SIDE = 256;
    std::string error;
    const auto image = engine::DecodePng(bytes, MAX_SIDE, error);
    FUZZ_CHECK(image.has_value() == error.empty());
    if (!image) return;
    FUZZ_CHECK(image->width > 0 && image->width <= MAX_SIDE && image->height > 0 && image->height <= MAX_SIDE);
    FUZZ_CHECK(image->pixels.size() == static_cast<std::size_t>(image->width) * image->height);
    FUZZ_CHECK(Premultiplied(*image));
    // As a flag is made small for its row.
    const engine::Image small = engine::ScaleImage(*image, 1 + image->width / 3, 1 + image->height / 5);
    FUZZ_CHECK(small.width == 1 + image->width / 3 && small.height == 1 + image->height / 5);
    FUZZ_CHECK(Premultiplied(small));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decode({reinterpret_cast<const char*>(data), size});
    Decode(WithFixedCrcs(data, size));
    return 0;
}
