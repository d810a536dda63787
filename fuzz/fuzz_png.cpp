// PNG pictures from outside (flags, profile pictures): any bytes give either a picture of the
// size its header promised, within the limit and premultiplied, or no picture and a reason.
#include "FuzzSupport.h"
#include "platform/render/PngDecode.h"

namespace {
bool Premultiplied(const engine::Image& image) {
    for (std::uint32_t p : image.pixels) {
        const std::uint32_t a = p >> 24;
        if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int MAX_SIDE = 256;
    std::string error;
    const auto image = engine::DecodePng({reinterpret_cast<const char*>(data), size}, MAX_SIDE, error);
    FUZZ_CHECK(image.has_value() == error.empty());
    if (!image) return 0;
    FUZZ_CHECK(image->width > 0 && image->width <= MAX_SIDE && image->height > 0 && image->height <= MAX_SIDE);
    FUZZ_CHECK(image->pixels.size() == static_cast<std::size_t>(image->width) * image->height);
    FUZZ_CHECK(Premultiplied(*image));
    // As a flag is made small for its row.
    const engine::Image small = engine::ScaleImage(*image, 1 + image->width / 3, 1 + image->height / 5);
    FUZZ_CHECK(small.width == 1 + image->width / 3 && small.height == 1 + image->height / 5);
    FUZZ_CHECK(Premultiplied(small));
    return 0;
}
