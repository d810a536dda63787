/*
 * Builds a list of draw ops from the scene and has the compositor paint them. Init loads the
 * sprite atlas and must come before drawing. Draw and Screenshot both go through BuildOps, which
 * makes one op per visible item: its local rectangle is projected to target pixels, turned into
 * one or more blits, then trimmed to its clip. Draw passes the ops to the compositor that
 * remembers the window, while Screenshot paints them all into a buffer of its own. Both refill the
 * same item list and ops.
 */
#include "platform/render/sdl/SdlRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/engine/Engine.h"
#include "platform/render/BlitClip.h"
#include "platform/render/Picture.h"
#include "platform/render/RenderList.h"
#include "platform/render/Renderable.h"
#include "platform/render/SpriteSheet.h"
#include "platform/render/sdl/PngFile.h"
#include "platform/render/SheetPixels.h"
#include "platform/services/Log.h"
#include "platform/services/Resources.h"

namespace engine {

namespace {
// Each channel is clamped and rounded to the nearest byte: white at alpha 0.5 gives 0x80FFFFFF.
// The colour is not multiplied by its alpha here.
std::uint32_t ToArgb(Color c) {
    auto b = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return b(c.a) << 24 | b(c.r) << 16 | b(c.g) << 8 | b(c.b);
}
// Screen pixels per local unit along the map's y axis (what text is rasterised at).
float VerticalScale(const Affine& m) { return std::sqrt(m.m[0][1] * m.m[0][1] + m.m[1][1] * m.m[1][1]); }
// Kept apart from the vertical scale, since a map may stretch the two axes differently.
float HorizontalScale(const Affine& m) { return std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0]); }

// Where the corners of a local rectangle land in target pixels.
struct Corners {
    // Three corners are enough: under an affine map the fourth is topRight + bottomLeft - topLeft.
    Vec2 topLeft, topRight, bottomLeft;
    // Upright and not mirrored: drawn on whole pixels, so still pictures stay still.
    bool Upright() const {
        return std::fabs(topRight.y - topLeft.y) < 1e-3f && std::fabs(bottomLeft.x - topLeft.x) < 1e-3f &&
               topRight.x > topLeft.x && bottomLeft.y > topLeft.y;
    }
};

// For `l` = {0, 0, 10, 4} the mapped points are (0, 4), (10, 4) and (0, 0), in that order.
Corners Project(const Affine& m, float scale, Vec2 offset, Rect l) {
    auto at = [&](float x, float y) {
        const Vec3 p = m.Apply({x, y, 0});
        return Vec2{p.x * scale + offset.x, p.y * scale + offset.y};
    };
    // Local y grows upwards: the texture's first row is the rectangle's top edge.
    return {at(l.x, l.y + l.h), at(l.x + l.w, l.y + l.h), at(l.x, l.y)};
}

// The clamp keeps far-off coordinates within the range of int before the conversion.
int Snap(float v) { return static_cast<int>(std::lround(std::clamp(v, -1e7f, 1e7f))); }

// The blit of `src` texels onto a projected rectangle; upright ones on whole pixels.
Blit Place(const Image& image, PixelRect src, const Corners& c, std::uint32_t tint) {
    if (c.Upright()) {
        // Edges are rounded, not sizes: a span from 10.4 to 20.6 covers 10 to 21 and is 11 pixels
        // wide. Rectangles that share an edge therefore share its pixel.
        const int x0 = Snap(c.topLeft.x), y0 = Snap(c.topLeft.y);
        return Blit::Fit(image, src, {x0, y0, Snap(c.topRight.x) - x0, Snap(c.bottomLeft.y) - y0}, tint);
    }
    Blit b;
    b.image = &image;
    b.src = src;
    // `a` and `c` are the step in target pixels for one texel along a row, `b` and `d` for one
    // texel down a column: 64 texels across 128 pixels give a step of 2. `src` must not be empty,
    // since its sides divide.
    b.a = (c.topRight.x - c.topLeft.x) / src.w;
    b.c = (c.topRight.y - c.topLeft.y) / src.w;
    b.b = (c.bottomLeft.x - c.topLeft.x) / src.h;
    b.d = (c.bottomLeft.y - c.topLeft.y) / src.h;
    b.tx = c.topLeft.x;
    b.ty = c.topLeft.y;
    b.tint = tint;
    return b;
}

