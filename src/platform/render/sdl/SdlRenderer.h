// Draws a RenderList with SDL: sprites from the atlas (stretched or nine-sliced, under any affine
// map) and text, letterboxed into the window; also takes screenshots at the reference size.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/sdl/TextRaster.h"

namespace engine {

class Engine;
class RenderList;
class Resources;
class SpriteSheet;
struct DrawItem;

class SdlRenderer {
public:
    SdlRenderer() = default;
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    bool Init(SDL_Renderer* renderer, const Resources& resources, const SpriteSheet& sheet);
    // Draws the engine's scene into the current target: the game area scaled by `scale` pixels per
    // reference pixel and moved by `offset`; outside it stays black.
    void Draw(const Engine& engine, float scale, Vec2 offset, int targetW, int targetH);
    // Renders the scene at 720 x 1280 and writes it as PNG.
    bool Screenshot(const Engine& engine, const std::string& file, std::string& error);
    void EndFrame() { text.EndFrame(); }

private:
    void DrawSprite(const DrawItem& item, float scale, Vec2 offset);
    void DrawTextItem(const DrawItem& item, float scale, Vec2 offset);
    // `snap` puts the corners on whole pixels, so the slices of a nine-slice sprite meet without seams.
    void Quad(const Affine& m, float scale, Vec2 offset, Rect local, SDL_FRect uv, SDL_Color c, bool snap = false);

    SDL_Renderer* renderer = nullptr;
    SDL_Texture* atlas = nullptr;
    int atlasW = 1, atlasH = 1;
    const SpriteSheet* sheet = nullptr;
    TextRaster text;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

}  // namespace engine
