// The sprite sheet's pixel file: a header that passes the checks always decodes into exactly the
// room it asked for, or fails with a reason.
#include <vector>

#include "FuzzSupport.h"
#include "platform/render/SheetPixels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> file(data, size);
    std::string error;
    const auto header = engine::ReadSheetPixelsHeader(file, error);
    FUZZ_CHECK(header.has_value() == error.empty());
    // Pictures past 4 MB decoded only slow the fuzzer down; their header checks still ran.
    if (!header || header->DecodedBytes() > (4u << 20)) return 0;
    const int pitch = header->width * 4 + 4;  // a padded row too, as a texture may have
    std::vector<unsigned char> out(static_cast<std::size_t>(pitch) * header->height);
    engine::DecodeSheetPixels(file, *header, out.data(), pitch, error);
    return 0;
}
