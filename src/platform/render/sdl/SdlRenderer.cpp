#include "platform/render/sdl/SdlRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/RenderList.h"
#include "platform/render/Renderable.h"
#include "platform/render/SpriteSheet.h"
#include "platform/render/sdl/PngFile.h"
#include "platform/render/sdl/SheetTexture.h"
#include "platform/services/Log.h"
#include "platform/services/Resources.h"

namespace engine {

namespace {
SDL_Color ToSdl(Color c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}
// Screen pixels per local unit along the map's y axis (what text is rasterised at).
float VerticalScale(const Affine& m) { return std::sqrt(m.m[0][1] * m.m[0][1] + m.m[1][1] * m.m[1][1]); }
float HorizontalScale(const Affine& m) { return std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0]); }
}  // namespace

SdlRenderer::~SdlRenderer() {
    if (atlas) SDL_DestroyTexture(atlas);
}

bool SdlRenderer::Init(SDL_Renderer* r, const Resources& resources, const SpriteSheet& s) {
    renderer = r;
    sheet = &s;
    text.Init(r);
    const auto file = resources.Find("sprites/" + s.ImageFile(), {});
    std::string error = "missing";
    if (file) atlas = LoadSheetTexture(renderer, *file, error);
    if (!atlas) {
        Log::Error("Sprite sheet pixels " + (file ? file->string() : s.ImageFile()) + ": " + error +
                   "; no sprites will show");
        return false;
    }
    SDL_QueryTexture(atlas, nullptr, nullptr, &atlasW, &atlasH);
    return true;
}

void SdlRenderer::Quad(const Affine& m, float scale, Vec2 offset, Rect l, SDL_FRect uv, SDL_Color c, bool snap) {
    const int base = static_cast<int>(vertices.size());
    const Vec3 p[4] = {m.Apply({l.x, l.y + l.h, 0}), m.Apply({l.x + l.w, l.y + l.h, 0}),
                       m.Apply({l.x + l.w, l.y, 0}), m.Apply({l.x, l.y, 0})};
    const SDL_FPoint t[4] = {{uv.x, uv.y}, {uv.x + uv.w, uv.y}, {uv.x + uv.w, uv.y + uv.h}, {uv.x, uv.y + uv.h}};
    for (int i = 0; i < 4; ++i) {
        SDL_FPoint at{p[i].x * scale + offset.x, p[i].y * scale + offset.y};
        if (snap) at = {std::round(at.x), std::round(at.y)};
        vertices.push_back({at, c, t[i]});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
}

void SdlRenderer::DrawSprite(const DrawItem& item, float scale, Vec2 offset) {
    const SpriteFrame& f = *item.frame;
    const auto* sprite = static_cast<const Sprite*>(item.source);
    const SDL_Color c = ToSdl(sprite->color);
    const Rect l = item.local;
    const float u0 = static_cast<float>(f.x) / atlasW, v0 = static_cast<float>(f.y) / atlasH;
    const float uw = static_cast<float>(f.w) / atlasW, vh = static_cast<float>(f.h) / atlasH;
    if (!f.Sliced()) {
        Quad(item.toScreen, scale, offset, l, {u0, v0, uw, vh}, c);
        return;
    }
    // Nine slices: the corners keep their size, the edges and middle stretch.
    const float perPixel = 100.0f / f.ppu * sprite->UnitsPerPixel();
    float bl = f.border[0] * perPixel, bt = f.border[1] * perPixel, br = f.border[2] * perPixel,
          bb = f.border[3] * perPixel;
    const float fitX = std::min(1.0f, l.w / std::max(bl + br, 1e-6f));
    const float fitY = std::min(1.0f, l.h / std::max(bt + bb, 1e-6f));
    bl *= fitX, br *= fitX, bt *= fitY, bb *= fitY;
    const float xs[4] = {l.x, l.x + bl, l.x + l.w - br, l.x + l.w};
    const float ys[4] = {l.y + l.h, l.y + l.h - bt, l.y + bb, l.y};  // top to bottom in local units
    const float us[4] = {u0, u0 + static_cast<float>(f.border[0]) / atlasW,
                         u0 + uw - static_cast<float>(f.border[2]) / atlasW, u0 + uw};
    const float vs[4] = {v0, v0 + static_cast<float>(f.border[1]) / atlasH,
                         v0 + vh - static_cast<float>(f.border[3]) / atlasH, v0 + vh};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const Rect cell{xs[col], ys[row + 1], xs[col + 1] - xs[col], ys[row] - ys[row + 1]};
            if (cell.w <= 0 || cell.h <= 0) continue;
            Quad(item.toScreen, scale, offset, cell, {us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]}, c, true);
        }
}

