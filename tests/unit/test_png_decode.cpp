// PNG decoding: every colour type and bit depth, interlaced or not, comes out as the same
// premultiplied pixels; damaged data of any kind gives no picture and a reason. Also the box
// scaler and the cache of picture files.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>

#include "platform/render/PictureFiles.h"
#include "platform/render/PngDecode.h"
#include "unit/TestWorld.h"

using engine::DecodePng;
using engine::Image;

namespace {

// Straight RGBA pixels, 8 bits a channel.
struct Rgba {
    unsigned char r, g, b, a;
};

// Pixels run row by row from the top left, so (x, y) is px[y * w + x].
struct Picture {
    int w, h;
    std::vector<Rgba> px;
};

// A picture whose pixels fit every format below: greys where the format is grey, four values
// where it has two bits, opaque where it has no alpha.
Picture Make(int w, int h, bool grey, bool alpha, int levels = 256) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Spreads the levels evenly over 0 to 255: four levels give a step of 85 and the
            // values 0, 85, 170 and 255, which a two-bit sample can hold exactly.
            const int step = 255 / (levels - 1);
            // Neighbouring pixels differ by 3 levels across and 5 down, so shifted or swapped rows
            // and columns show up as wrong pixels.
            auto v = [&](int k) { return static_cast<unsigned char>(((x * 3 + y * 5 + k) % levels) * step); };
            const unsigned char r = v(0), g = grey ? r : v(1), b = grey ? r : v(2);
            // Alpha varies on its own, apart from the colour: (0,0) gets 15, and (3,2) gets 120 +
            // 140 + 15 = 275, which wraps to 19.
            p.px.push_back({r, g, b, static_cast<unsigned char>(alpha ? (x * 40 + y * 70 + 15) % 256 : 255)});
        }
    return p;
}

// The decoder's expected answer: premultiplied 0xAARRGGBB.
std::vector<std::uint32_t> Expected(const Picture& p) {
    std::vector<std::uint32_t> out;
    // The channels are widened before the shift, as an alpha of 128 or more moved up by 24 bits
    // does not fit a signed int.
    for (const Rgba& c : p.px) out.push_back(std::uint32_t{c.a} << 24 | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
    Image::Premultiply(out.data(), out.size());
    return out;
}

struct Format {
    const char* what;
    // colorType is one of libpng's PNG_COLOR_TYPE values, and bitDepth counts the bits of one
    // sample, or of one index for a palette.
    int colorType, bitDepth;
    bool interlaced;
    bool grey, alpha;
    int levels;  // distinct values a channel may take
};

// libpng calls this with each piece of output. The io pointer is the string that Encode passes to
// png_set_write_fn, so the pieces join up in order.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), n);
}

