/*
 * Cuts the logo frame out of the sprite sheet and scales it to a square icon. FromSheet reads the
 * sheet's description and pixels from disk, while FromAtlas uses pixels already in memory. Both
 * check size and frame first, then give Shrink a small function that returns one pixel as straight
 * floats, so the averaging need not know how pixels are stored. On failure both return nothing and
 * leave the reason in `error`.
 */
#include "app/AppIcon.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/render/SheetPixels.h"
#include "platform/render/SpriteSheet.h"

namespace {
// A file that cannot be opened gives an empty vector, not an exception.
std::vector<unsigned char> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One pixel of the decoded sheet as straight R, G, B, A floats.
struct Pixel {
    float r, g, b, a;
};
Pixel At(const std::vector<unsigned char>& px, int width, engine::SheetPixelLayout layout, int x,
         int y) {
    // The cast comes before the multiplication so that large sheets do not overflow an int. In a
    // sheet 4096 wide, pixel (10, 2) starts at byte (2 * 4096 + 10) * 4 = 32808.
    const unsigned char* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
    if (layout == engine::SheetPixelLayout::Rgba8)
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    // 0xAARRGGBB, little-endian, premultiplied.
    const float a = p[3] / 255.0f;
    // No colour can be recovered at zero alpha, and the divisions below need a nonzero one.
    if (a <= 0) return {0, 0, 0, 0};
    // Blue comes first in memory, so red is p[2]. Dividing by alpha undoes the premultiplying: red
    // 64 at alpha 128 becomes 0.5. The cap holds results that rounding pushed above 1.
    return {std::min(1.0f, p[2] / 255.0f / a), std::min(1.0f, p[1] / 255.0f / a),
            std::min(1.0f, p[0] / 255.0f / a), a};
}

// Each icon pixel averages the frame's pixels under it: a clean shrink of a large logo.
template <class PixelAt>
AppIcon Shrink(const engine::SpriteFrame& f, int size, PixelAt at) {
    AppIcon icon;
    icon.size = size;
    icon.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    // Frame pixels per icon pixel, separately for each axis: a frame that is not square is
    // stretched to fill the square.
    const float sx = static_cast<float>(f.w) / size, sy = static_cast<float>(f.h) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The box runs from x0 up to but not including x1. At sx 1.5, icon column 0 reads
            // frame column 0 and column 1 reads 1 and 2. When enlarging, max keeps one pixel in
            // the box, so n is never zero.
            const int x0 = f.x + static_cast<int>(x * sx),
                      x1 = std::max(x0 + 1, f.x + static_cast<int>((x + 1) * sx));
            const int y0 = f.y + static_cast<int>(y * sy),
                      y1 = std::max(y0 + 1, f.y + static_cast<int>((y + 1) * sy));
            float r = 0, g = 0, b = 0, a = 0;
            for (int v = y0; v < y1; ++v)
                for (int u = x0; u < x1; ++u) {
                    const Pixel p = at(u, v);
                    // Colours are weighted by alpha so that transparent pixels do not tint the
                    // edges. An opaque red pixel beside a clear one gives full red with alpha 0.5,
                    // stored as 128.
                    r += p.r * p.a, g += p.g * p.a, b += p.b * p.a, a += p.a;
                }
            const float n = static_cast<float>((x1 - x0) * (y1 - y0));
            unsigned char* out = &icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            auto byte = [](float v) {
                return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            out[0] = a > 0 ? byte(r / a) : 0;
            out[1] = a > 0 ? byte(g / a) : 0;
            out[2] = a > 0 ? byte(b / a) : 0;
            out[3] = byte(a / n);
        }
    return icon;
}
}  // namespace

std::optional<AppIcon> AppIcon::FromSheet(const std::filesystem::path& resources, int size,
                                          std::string& error) {
    if (size < 16 || size > 1024) {
        error = "icon size must be 16 to 1024";
        return std::nullopt;
    }
    const auto json = ReadBytes(resources / "sprites" / "sheet.json");
    engine::SpriteSheet sheet;
    // The order matters: the frame is fetched below only once the sheet has parsed and is known to
    // hold it.
    if (json.empty() || !sheet.Parse(std::string(json.begin(), json.end())) || !sheet.Has(FRAME)) {
        error =
            "no " + std::string(FRAME) + " in " + (resources / "sprites" / "sheet.json").string();
        return std::nullopt;
    }
    const engine::SpriteFrame& f = *sheet.Frame(FRAME);
    const auto file = ReadBytes(resources / "sprites" / sheet.ImageFile());
    const auto header = engine::ReadSheetPixelsHeader(file, error);
    if (!header) return std::nullopt;
    // The rectangle comes from the JSON and the size from the pixel file, so they may disagree;
    // Shrink reads pixels without checking bounds.
    if (f.x < 0 || f.y < 0 || f.w <= 0 || f.h <= 0 || f.x + f.w > header->width ||
        f.y + f.h > header->height) {
        error = "the logo frame lies outside the sheet";
        return std::nullopt;
    }
    std::vector<unsigned char> pixels(header->DecodedBytes());
    if (!engine::DecodeSheetPixels(file, *header, pixels.data(), header->width * 4, error))
        return std::nullopt;

    return Shrink(f, size, [&](int u, int v) { return At(pixels, header->width, header->layout, u, v); });
}

std::optional<AppIcon> AppIcon::FromAtlas(const std::uint32_t* argb, int width, int height,
                                          const engine::SpriteSheet& sheet, int size, std::string& error) {
    const engine::SpriteFrame* f = sheet.Has(FRAME) ? sheet.Frame(FRAME) : nullptr;
    if (!argb || !f || f->x < 0 || f->y < 0 || f->w <= 0 || f->h <= 0 || f->x + f->w > width ||
        f->y + f->h > height || size < 16 || size > 1024) {
        error = "no usable " + std::string(FRAME) + " in the loaded sheet";
        return std::nullopt;
    }
    return Shrink(*f, size, [&](int u, int v) {
        // Shifts pick the channels from the word's value, so byte order plays no part here:
        // 0x80400000 has alpha 128 and red 64, a straight red of 0.5.
        const std::uint32_t p = argb[static_cast<std::size_t>(v) * width + u];
        const float al = (p >> 24) / 255.0f;
        if (al <= 0) return Pixel{0, 0, 0, 0};
        return Pixel{std::min(1.0f, ((p >> 16) & 0xFF) / 255.0f / al), std::min(1.0f, ((p >> 8) & 0xFF) / 255.0f / al),
                     std::min(1.0f, (p & 0xFF) / 255.0f / al), al};
    });
}
