/*
 * Packs 4-byte pixels behind a small little-endian header as one LZ4 block, and unpacks them
 * again. To load, call ReadSheetPixelsHeader first: it bounds the size and checks the payload
 * length, and its result tells how large a buffer DecodeSheetPixels needs. The decoder relies on
 * those checks and does not repeat them. The layout is only a tag here: neither direction converts
 * pixels, so RgbaToPremultipliedArgb must be run separately by whoever wants premultiplied words.
 */
#include "platform/render/SheetPixels.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>

namespace engine {

namespace {
constexpr unsigned char MAGIC[4] = {'G', 'F', 'P', 'X'};

// Joined byte by byte, so neither the host's byte order nor the alignment of `p` matters. The top
// byte is widened to unsigned before its shift, as 128 or more shifted by 24 would not fit a
// signed int.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Low byte first: 0x01020304 is appended as 04 03 02 01, which Le32 turns back.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Lets a failed check store its reason and return the empty result in one statement.
std::optional<SheetPixelsHeader> Fail(std::string& error, std::string why) {
    error = std::move(why);
    return std::nullopt;
}
}  // namespace

void RgbaToPremultipliedArgb(const unsigned char* rgba, std::uint32_t* argb, std::size_t count) {
    // Divides by 255 with rounding, using only shifts. For x = 200 and a = 128, t is 25728, t >> 8
    // is 100, and 25828 >> 8 gives 100 (exactly 100.39). Full alpha leaves x unchanged and zero
    // alpha gives 0.
    auto mul = [](std::uint32_t x, std::uint32_t a) {
        const std::uint32_t t = x * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        const std::uint32_t a = rgba[3];
        argb[i] = a << 24 | mul(rgba[0], a) << 16 | mul(rgba[1], a) << 8 | mul(rgba[2], a);
    }
}

std::vector<unsigned char> EncodeSheetPixels(int width, int height, const unsigned char* rgba,
                                             SheetPixelLayout layout) {
    // LZ4 counts in int. The most pixels the header check accepts, 4096 x 4096, make 67108864
    // bytes, which fits.
    const int raw = width * height * 4;
    std::vector<unsigned char> out;
    out.insert(out.end(), MAGIC, MAGIC + 4);
    Put16(out, SHEET_PIXELS_VERSION);
    Put16(out, static_cast<std::uint16_t>(layout));
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    // The bound is LZ4's worst case, so pixels that do not compress still fit; only the first
    // `packed` bytes are kept.
    std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(raw)));
    const int packed = LZ4_compress_HC(reinterpret_cast<const char*>(rgba), block.data(), raw,
                                       static_cast<int>(block.size()), LZ4HC_CLEVEL_MAX);
    // A failure gives an empty vector, not a header without a payload, so callers can test for
    // empty.
    if (packed <= 0) return {};
    Put32(out, static_cast<std::uint32_t>(packed));
    out.insert(out.end(), block.begin(), block.begin() + packed);
    return out;
}

std::optional<SheetPixelsHeader> ReadSheetPixelsHeader(std::span<const unsigned char> file,
                                                       std::string& error) {
    // This has to come first: the fields read below reach up to byte 19.
    if (file.size() < SHEET_PIXELS_HEADER_BYTES) return Fail(error, "too short for a sheet header");
    const unsigned char* p = file.data();
    if (std::memcmp(p, MAGIC, 4) != 0) return Fail(error, "not a sheet pixel file");
    if (Le16(p + 4) != SHEET_PIXELS_VERSION)
        return Fail(
            error, "sheet pixel file version " + std::to_string(Le16(p + 4)) + " is not supported");
    const std::uint16_t layout = Le16(p + 6);
    if (layout != static_cast<std::uint16_t>(SheetPixelLayout::Rgba8) &&
        layout != static_cast<std::uint16_t>(SheetPixelLayout::PremultipliedArgb8))
        return Fail(error, "unknown pixel layout " + std::to_string(layout));
    const std::uint32_t w = Le32(p + 8), h = Le32(p + 12), payload = Le32(p + 16);
    // Both limits count: 8192 x 2048 is exactly the allowed 16777216 pixels and passes, while 8192
    // x 2049 is refused. They also keep the casts to int and the decoder's byte counts in range.
    if (w == 0 || h == 0 || w > SHEET_PIXELS_MAX_SIDE || h > SHEET_PIXELS_MAX_SIDE ||
        static_cast<std::uint64_t>(w) * h > SHEET_PIXELS_MAX_PIXELS)
        return Fail(error, "unusable size " + std::to_string(w) + "x" + std::to_string(h));
    // The length must match exactly, so a cut-off file and one with extra bytes at its end are
    // both refused.
    if (payload != file.size() - SHEET_PIXELS_HEADER_BYTES)
        return Fail(error, "the payload is " +
                               std::to_string(file.size() - SHEET_PIXELS_HEADER_BYTES) +
                               " bytes, the header says " + std::to_string(payload));
    SheetPixelsHeader header;
    header.width = static_cast<int>(w);
    header.height = static_cast<int>(h);
    header.layout = static_cast<SheetPixelLayout>(layout);
    return header;
}

// `header` must come from ReadSheetPixelsHeader for this same file, and `out` must hold `pitch`
// bytes for each row. After a failure `out` may already be partly overwritten.
bool DecodeSheetPixels(std::span<const unsigned char> file, const SheetPixelsHeader& header,
                       unsigned char* out, int pitch, std::string& error) {
    const int rowBytes = header.width * 4;
    if (file.size() < SHEET_PIXELS_HEADER_BYTES || pitch < rowBytes) {
        error = "no room for the pixels";
        return false;
    }
    const char* src = reinterpret_cast<const char*>(file.data() + SHEET_PIXELS_HEADER_BYTES);
    const int srcBytes = static_cast<int>(file.size() - SHEET_PIXELS_HEADER_BYTES);
    const int want = static_cast<int>(header.DecodedBytes());
    // Rows that are not packed need a packed copy first: LZ4 writes one run of bytes.
    std::vector<char> packed;
    char* into = reinterpret_cast<char*>(out);
    // With a width of 100 a row takes 400 bytes; at a pitch of 512 the rows are unpacked together,
    // then copied to offsets 0, 512, 1024 and so on. When the two are equal LZ4 writes straight
    // into `out`.
    if (pitch != rowBytes) {
        packed.resize(static_cast<std::size_t>(want));
        into = packed.data();
    }
    // Returns the bytes written, at most `want`, or a negative number for a malformed block. A
    // valid but short block is an error too, since it would leave rows unfilled.
    const int got = LZ4_decompress_safe(src, into, srcBytes, want);
    if (got != want) {
        error = got < 0 ? "the pixel data is damaged"
                        : "the pixel data holds " + std::to_string(got) + " bytes, not " +
                              std::to_string(want);
        return false;
    }
    if (!packed.empty())
        for (int y = 0; y < header.height; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * pitch,
                        packed.data() + static_cast<std::size_t>(y) * rowBytes,
                        static_cast<std::size_t>(rowBytes));
    return true;
}

}  // namespace engine