// Encodes `p` in format `f` with libpng's own writer; palettes carry their alpha in tRNS.
std::string Encode(const Picture& p, const Format& f) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The rows are built completely before writing, because png_write_image goes over them several
    // times when the picture is interlaced.
    std::vector<std::vector<unsigned char>> rows(static_cast<std::size_t>(p.h));
    std::vector<png_color> palette;
    std::vector<png_byte> trans;
    // libpng reports an error by jumping back here, with setjmp then returning non-zero. The write
    // structure is freed and the empty result goes to the caller, where it cannot decode as a PNG.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << f.what;
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int bytesPerSample = f.bitDepth == 16 ? 2 : 1;
    if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Collects the distinct colours, counting the same RGB with another alpha as a new entry.
        // A 13 x 11 picture has 143 pixels, so its palette stays below the 256 entries that eight
        // bits can index.
        for (const Rgba& c : p.px) {
            bool known = false;
            for (std::size_t i = 0; i < palette.size(); ++i)
                known |= palette[i].red == c.r && palette[i].green == c.g && palette[i].blue == c.b && trans[i] == c.a;
            // Both lists grow together: trans[i] is the alpha of palette[i].
            if (!known) palette.push_back({c.r, c.g, c.b}), trans.push_back(c.a);
        }
        // The palette and its alphas have to be set before png_write_info, which writes them out
        // ahead of the pixels.
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
    }
    png_write_info(png, info);
    for (int y = 0; y < p.h; ++y) {
        std::vector<unsigned char>& row = rows[static_cast<std::size_t>(y)];
        std::vector<int> samples;
        for (int x = 0; x < p.w; ++x) {
            const Rgba& c = p.px[static_cast<std::size_t>(y) * p.w + x];
            if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
                // Entries are distinct, so exactly one matches and each pixel adds one index.
                for (std::size_t i = 0; i < palette.size(); ++i)
                    if (palette[i].red == c.r && palette[i].green == c.g && palette[i].blue == c.b && trans[i] == c.a)
                        samples.push_back(static_cast<int>(i));
                continue;
            }
            // The largest sample at this depth: 1, 3, 15, 255 or 65535. With two bits 170 becomes
            // 170 * 3 / 255 = 2, and with 16 bits 65535 / 255 = 257, so 170 becomes 43690, or
            // 0xAAAA. Nothing is rounded away as long as the picture keeps to the levels of its
            // format.
            const int max = (1 << f.bitDepth) - 1;
            auto scale = [&](unsigned char v) { return v * max / 255; };
            if (f.grey) {
                samples.push_back(scale(c.r));
            } else {
                samples.push_back(scale(c.r)), samples.push_back(scale(c.g)), samples.push_back(scale(c.b));
            }
            if (f.alpha) samples.push_back(scale(c.a));
        }
        if (f.bitDepth < 8) {
            // Rounds up to whole bytes: 13 samples of two bits are 26 bits and take 4 bytes. They
            // start at zero because the samples are merged in with OR.
            row.assign((samples.size() * f.bitDepth + 7) / 8, 0);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const std::size_t bit = i * f.bitDepth;
                // PNG puts the leftmost sample in the highest bits of a byte. With two bits,
                // sample 5 starts at bit 10, so it goes into byte 1 and is shifted left by 8 - 2 -
                // 2 = 4.
                row[bit / 8] |= static_cast<unsigned char>(samples[i] << (8 - f.bitDepth - bit % 8));
            }
        } else {
            for (int s : samples) {
                // PNG stores 16-bit samples with the high byte first.
                if (bytesPerSample == 2) row.push_back(static_cast<unsigned char>(s >> 8));
                row.push_back(static_cast<unsigned char>(s & 0xFF));
            }
        }
    }
    // Taken once the rows are finished, since a row that still grows could move its data.
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The levels of a grey format must not exceed what its depth can hold, or Encode would lose values
// and the comparison would fail. The first entry has to stay plain 8-bit RGBA: other tests take it
// as FORMATS[0] for their sample picture.
const Format FORMATS[] = {
    {"RGBA, 8 bits", PNG_COLOR_TYPE_RGBA, 8, false, false, true, 256},
    {"RGB, 8 bits", PNG_COLOR_TYPE_RGB, 8, false, false, false, 256},
    {"grey, 8 bits", PNG_COLOR_TYPE_GRAY, 8, false, true, false, 256},
    {"grey and alpha, 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true, true, 256},
    {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, true, false, 2},
    {"grey, 2 bits", PNG_COLOR_TYPE_GRAY, 2, false, true, false, 4},
    {"grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4, false, true, false, 16},
    {"palette with alpha, 8 bits", PNG_COLOR_TYPE_PALETTE, 8, false, false, true, 4},
    {"palette, 2 bits", PNG_COLOR_TYPE_PALETTE, 2, false, true, false, 2},
    {"RGBA, 16 bits", PNG_COLOR_TYPE_RGBA, 16, false, false, true, 256},
    {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false, false, false, 256},
    {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, false, true, false, 256},
    {"RGBA, interlaced", PNG_COLOR_TYPE_RGBA, 8, true, false, true, 256},
    {"palette, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false, true, 4},
    {"grey, 16 bits, interlaced", PNG_COLOR_TYPE_GRAY, 16, true, true, false, 256},
};

// A 13 x 11 picture: every pass of the interlacing has pixels in it.
Picture ForFormat(const Format& f) { return Make(13, 11, f.grey, f.alpha, f.levels); }

}  // namespace

TEST(PngDecode, EveryFormatGivesTheSamePremultipliedPixels) {
    for (const Format& f : FORMATS) {
        const Picture p = ForFormat(f);
        const std::string bytes = Encode(p, f);
        std::string error;
        const auto image = DecodePng(bytes, 64, error);
        ASSERT_TRUE(image) << f.what << ": " << error;
        EXPECT_EQ(image->width, p.w) << f.what;
        EXPECT_EQ(image->height, p.h) << f.what;
        const auto want = Expected(p);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the size
        // of want.
        ASSERT_EQ(image->pixels.size(), want.size()) << f.what;
        // Stops after three wrong pixels for a format, so one broken format does not flood the
        // output.
        int wrong = 0;
        for (std::size_t i = 0; i < want.size() && wrong < 3; ++i)
            if (image->pixels[i] != want[i])
                ++wrong, ADD_FAILURE() << f.what << ": pixel " << i << " is " << std::hex << image->pixels[i]
                                       << ", expected " << want[i];
    }
}

namespace {
// Returns the offset of the chunk's length field, which is what FixCrc expects, or npos when the
// type is not found.
std::size_t ChunkAt(const std::string& png, const char* type) {
    const std::size_t at = png.find(type);
    return at == std::string::npos ? at : at - 4;  // the chunk starts with its length
}

// The highest byte goes first: 100000 is written as 00 01 86 A0.
void PutBigEndian(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Rewrites a chunk's CRC to match its (changed) contents.
void FixCrc(std::string& s, std::size_t chunk) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::uint32_t length = std::uint32_t{p[chunk]} << 24 | std::uint32_t{p[chunk + 1]} << 16 |
                                 std::uint32_t{p[chunk + 2]} << 8 | p[chunk + 3];
    PutBigEndian(s, chunk + 8 + length, static_cast<std::uint32_t>(crc32(0, p + chunk + 4, length + 4)));
}

// A tEXt chunk placed after IHDR.
std::string WithText(std::string png) {
    // The length byte 0x0b is 11, for "Title", a zero byte and "flags". The count of 19 adds the
    // length and type fields, and is needed because the text contains zero bytes.
    std::string chunk("\0\0\0\x0b" "tEXtTitle\0flags", 19);
    // Room for the CRC, which FixCrc fills in once the chunk is in place.
    chunk += std::string(4, '\0');
    // 33 is the end of IHDR: 8 bytes of signature, then 4 + 4 + 13 + 4 for the chunk.
    png.insert(33, chunk);
    FixCrc(png, 33);
    return png;
}
}  // namespace

TEST(PngDecode, DamagedDataGivesNoPictureAndAReason) {
    const Format& rgba = FORMATS[0];
    const std::string good = Encode(ForFormat(rgba), rgba);
    // An intact text chunk must decode, so that the row with a damaged one below fails for its CRC
    // and not for the chunk being there.
    ASSERT_TRUE([&] {
        std::string e;
        return DecodePng(WithText(good), 64, e).has_value();
    }());
    const std::size_t idat = ChunkAt(good, "IDAT");
    ASSERT_NE(idat, std::string::npos);

    struct Row {
        const char* what;
        std::string bytes;
        int maxSide;
        const char* reason;  // a fragment of the error
    };
    std::vector<Row> rows;
    rows.push_back({"nothing", "", 64, "not a PNG"});
    rows.push_back({"garbage", "GIF89a and then some bytes that are not a picture", 64, "not a PNG"});
    rows.push_back({"the signature alone", good.substr(0, 8), 64, "truncated"});
    rows.push_back({"cut in the middle", good.substr(0, good.size() / 2), 64, "truncated"});
    // The missing byte is the end of IEND's CRC, after the pixels are complete, and the file is
    // still refused.
    rows.push_back({"the last byte missing", good.substr(0, good.size() - 1), 64, "truncated"});
    rows.push_back({"no IEND", good.substr(0, ChunkAt(good, "IEND")), 64, "truncated"});
    std::string badIdat = good;
    // Skips the 8 bytes of length and type and changes the third data byte. The CRC is left as it
    // was, which is what this row tests.
    badIdat[idat + 10] ^= 0x55;
    rows.push_back({"a bad CRC in the pixels", badIdat, 64, "bad CRC in chunk IDAT"});
    std::string badText = WithText(good);
    // The text chunk starts at 33 and its data at 41, so 45 is the last letter of "Title".
    badText[45] ^= 0x01;
    rows.push_back({"a bad CRC in a text chunk", badText, 64, "bad CRC in chunk tEXt"});
    std::string badZlib = good;
    // Overwrites the start of the compressed data, including the two-byte zlib header. The CRC is
    // then made to match, so the data passes that check and fails when it is inflated.
    for (int i = 0; i < 6; ++i) badZlib[idat + 8 + i] = static_cast<char>(0xA5);
    FixCrc(badZlib, idat);
    rows.push_back({"pixels that do not inflate", badZlib, 64, "cannot decode"});
    std::string huge = good;
    // PNG limits a chunk length to 2 to the power 31 minus 1. FixCrc must not be called here, as
    // it would follow this length far beyond the end of the string.
    PutBigEndian(huge, idat, 0xFFFFFFF0u);
    rows.push_back({"a chunk length past the limit", huge, 64, "more than PNG allows"});
    std::string wide = good;
    // IHDR starts at 8 and its data at 16, with the width in the first four bytes. Its CRC is
    // renewed so that the size check is what refuses the picture.
    PutBigEndian(wide, 16, 100000);
    FixCrc(wide, 8);
    rows.push_back({"a side over the limit", wide, 4096, "at most 4096"});
    // The file is undamaged; its width of 13 is one more than the limit passed in.
    rows.push_back({"a side over a small limit", good, 12, "13 x 11 pixels; at most 12"});
    std::string zeroWide = good;
    PutBigEndian(zeroWide, 16, 0);
    FixCrc(zeroWide, 8);
    rows.push_back({"no width", zeroWide, 64, "cannot decode"});
    std::string badType = good;
    // Width and height fill bytes 16 to 23 and the bit depth is at 24, which puts the colour type
    // at 25.
    badType[25] = 5;  // colour type 5 does not exist
    FixCrc(badType, 8);
    rows.push_back({"an unknown colour type", badType, 64, "cannot decode"});
    rows.push_back({"no size allowed", good, 0, "no picture size"});

    for (const Row& r : rows) {
        std::string error;
        const auto image = DecodePng(r.bytes, r.maxSide, error);
        EXPECT_FALSE(image) << r.what;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.what << ": \"" << error << "\"";
    }
}

TEST(ScaleImage, BoxFilterAveragesTheAreaEachPixelCovers) {
    Image src;
    src.width = 4;
    src.height = 2;
    src.pixels.assign(8, 0);
    // Values are premultiplied: 0x80800000 is pure red at half alpha, its red already scaled down
    // to 0x80.
    const std::uint32_t row0[4] = {0xFF000000u, 0xFF0000FFu, 0xFFFF0000u, 0x80800000u};
    const std::uint32_t row1[4] = {0xFF000000u, 0xFF0000FFu, 0x00000000u, 0x80800000u};
    for (int x = 0; x < 4; ++x) src.pixels[x] = row0[x], src.pixels[4 + x] = row1[x];

    const Image half = engine::ScaleImage(src, 2, 1);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(half.pixels[0], 0xFF000080u);  // black and blue: half blue (127.5 rounds up)
    // Red, clear, and two half-transparent reds: premultiplied averages (127.75 rounds up).
    EXPECT_EQ(half.pixels[1], 0x80800000u);

    // Three to two: the middle pixel is split between both.
    Image line;
    line.width = 3;
    line.height = 1;
    line.pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    const Image two = engine::ScaleImage(line, 2, 1);
    // Each result covers one and a half source pixels. The first is one part red and half a part
    // green: 255 / 1.5 = 170, or AA, and 127.5 / 1.5 = 85, or 55. The second mirrors it with green
    // and blue.
    EXPECT_EQ(two.pixels[0], 0xFFAA5500u);
    EXPECT_EQ(two.pixels[1], 0xFF0055AAu);

    // A target side of zero and an empty source both give an empty image.
    EXPECT_TRUE(engine::ScaleImage(src, 0, 4).Empty());
    EXPECT_TRUE(engine::ScaleImage(Image{}, 4, 4).Empty());
}

TEST(ScaleImage, ASolidPictureStaysSolidAtAnySize) {
    Image src;
    src.width = 7;
    src.height = 5;
    src.pixels.assign(35, 0xC0603010u);
    // Smaller, unchanged, a single pixel and larger. From 7 to 3 the pixels are split unevenly, so
    // weights that do not add up to one would shift the colour.
    for (auto [w, h] : {std::pair{3, 2}, {7, 5}, {1, 1}, {20, 9}}) {
        const Image out = engine::ScaleImage(src, w, h);
        ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(w * h));
        for (std::uint32_t p : out.pixels) EXPECT_EQ(p, 0xC0603010u) << w << "x" << h;
    }
}

TEST(PictureFiles, EachFileIsReadOnceAtEachSize) {
    TempDir dir;
    const Format& rgba = FORMATS[0];
    const std::string bytes = Encode(ForFormat(rgba), rgba);
    std::ofstream(dir.File("flag.png"), std::ios::binary) << bytes;
    // 40 bytes hold the signature, the whole IHDR and 7 bytes of the next chunk, so the header is
    // sound and the file ends too early.
    std::ofstream(dir.File("bad.png"), std::ios::binary) << bytes.substr(0, 40);

    // Set up before the first Get, since the counts at the end depend on seeing each line logged.
    LogCapture log;
    engine::PictureFiles files;
    const auto a = files.Get(dir.File("flag.png"), 8, 6);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 8);
    EXPECT_EQ(a->height, 6);
    EXPECT_EQ(files.Get(dir.File("flag.png"), 8, 6), a);
    // Zero for both sides asks for the picture's own size, which is kept as an entry apart from
    // the 8 x 6 one.
    const auto own = files.Get(dir.File("flag.png"), 0, 0);
    ASSERT_TRUE(own);
    EXPECT_NE(own, a);
    EXPECT_EQ(own->width, 13);

    // A file changed on disk is not read again: the cache holds what it read.
    std::ofstream(dir.File("flag.png"), std::ios::binary | std::ios::trunc) << "gone";
    EXPECT_EQ(files.Get(dir.File("flag.png"), 8, 6), a);

    // Failures are remembered as well. bad.png is asked for six times at two sizes, yet it may be
    // logged once, so its failure counts for the file and not for one size.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(files.Get(dir.File("missing.png"), 8, 6));
        EXPECT_FALSE(files.Get(dir.File("bad.png"), 8, 6));
        EXPECT_FALSE(files.Get(dir.File("bad.png"), 4, 4));
    }
    auto count = [&](const std::string& fragment) {
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    };
    EXPECT_EQ(count("missing.png"), 1);
    EXPECT_EQ(count("bad.png"), 1);
    EXPECT_TRUE(log.Contains("truncated"));
}