// The sheet's pixels, premultiplied and held once, in the atlas.
bool LoadAtlas(const Resources& resources, const SpriteSheet& sheet, Image& atlas) {
    const auto file = resources.Find("sprites/" + sheet.ImageFile(), {});
    // Stays the logged reason when no file is found; otherwise the header reader and the decoder
    // are handed `error` for theirs.
    std::string error = "missing";
    std::vector<unsigned char> bytes;
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) bytes.clear();
    }
    std::optional<SheetPixelsHeader> header;
    if (file) header = ReadSheetPixelsHeader(bytes, error);
    if (header) {
        atlas.width = header->width;
        atlas.height = header->height;
        atlas.pixels.resize(static_cast<std::size_t>(header->width) * header->height);
        // Decoded straight into the atlas, whose pixels are 32-bit words, hence rows of width * 4
        // bytes. A failure drops the header, so the branch below empties the half-filled atlas and
        // AddSprite then draws nothing.
        if (!DecodeSheetPixels(bytes, *header, reinterpret_cast<unsigned char*>(atlas.pixels.data()),
                               header->width * 4, error))
            header.reset();
    }
    if (!header) {
        atlas = {};
        Log::Error("Sprite sheet pixels " + (file ? file->string() : sheet.ImageFile()) + ": " + error +
                   "; no sprites will show");
        return false;
    }
    if (header->layout == SheetPixelLayout::Rgba8) {
        // An older straight-alpha sheet: converted once here instead of by the sheet's tool.
        std::vector<unsigned char> rgba(header->DecodedBytes());
        // The bytes are copied out first so that the conversion does not read from the words it is
        // writing.
        std::memcpy(rgba.data(), atlas.pixels.data(), rgba.size());
        RgbaToPremultipliedArgb(rgba.data(), atlas.pixels.data(), atlas.pixels.size());
    }
    return true;
}
}  // namespace

bool SdlRenderer::Init(const Resources& resources, const SpriteSheet& s) {
    // Only the address is kept, so the sheet must outlive the drawing done with it.
    sheet = &s;
    text.Init(resources.Late());
    return LoadAtlas(resources, s, atlas);
}

void SdlRenderer::AddSprite(DrawOp& op, const DrawItem& item, float scale, Vec2 offset) const {
    if (atlas.Empty()) return;
    const SpriteFrame& f = *item.frame;
    // The cast relies on BuildOps sending only items with a frame here.
    const auto* sprite = static_cast<const Sprite*>(item.source);
    const std::uint32_t tint = ToArgb(sprite->color);
    const Rect l = item.local;
    if (!f.Sliced()) {
        op.blits.push_back(Place(atlas, {f.x, f.y, f.w, f.h}, Project(item.toScreen, scale, offset, l), tint));
        return;
    }
    // Nine slices: the corners keep their size, the edges and middle stretch.
    const float perPixel = 100.0f / f.ppu * sprite->UnitsPerPixel();
    // Borders go from texels to local units: with `ppu` 200 and one unit per pixel, a 12-texel
    // border is 6 units wide.
    float bl = f.border[0] * perPixel, bt = f.border[1] * perPixel, br = f.border[2] * perPixel,
          bb = f.border[3] * perPixel;
    // Shrinks opposite borders together when the rectangle is too small for them: two of 30 in a
    // width of 40 are scaled by 2/3 to 20 each, leaving no middle. The tiny lower limit avoids
    // dividing by zero when there are no borders.
    const float fitX = std::min(1.0f, l.w / std::max(bl + br, 1e-6f));
    const float fitY = std::min(1.0f, l.h / std::max(bt + bb, 1e-6f));
    bl *= fitX, br *= fitX, bt *= fitY, bb *= fitY;
    const float xs[4] = {l.x, l.x + bl, l.x + l.w - br, l.x + l.w};
    const float ys[4] = {l.y + l.h, l.y + l.h - bt, l.y + bb, l.y};  // top to bottom in local units
    // Texel cuts matching `xs`: a frame at x 100, 60 wide with borders of 20, is cut at 100, 120,
    // 140 and 160.
    const int us[4] = {f.x, f.x + f.border[0], f.x + f.w - f.border[2], f.x + f.w};
    const int vs[4] = {f.y, f.y + f.border[1], f.y + f.h - f.border[3], f.y + f.h};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // `ys` runs downwards from the top, so the cell's origin is the next, lower entry.
            const Rect cell{xs[col], ys[row + 1], xs[col + 1] - xs[col], ys[row] - ys[row + 1]};
            const PixelRect src{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]};
            if (cell.w <= 0 || cell.h <= 0 || src.Empty()) continue;
            // Neighbouring slices snap their shared edges to the same pixel, so they meet without seams.
            op.blits.push_back(Place(atlas, src, Project(item.toScreen, scale, offset, cell), tint));
        }
}

