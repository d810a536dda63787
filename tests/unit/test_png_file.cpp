/*
 * Round-trips a small image through WritePng and ReadPng, and checks that failures come back as an
 * empty or false result with a message. Each test works in a directory of its own, which TempDir
 * deletes when the test ends.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/render/sdl/PngFile.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "grainfit_png_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};
}  // namespace

TEST(PngFile, WritesPaddedRowsAndReadsThemBackExactly) {
    TempDir dir;
    const int w = 5, h = 3, pitch = w * 4 + 8;
    // Each 28-byte row holds 20 bytes of pixels and 8 of padding left at 0xAB, so a writer that
    // ignored the pitch would shift row 1 and fail the comparison.
    std::vector<unsigned char> px(static_cast<std::size_t>(pitch) * h, 0xAB);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i)
            px[y * pitch + i] = static_cast<unsigned char>(y * 60 + i * 11);
    const std::string file = (dir.path / "p.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(file, w, h, px.data(), pitch, error)) << error;
    const auto back = ReadPng(file, error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width, w);
    ASSERT_EQ(back->height, h);
    // The image read back has no padding: row 1 starts at byte 20 there and at byte 28 in px.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i)
            EXPECT_EQ(back->rgba[y * w * 4 + i], px[y * pitch + i]) << y << "," << i;
}

TEST(PngFile, FailuresAreReportedNotThrown) {
    TempDir dir;
    std::string error;
    const unsigned char px[4] = {1, 2, 3, 4};
    EXPECT_FALSE(WritePng((dir.path / "no" / "such" / "dir.png").string(), 1, 1, px, 4, error));
    EXPECT_FALSE(error.empty());
    // The cut file gives its length, 18, because its embedded zero bytes would otherwise end the
    // string early.
    const std::pair<const char*, std::string> unreadable[] = {
        {"missing.png", ""},
        {"text.png", "not a picture at all"},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 18)},
    };
    for (const auto& [name, bytes] : unreadable) {
        // An entry without bytes gets no file. The temporary stream closes at the end of this
        // statement, so the bytes are on disk before ReadPng opens the file.
        if (!bytes.empty()) std::ofstream(dir.path / name, std::ios::binary) << bytes;
        error.clear();
        EXPECT_FALSE(ReadPng((dir.path / name).string(), error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}
