#include "platform/render/PngDecode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

namespace {
constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigEndian32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string ChunkName(const unsigned char* type) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = type[i];
        name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? static_cast<char>(c) : '?';
    }
    return name;
}

// Walks the chunks before libpng sees them: libpng passes over a damaged ancillary chunk, and its
// message for a cut-off file does not say where.
bool CheckChunks(std::string_view bytes, std::string& error) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < sizeof SIGNATURE || std::memcmp(p, SIGNATURE, sizeof SIGNATURE) != 0) {
        error = "not a PNG (no PNG signature)";
        return false;
    }
    std::size_t at = sizeof SIGNATURE;
    while (true) {
        if (n - at < 12) {
            error = "truncated: the data ends " + std::to_string(n - at) + " bytes into a chunk header, before IEND";
            return false;
        }
        const std::uint32_t length = BigEndian32(p + at);
        const unsigned char* type = p + at + 4;
        const std::string name = ChunkName(type);
        if (length > 0x7FFFFFFFu) {
            error = "chunk " + name + " claims " + std::to_string(length) + " bytes, more than PNG allows";
            return false;
        }
        if (n - at - 12 < length) {
            error = "truncated: chunk " + name + " needs " + std::to_string(length) + " bytes and " +
                    std::to_string(n - at - 12) + " are left";
            return false;
        }
        const std::uint32_t stored = BigEndian32(p + at + 8 + length);
        const auto computed = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), type, length + 4));
        if (stored != computed) {
            error = "bad CRC in chunk " + name;
            return false;
        }
        at += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0) return true;
    }
}
}  // namespace

std::optional<Image> DecodePng(std::string_view bytes, int maxSide, std::string& error) {
    if (maxSide <= 0) {
        error = "no picture size is allowed";
        return std::nullopt;
    }
    if (!CheckChunks(bytes, error)) return std::nullopt;
    // The simplified reader keeps libpng's error jumps inside libpng, so nothing jumps over our frames.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = std::string("unreadable PNG: ") + png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    const auto side = static_cast<png_uint_32>(maxSide);
    if (png.width == 0 || png.height == 0 || png.width > side || png.height > side) {
        error = "the picture is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                " pixels; at most " + std::to_string(maxSide) + " on a side";
        png_image_free(&png);
        return std::nullopt;
    }
    // 0xAARRGGBB words: B, G, R, A bytes in a little-endian word.
    png.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // Sixteen-bit files without colour information are taken as sRGB, as editors write them.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Image out;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
        error = std::string("cannot decode the PNG: ") + png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    Image::Premultiply(out.pixels.data(), out.pixels.size());
    return out;
}

namespace {
// The source pixels that output pixel i of n covers out of m, each with its share of the area.
struct Taps {
    std::vector<int> first, count;
    std::vector<float> weight;  // count[i] weights for output i, one after the other
    std::vector<std::size_t> start;
};

Taps BoxTaps(int m, int n) {
    Taps t;
    const double step = static_cast<double>(m) / n;
    for (int i = 0; i < n; ++i) {
        const double lo = i * step, hi = (i + 1) * step;
        const int j0 = static_cast<int>(std::floor(lo));
        const int j1 = std::min(m, static_cast<int>(std::ceil(hi)));
        t.first.push_back(j0);
        t.count.push_back(j1 - j0);
        t.start.push_back(t.weight.size());
        for (int j = j0; j < j1; ++j)
            t.weight.push_back(static_cast<float>((std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j))) / step));
    }
    return t;
}
}  // namespace

Image ScaleImage(const Image& image, int w, int h) {
    Image out;
    if (w <= 0 || h <= 0 || image.Empty()) return out;
    const int sw = image.width, sh = image.height;
    const Taps across = BoxTaps(sw, w), down = BoxTaps(sh, h);
    // Across first, into four floats a pixel: a, r, g, b.
    std::vector<float> rows(static_cast<std::size_t>(w) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(y) * sw;
        float* dst = rows.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* wt = across.weight.data() + across.start[x];
            for (int k = 0; k < across.count[x]; ++k) {
                const std::uint32_t p = src[across.first[x] + k];
                acc[0] += wt[k] * static_cast<float>(p >> 24);
                acc[1] += wt[k] * static_cast<float>((p >> 16) & 0xFF);
                acc[2] += wt[k] * static_cast<float>((p >> 8) & 0xFF);
                acc[3] += wt[k] * static_cast<float>(p & 0xFF);
            }
            std::copy(acc, acc + 4, dst + x * 4);
        }
    }
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    for (int y = 0; y < h; ++y) {
        const float* wt = down.weight.data() + down.start[y];
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < down.count[y]; ++k) {
                const float* p = rows.data() + (static_cast<std::size_t>(down.first[y] + k) * w + x) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += wt[k] * p[c];
            }
            const std::uint32_t a = byte(acc[0]);
            // Premultiplied: no colour above its alpha, whatever the rounding did.
            const std::uint32_t r = std::min(a, byte(acc[1])), g = std::min(a, byte(acc[2])), b = std::min(a, byte(acc[3]));
            out.pixels[static_cast<std::size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return out;
}

}  // namespace engine
