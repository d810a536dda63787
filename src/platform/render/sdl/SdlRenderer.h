// Turns the scene into draw ops (sprites from the atlas, stretched, nine-sliced or under any affine
// map, pictures made at run time, and text, each trimmed to the scroll views above it) and paints them with the compositor into a window's pixels, letterboxed; repaints
// only what changed. Also takes screenshots at the reference size.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Compositor.h"
#include "platform/render/RenderList.h"
#include "platform/render/sdl/TextRaster.h"

namespace engine {

class Engine;
class Resources;
class SpriteSheet;

class SdlRenderer {
public:
    // Reads the atlas picture named by the sheet; without it sprites draw nothing (logged).
    bool Init(const Resources& resources, const SpriteSheet& sheet);
    // Paints into `target` what changed since the last call: the game area scaled by `scale` target
    // pixels per reference pixel and moved by `offset`, black around it. Returns the painted
    // rectangles; none when the frame looks as the last one did.
    std::vector<PixelRect> Draw(const Engine& engine, PixelTarget target, float scale, Vec2 offset);
    // The next Draw repaints everything (a new or resized window surface).
    void Invalidate() { compositor.Invalidate(); }
    // Paints the whole scene at 720 x 1280 and writes it as PNG.
    bool Screenshot(const Engine& engine, const std::string& file, std::string& error);
    // Ends a frame: text pictures not drawn for a while are let go; returns their bytes.
    std::size_t EndFrame() { return text.EndFrame(); }
    // Keeps only the text pictures the last frame drew, for a window at rest; returns the bytes
    // let go.
    std::size_t Trim() { return text.Trim(); }
    const TextRaster& Texts() const { return text; }
    const Image& Atlas() const { return atlas; }  // the sheet's pixels, premultiplied

    static constexpr std::uint32_t BACKGROUND = 0xFF1B1640u;  // behind everything in the game area

private:
    const std::vector<DrawOp>& BuildOps(const Engine& engine, float scale, Vec2 offset);
    void AddSprite(DrawOp& op, const DrawItem& item, float scale, Vec2 offset) const;
    void AddText(DrawOp& op, const DrawItem& item, float scale, Vec2 offset);
    void AddPicture(DrawOp& op, const DrawItem& item, float scale, Vec2 offset) const;
    // Trims the op's blits to a clip given in reference pixels.
    static void Clip(DrawOp& op, Rect clip, float scale, Vec2 offset);

    Image atlas;
    const SpriteSheet* sheet = nullptr;
    TextRaster text;
    Compositor compositor;
    RenderList list;
    std::vector<DrawOp> ops;
};

}  // namespace engine