// Pixels of a shorter picture under a taller one's header: every chunk is sound, the rows are not.
TEST(PngDecode, TooFewRowsIsAFault) {
    // Both pictures share format and width, so their rows are equally long and the number of rows
    // is the one thing that does not fit.
    const Format& rgba = FORMATS[0];
    const std::string tall = Encode(Make(13, 11, false, true), rgba);
    const std::string shortOne = Encode(Make(13, 5, false, true), rgba);
    const std::size_t tallIdat = ChunkAt(tall, "IDAT"), shortIdat = ChunkAt(shortOne, "IDAT");
    const std::size_t shortEnd = ChunkAt(shortOne, "IEND");
    // Takes the signature and header of the 13 x 11 picture, the pixel chunks of the 13 x 5 one,
    // and the end chunk of the first. Whole chunks are moved, so their CRCs still match, and the
    // decoder runs out of rows after 5 of the 11 it was promised.
    const std::string mixed = tall.substr(0, tallIdat) + shortOne.substr(shortIdat, shortEnd - shortIdat) +
                              tall.substr(ChunkAt(tall, "IEND"));
    std::string error;
    EXPECT_FALSE(DecodePng(mixed, 64, error));
    EXPECT_NE(error.find("cannot decode"), std::string::npos) << error;
}