void SdlRenderer::AddPicture(DrawOp& op, const DrawItem& item, float scale, Vec2 offset) const {
    const auto* picture = static_cast<const Picture*>(item.source);
    const Image& image = *item.image;
    Blit b = Place(image, {0, 0, image.width, image.height}, Project(item.toScreen, scale, offset, item.local),
                   ToArgb(picture->color));
    b.content = picture->Content();
    op.blits.push_back(b);
}

void SdlRenderer::AddText(DrawOp& op, const DrawItem& item, float scale, Vec2 offset) {
    const auto* t = static_cast<const Text*>(item.source);
    const float pxPerUnit = VerticalScale(item.toScreen) * scale;
    const float pxPerUnitX = HorizontalScale(item.toScreen) * scale;
    // Skips text too small to see, and keeps the divisions by these scales below well away from
    // zero.
    if (pxPerUnit <= 0.01f || pxPerUnitX <= 0.01f) return;
    // A font size of 32 at 1.5 pixels per unit is rasterised at 48; the cap limits the size of the
    // raster.
    const int px = static_cast<int>(std::lround(std::min(t->fontSize * pxPerUnit, 1000.0f)));
    const bool boxed = t->box.x > 0;
    // Each limit uses the scale of its own axis. The height limit stays 0 unless the text is boxed
    // and shrinks to fit.
    const int maxW = boxed ? static_cast<int>(std::min(t->box.x * pxPerUnitX, 1e5f)) : 0;
    const int maxH = boxed && t->autoShrink && t->box.y > 0 ? static_cast<int>(std::min(t->box.y * pxPerUnit, 1e5f)) : 0;
    const TextImage* raster = text.Get(t->text, px, t->bold, maxW, maxH, static_cast<int>(t->align));
    if (!raster || raster->image.Empty()) return;
    const Image& image = raster->image;
    // Back to local units, so that projecting restores the raster's pixel size: 90 pixels at 1.5
    // per unit are 60 units.
    const float w = image.width / pxPerUnitX, h = image.height / pxPerUnit;
    const Rect box = item.local;
    // Text without a box stays centred whatever its alignment.
    float x = box.x + (box.w - w) / 2;
    if (boxed && t->align == Text::Align::Left) x = box.x;
    if (boxed && t->align == Text::Align::Right) x = box.x + box.w - w;
    const Rect l{x, box.y + (box.h - h) / 2, w, h};
    const PixelRect src{0, 0, image.width, image.height};
    auto place = [&](Vec2 shift, std::uint32_t tint) {
        Corners c = Project(item.toScreen, scale, offset, l);
        // Shifted after projection, in target pixels, so a shadow falls down and to the right even
        // when the text is rotated.
        for (Vec2* p : {&c.topLeft, &c.topRight, &c.bottomLeft}) *p = *p + shift;
        Blit b = Place(image, src, c, tint);
        if (c.Upright()) {
            // Glyphs were rasterised at this size: one texel per pixel keeps them sharp.
            b.a = b.d = 1;
        }
        b.content = raster->content;
        op.blits.push_back(b);
    };
    if (t->shadow) {
        // Grows with the text: 48 pixels give 2.88, while 20 would give 1.2 and is raised to 1.5.
        const float d = std::max(1.5f, px * 0.06f);
        // The shadow fades with its text.
        place({d, d}, ToArgb(t->shadow->WithAlpha(t->shadow->a * t->color.a)));
    }
    place({0, 0}, ToArgb(t->color));
}