void SdlRenderer::DrawTextItem(const DrawItem& item, float scale, Vec2 offset) {
    const auto* t = static_cast<const Text*>(item.source);
    const float pxPerUnit = VerticalScale(item.toScreen) * scale;
    const float pxPerUnitX = HorizontalScale(item.toScreen) * scale;
    if (pxPerUnit <= 0.01f || pxPerUnitX <= 0.01f) return;
    const int px = static_cast<int>(std::lround(t->fontSize * pxPerUnit));
    const bool boxed = t->box.x > 0;
    const int maxW = boxed ? static_cast<int>(t->box.x * pxPerUnitX) : 0;
    const int maxH = boxed && t->autoShrink && t->box.y > 0 ? static_cast<int>(t->box.y * pxPerUnit) : 0;
    const TextTexture* tex = text.Get(t->text, px, t->bold, maxW, maxH, static_cast<int>(t->align));
    if (!tex || !tex->texture) return;
    const float w = tex->width / pxPerUnitX, h = tex->height / pxPerUnit;
    const Rect box = item.local;
    float x = box.x + (box.w - w) / 2;
    if (boxed && t->align == Text::Align::Left) x = box.x;
    if (boxed && t->align == Text::Align::Right) x = box.x + box.w - w;
    const Rect l{x, box.y + (box.h - h) / 2, w, h};
    auto flush = [&](SDL_Texture* texture) {
        if (!indices.empty())
            SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size()));
        vertices.clear();
        indices.clear();
    };
    if (t->shadow) {
        Affine shifted = item.toScreen;
        const float d = std::max(1.5f, px * 0.06f) / scale;
        shifted.m[0][3] += d;
        shifted.m[1][3] += d;
        // The shadow fades with its text.
        Quad(shifted, scale, offset, l, {0, 0, 1, 1}, ToSdl(t->shadow->WithAlpha(t->shadow->a * t->color.a)));
    }
    Quad(item.toScreen, scale, offset, l, {0, 0, 1, 1}, ToSdl(t->color));
    flush(tex->texture);
}

void SdlRenderer::Draw(const Engine& engine, float scale, Vec2 offset, int targetW, int targetH) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect area{static_cast<int>(offset.x), static_cast<int>(offset.y),
                        static_cast<int>(std::lround(REFERENCE_WIDTH * scale)),
                        static_cast<int>(std::lround(REFERENCE_HEIGHT * scale))};
    SDL_SetRenderDrawColor(renderer, 27, 22, 64, 255);
    SDL_RenderFillRect(renderer, &area);
    const SDL_Rect clip{std::max(0, area.x), std::max(0, area.y), std::min(area.w, targetW), std::min(area.h, targetH)};
    SDL_RenderSetClipRect(renderer, &clip);

    RenderList list;
    list.Build(engine, sheet);
    vertices.clear();
    indices.clear();
    for (const DrawItem& item : list.Items()) {
        if (!item.drawable) continue;
        if (item.frame) {
            if (atlas) DrawSprite(item, scale, offset);
            continue;
        }
        // Text has its own texture: draw the sprites batched so far first, to keep the order.
        if (!indices.empty()) {
            SDL_RenderGeometry(renderer, atlas, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size()));
            vertices.clear();
            indices.clear();
        }
        DrawTextItem(item, scale, offset);
    }
    if (!indices.empty())
        SDL_RenderGeometry(renderer, atlas, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
    vertices.clear();
    indices.clear();
    SDL_RenderSetClipRect(renderer, nullptr);
}

bool SdlRenderer::Screenshot(const Engine& engine, const std::string& file, std::string& error) {
    const int w = static_cast<int>(REFERENCE_WIDTH), h = static_cast<int>(REFERENCE_HEIGHT);
    SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!target) {
        error = SDL_GetError();
        return false;
    }
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, target);
    Draw(engine, 1.0f, {0, 0}, w, h);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) == 0;
    if (!read) error = SDL_GetError();
    SDL_SetRenderTarget(renderer, previous);
    SDL_DestroyTexture(target);
    return read && WritePng(file, w, h, pixels.data(), w * 4, error);
}

}  // namespace engine
