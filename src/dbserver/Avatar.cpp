/*
 * Turns a player id into a picture. The id's SHA-256 hash supplies the choices: bytes 0 and 1 set
 * the hue, and bytes 2 to 5 feed the block pattern. DrawAvatar tests nine sample points per pixel
 * against the grid, shades those that hit a block and averages them into RGB bytes, which
 * AvatarPng encodes in memory. No clock, random source or stored state takes part, so equal ids
 * and sizes give equal pixels. AvatarSide stands apart and turns a query text into a side length.
 */
#include "dbserver/Avatar.h"

#include <nettle/sha2.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace dbserver {

namespace {

// Channels run from 0 to 1 until DrawAvatar scales them to bytes.
struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// hue in degrees, saturation and lightness 0 to 1
Rgb FromHsl(float hue, float s, float l) {
    // With s 0.62 and l 0.52, c is 0.96 * 0.62 = 0.5952 and m is 0.2224, so hue 0 gives about
    // (0.82, 0.22, 0.22).
    float c = (1 - std::fabs(2 * l - 1)) * s;
    float h = hue / 60.0f;
    float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    Rgb rgb = h < 1   ? Rgb{c, x, 0}
              : h < 2 ? Rgb{x, c, 0}
              : h < 3 ? Rgb{0, c, x}
              : h < 4 ? Rgb{0, x, c}
              : h < 5 ? Rgb{x, 0, c}
                      : Rgb{c, 0, x};
    float m = l - c / 2;
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

constexpr Rgb WHITE{1, 1, 1}, BLACK{0, 0, 0};
constexpr int GRID = 5;
constexpr int SAMPLES = 3;  // per axis, for smooth corners and bevel edges

// Which of the 5 x 5 cells hold a block: three columns from the hash, mirrored onto the other
// two, with enough blocks that every id shows a figure.
std::array<bool, GRID * GRID> Pattern(const unsigned char* hash) {
    auto bits = static_cast<uint32_t>(hash[2] | hash[3] << 8);
    auto count = [](uint32_t b) { return __builtin_popcount(b & 0x7fff); };
    // OR can only add blocks. The mask on the next line sets bits 2, 5, 8, 11 and 14, column 2 of
    // each row, so at least five bits are set in the end.
    if (count(bits) < 5) bits |= static_cast<uint32_t>(hash[4] | hash[5] << 8);
    if (count(bits) < 5) bits |= 0x4924;  // the middle column, top to bottom
    std::array<bool, GRID * GRID> on{};
    for (int row = 0; row < GRID; ++row)
        for (int col = 0; col < 3; ++col) {
            bool set = (bits >> (row * 3 + col)) & 1;
            // Column 0 is copied to 4 and column 1 to 3, while column 2 lands on itself.
            on[row * GRID + col] = on[row * GRID + (GRID - 1 - col)] = set;
        }
    return on;
}

// True when (x, y) lies inside the square [0, 1]^2 with corners rounded by radius.
bool InRoundedSquare(float x, float y, float radius) {
    if (x < 0 || y < 0 || x > 1 || y > 1) return false;
    // dx and dy are zero except near an edge, so the circle test bites at the corners. With radius
    // 0.2, (0.05, 0.05) gives 0.045 > 0.04 and is outside; (0.05, 0.5) gives 0.0225 and is inside.
    float dx = std::max({radius - x, x - (1 - radius), 0.0f});
    float dy = std::max({radius - y, y - (1 - radius), 0.0f});
    return dx * dx + dy * dy <= radius * radius;
}

// The colour of a block at (u, v) inside it: a face that lightens towards the top, a light bevel
// on the top and left edges and a dark one on the bottom and right.
Rgb BlockShade(Rgb base, float u, float v) {
    constexpr float BEVEL = 0.13f;
    float edge = std::min({u, v, 1 - u, 1 - v});
    if (edge < BEVEL) {
        // Compares the nearest top or left edge with the nearest bottom or right one; a tie at a
        // corner goes to the light side.
        bool lit = std::min(u, v) <= std::min(1 - u, 1 - v);
        return lit ? Mix(base, WHITE, 0.45f) : Mix(base, BLACK, 0.30f);
    }
    return Mix(base, WHITE, 0.22f * (1 - v));
}

}  // namespace

int AvatarSide(const std::string* text) {
    if (!text || text->empty()) return DEFAULT_AVATAR_SIDE;
    size_t i = (*text)[0] == '-' || (*text)[0] == '+' ? 1 : 0;
    // A sign with no digits after it is not a number.
    if (i == text->size()) return DEFAULT_AVATAR_SIDE;
    long long value = 0;
    for (; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c < '0' || c > '9') return DEFAULT_AVATAR_SIDE;
        // Holding the value at 257 prevents overflow on long input while the loop still checks the
        // remaining characters: "999999" ends as 256, "999999x" as the default.
        value = std::min<long long>(value * 10 + (c - '0'), MAX_AVATAR_SIDE + 1);  // saturates
    }
    if ((*text)[0] == '-') value = -value;
    return static_cast<int>(std::clamp<long long>(value, MIN_AVATAR_SIDE, MAX_AVATAR_SIDE));
}