// The returned list is the member itself and is overwritten by the next call.
const std::vector<DrawOp>& SdlRenderer::BuildOps(const Engine& engine, float scale, Vec2 offset) {
    list.Build(engine, sheet);
    // The ops and their blit lists are kept from frame to frame, so a frame allocates nothing new.
    std::size_t n = 0;
    for (const DrawItem& item : list.Items()) {
        if (!item.drawable) continue;
        if (n == ops.size()) ops.emplace_back();
        DrawOp& op = ops[n];
        // The component's id gives an item the same key in every frame, wherever it stands in the
        // list.
        op.key = item.source->Id();
        op.blits.clear();
        if (item.frame)
            AddSprite(op, item, scale, offset);
        else if (item.image)
            AddPicture(op, item, scale, offset);
        else
            AddText(op, item, scale, offset);
        // Must come before the test for blits, because trimming can leave the op with none.
        if (item.clipped) Clip(op, item.clip, scale, offset);
        // A slot counts only if it got something to draw; otherwise the next item clears and
        // reuses it.
        if (!op.blits.empty()) ++n;
    }
    ops.resize(n);
    return ops;
}

void SdlRenderer::Clip(DrawOp& op, Rect clip, float scale, Vec2 offset) {
    // Edges snapped as upright pictures snap theirs, so a row that ends on the view's edge ends there.
    const int x0 = Snap(clip.x * scale + offset.x), y0 = Snap(clip.y * scale + offset.y);
    const int x1 = Snap((clip.x + clip.w) * scale + offset.x), y1 = Snap((clip.y + clip.h) * scale + offset.y);
    const PixelRect pixels{x0, y0, x1 - x0, y1 - y0};
    std::size_t kept = 0;
    // Compacts in place: `kept` never runs ahead of the blit being read, so none is overwritten
    // before its turn.
    for (Blit& b : op.blits)
        if (ClipBlit(b, pixels)) op.blits[kept++] = b;
    op.blits.resize(kept);
}

namespace {
PixelRect GameArea(float scale, Vec2 offset) {
    const int x = Snap(offset.x), y = Snap(offset.y);
    // Position and size are rounded separately here, and the size does not depend on the offset.
    return {x, y, Snap(REFERENCE_WIDTH * scale), Snap(REFERENCE_HEIGHT * scale)};
}
}  // namespace

std::vector<PixelRect> SdlRenderer::Draw(const Engine& engine, PixelTarget target, float scale, Vec2 offset) {
    return compositor.Update(target, BuildOps(engine, scale, offset), GameArea(scale, offset), BACKGROUND);
}

bool SdlRenderer::Screenshot(const Engine& engine, const std::string& file, std::string& error) {
    const int w = static_cast<int>(REFERENCE_WIDTH), h = static_cast<int>(REFERENCE_HEIGHT);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    const PixelTarget target{pixels.data(), w, w, h};
    // Paint is called on the class, not on `compositor`, so a screenshot leaves that object's
    // record of the window alone.
    Compositor::Paint(target, BuildOps(engine, 1.0f, {0, 0}), {0, 0, w, h}, BACKGROUND, target.Bounds());
    // ARGB words to R, G, B, A bytes, in place.
    for (std::uint32_t& p : pixels) {
        // The word is copied first, because the byte writes go into the same memory. 0xFF1B1640
        // becomes the bytes 1B 16 40 FF; alpha is forced to opaque.
        const std::uint32_t argb = p;
        auto* c = reinterpret_cast<unsigned char*>(&p);
        c[0] = (argb >> 16) & 0xFF, c[1] = (argb >> 8) & 0xFF, c[2] = argb & 0xFF, c[3] = 0xFF;
    }
    return WritePng(file, w, h, reinterpret_cast<const unsigned char*>(pixels.data()), w * 4, error);
}

}  // namespace engine
