#include "platform/render/PngDecode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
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

namespace {
// libpng's state for one picture. libpng reports errors by jumping back to the setjmp of the
// function that called it; only Begin and Finish call it, and they hold nothing that needs a
// destructor, so the jump skips none (the picture's storage belongs to their caller).
struct Reader {
    const unsigned char* data = nullptr;
    std::size_t size = 0, at = 0;
    char message[160] = "";
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    std::size_t rowBytes = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->size - r->at < n) png_error(png, "the data ends early");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

void OnError(png_structp png, png_const_charp text) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", text ? text : "unknown fault");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // damage that matters is an error

// Reads the header and sets the conversions to 8-bit B, G, R, A (A, R, G, B on a big-endian
// machine), so every format, interlaced or not, ends in the same 32-bit words.
bool Begin(Reader& r, int maxSide) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_user_limits(r.png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_read_info(r.png, r.info);
    const png_byte type = png_get_color_type(r.png, r.info);
    png_set_expand(r.png);  // palettes, small greys and tRNS keys to 8-bit channels with alpha
    if (png_get_bit_depth(r.png, r.info) == 16) png_set_scale_16(r.png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    if (std::endian::native == std::endian::little)
        png_set_bgr(r.png);
    else
        png_set_swap_alpha(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    r.width = png_get_image_width(r.png, r.info);
    r.height = png_get_image_height(r.png, r.info);
    r.rowBytes = png_get_rowbytes(r.png, r.info);
    return true;
}

bool Finish(Reader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}
}  // namespace

std::optional<Image> DecodePng(std::string_view bytes, int maxSide, std::string& error) {
    if (maxSide <= 0) {
        error = "no picture size is allowed";
        return std::nullopt;
    }
    if (!CheckChunks(bytes, error)) return std::nullopt;
    // The header's size is checked before libpng reads it, so the limit is told in our words.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 24 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        const std::uint32_t w = BigEndian32(p + 16), h = BigEndian32(p + 20);
        const auto side = static_cast<std::uint32_t>(maxSide);
        if (w > side || h > side) {
            error = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
                    std::to_string(maxSide) + " on a side";
            return std::nullopt;
        }
    }
    Reader r;
    r.data = p;
    r.size = bytes.size();
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        error = "out of memory for the PNG reader";
        return std::nullopt;
    }
    png_set_read_fn(r.png, &r, ReadBytes);
    std::optional<Image> out;
    if (Begin(r, maxSide)) {
        if (r.width == 0 || r.height == 0 || r.rowBytes != static_cast<std::size_t>(r.width) * 4) {
            std::snprintf(r.message, sizeof r.message, "unexpected layout of %u x %u pixels", r.width, r.height);
        } else {
            out.emplace();
            out->width = static_cast<int>(r.width);
            out->height = static_cast<int>(r.height);
            out->pixels.resize(static_cast<std::size_t>(r.width) * r.height);
            std::vector<png_bytep> rows(r.height);
            for (png_uint_32 y = 0; y < r.height; ++y)
                rows[y] = reinterpret_cast<png_bytep>(out->pixels.data() + static_cast<std::size_t>(y) * r.width);
            if (!Finish(r, rows.data())) out.reset();
        }
    }
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    if (!out) {
        error = std::string("cannot decode the PNG: ") + r.message;
        return std::nullopt;
    }
    Image::Premultiply(out->pixels.data(), out->pixels.size());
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