std::vector<uint8_t> DrawAvatar(std::string_view id, int width, int height) {
    width = std::clamp(width, MIN_AVATAR_SIDE, MAX_AVATAR_SIDE);
    height = std::clamp(height, MIN_AVATAR_SIDE, MAX_AVATAR_SIDE);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, id.size(), reinterpret_cast<const uint8_t*>(id.data()));
    unsigned char hash[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof hash, hash);
    const float hue = static_cast<float>((hash[0] | hash[1] << 8) % 360);
    const Rgb block = FromHsl(hue, 0.62f, 0.52f);
    const Rgb ground = FromHsl(hue, 0.35f, 0.93f);
    const auto on = Pattern(hash);

    // The figure fills a centred square with a margin; each cell holds a block with a gap.
    const float side = static_cast<float>(std::min(width, height));
    const float margin = side * 0.1f;
    const float cell = (side - 2 * margin) / GRID;
    const float gap = cell * 0.07f;
    // The shorter side sets the scale and the longer one is centred: 200 x 100 gives side 100,
    // margin 10, cell 16, left 60 and top 10.
    const float left = (static_cast<float>(width) - side) / 2 + margin;
    const float top = (static_cast<float>(height) - side) / 2 + margin;

    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    // Samples sit at 1/6, 1/2 and 5/6 of the pixel, symmetric about its centre.
                    float x = static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / SAMPLES;
                    float y = static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / SAMPLES;
                    Rgb c = ground;
                    // floor matters left of the figure: a plain cast would turn -0.5 into column 0
                    // and draw there.
                    int col = static_cast<int>(std::floor((x - left) / cell));
                    int row = static_cast<int>(std::floor((y - top) / cell));
                    if (col >= 0 && col < GRID && row >= 0 && row < GRID && on[row * GRID + col]) {
                        float size = cell - 2 * gap;
                        // In the gap around a block u or v falls outside 0 to 1, so
                        // InRoundedSquare rejects the point and the ground shows.
                        float u = (x - left - static_cast<float>(col) * cell - gap) / size;
                        float v = (y - top - static_cast<float>(row) * cell - gap) / size;
                        if (InRoundedSquare(u, v, 0.2f)) c = BlockShade(block, u, v);
                    }
                    sum.r += c.r, sum.g += c.g, sum.b += c.b;
                }
            }
            // Averages the nine samples and converts to the byte range in one factor.
            constexpr float SCALE = 255.0f / (SAMPLES * SAMPLES);
            const size_t at =
                static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px);
            uint8_t* out = &rgb[at * 3];
            out[0] = static_cast<uint8_t>(std::lround(std::clamp(sum.r * SCALE, 0.0f, 255.0f)));
            out[1] = static_cast<uint8_t>(std::lround(std::clamp(sum.g * SCALE, 0.0f, 255.0f)));
            out[2] = static_cast<uint8_t>(std::lround(std::clamp(sum.b * SCALE, 0.0f, 255.0f)));
        }
    }
    return rgb;
}

std::string AvatarPng(std::string_view id, int width, int height) {
    // Clamped here as well, so the size given to the encoder matches the buffer DrawAvatar
    // returns: 1000 becomes 256 in both.
    width = std::clamp(width, MIN_AVATAR_SIDE, MAX_AVATAR_SIDE);
    height = std::clamp(height, MIN_AVATAR_SIDE, MAX_AVATAR_SIDE);
    const std::vector<uint8_t> pixels = DrawAvatar(id, width, height);
    // libpng needs the structure zeroed before its first use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // This macro takes the addresses of image and size itself; the call only measures, and the
    // later one writes.
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    // The write sets size to the bytes actually used, so any excess is cut off.
    out.resize(size);
    return out;
}

}  // namespace dbserver
