/*
 * Checks that sheets of four-byte pixels come back unchanged from encoding and decoding, and that
 * damaged files are refused with a message. A load has two steps in a fixed order: the header is
 * read and checked first, then its width and height size the output buffer and go on to the
 * decoder. The damage cases each edit a copy of one good 16 by 8 file and run both steps on it.
 * The last test does the same with the sheet in the game's resources folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/render/SheetPixels.h"

using namespace engine;

namespace {
// Byte i is i * 37 + i / 5, cut to eight bits, so byte 5 is 185 + 1 = 186. The i / 5 term keeps
// the bytes from repeating every 256, so a row copied to the wrong place shows up.
std::vector<unsigned char> Pattern(int w, int h) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>((i * 37 + i / 5) & 0xFF);
    return px;
}

// Stores the low byte first, so 8192 becomes 00 20 00 00. The four bytes must already exist in the
// file, since nothing here grows it or checks the range.
void Put32(std::vector<unsigned char>& file, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The header's check, then the decode into a buffer of the size the header gives.
bool Loads(const std::vector<unsigned char>& file, std::string& error) {
    const auto header = ReadSheetPixelsHeader(file, error);
    // Without a header there is no size for the buffer, so the header's own error is what the
    // caller sees.
    if (!header) return false;
    std::vector<unsigned char> out(header->DecodedBytes());
    return DecodeSheetPixels(file, *header, out.data(), header->width * 4, error);
}
}  // namespace

TEST(SheetPixels, RoundTripsExactlyIntoPackedAndPaddedRows) {
    const int w = 13, h = 7;
    const auto px = Pattern(w, h);
    const auto file = EncodeSheetPixels(w, h, px.data());
    EXPECT_EQ(file, EncodeSheetPixels(w, h, px.data())) << "the same pixels give the same bytes";
    std::string error;
    const auto header = ReadSheetPixelsHeader(file, error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->width, w);
    EXPECT_EQ(header->height, h);
    // With w = 13 the pitches are 52, where rows touch, and 64, which leaves 12 spare bytes after
    // each row.
    for (int pitch : {w * 4, w * 4 + 12}) {
        std::vector<unsigned char> out(static_cast<std::size_t>(pitch) * h, 0xEE);
        ASSERT_TRUE(DecodeSheetPixels(file, *header, out.data(), pitch, error)) << error;
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(out.data() + y * pitch, px.data() + y * w * 4, w * 4), 0)
                << "row " << y;
        if (pitch > w * 4) {
            EXPECT_EQ(out[w * 4], 0xEE) << "the padding between rows is left alone";
        }
    }
}

TEST(SheetPixels, DamagedFilesAreRefusedWithAReason) {
    const auto good = EncodeSheetPixels(16, 8, Pattern(16, 8).data());
    using Edit = std::function<void(std::vector<unsigned char>&)>;
    // Heights 9 and 7 ask for 576 and 448 bytes where the payload holds 512. Two sides of
    // 0xFFFFFFFF multiply to just under 2^64, and the four bytes per pixel then take the size past
    // 64 bits.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"empty", [](auto& f) { f.clear(); }},
        {"shorter than the header", [](auto& f) { f.resize(SHEET_PIXELS_HEADER_BYTES - 1); }},
        {"truncated payload", [](auto& f) { f.resize(f.size() - 3); }},
        {"trailing bytes", [](auto& f) { f.push_back(0); }},
        {"another magic", [](auto& f) { f[0] = 'P'; }},
        {"a later version", [](auto& f) { f[4] = 2; }},
        {"unknown layout", [](auto& f) { f[6] = 9; }},
        {"zero width", [](auto& f) { Put32(f, 8, 0); }},
        {"side over the cap", [](auto& f) { Put32(f, 8, SHEET_PIXELS_MAX_SIDE + 1); }},
        {"area over the cap", [](auto& f) { Put32(f, 8, 8192), Put32(f, 12, 8192); }},
        {"huge size that would overflow",
         [](auto& f) { Put32(f, 8, 0xFFFFFFFF), Put32(f, 12, 0xFFFFFFFF); }},
        {"payload length lies", [](auto& f) { Put32(f, 16, 0xFFFFFFF0); }},
        {"header promises more rows", [](auto& f) { Put32(f, 12, 9); }},
        {"header promises fewer rows", [](auto& f) { Put32(f, 12, 7); }},
        {"payload zeroed",
         [](auto& f) { std::fill(f.begin() + SHEET_PIXELS_HEADER_BYTES, f.end(), 0); }},
        {"payload all ones",
         [](auto& f) { std::fill(f.begin() + SHEET_PIXELS_HEADER_BYTES, f.end(), 0xFF); }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one edit cannot hide behind an earlier one.
        auto file = good;
        c.edit(file);
        std::string error;
        EXPECT_FALSE(Loads(file, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(SheetPixels, TheShippedSheetDecodes) {
    std::FILE* f = std::fopen(GRAINFIT_RESOURCES "/sprites/sheet.pix", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> file;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    std::string error;
    EXPECT_TRUE(Loads(file, error)) << error;
}
