/*
 * Has the renderer draw the scene into the window's surface, or into a staging copy if the pixel
 * format differs, then shows the rectangles that changed. The window's surface is fetched anew for
 * each frame, since SDL replaces it when the window is resized. The staging copy belongs to the
 * presenter, while the window and renderer are borrowed and must outlive its use.
 */
#include "platform/render/sdl/WindowPresenter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/render/sdl/SdlRenderer.h"
#include "platform/services/Log.h"

namespace engine {

WindowPresenter::~WindowPresenter() {
    if (staging) SDL_FreeSurface(staging);
}

int WindowPresenter::Present(const Engine& e, bool repaint) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        // `warned` is never reset, so a window without a surface is logged once and not in each
        // frame.
        if (!warned) Log::Error(std::string("No window surface to draw on: ") + SDL_GetError());
        warned = true;
        return 0;
    }
    // A new surface holds nothing of the earlier frames, so showing only changes would leave the
    // rest stale. `shown` is only compared, never dereferenced, as SDL may have freed it.
    if (surface != shown || surface->w != shownW || surface->h != shownH) {
        shown = surface;
        shownW = surface->w;
        shownH = surface->h;
        draw.Invalidate();
        repaint = true;
    }
    // Windows whose pixels are not 32-bit XRGB are painted on a copy that SDL converts.
    const Uint32 format = surface->format->format;
    const bool direct = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    SDL_Surface* paint = surface;
    if (!direct) {
        if (!staging || staging->w != surface->w || staging->h != surface->h) {
            if (staging) SDL_FreeSurface(staging);
            staging = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
            draw.Invalidate();
        }
        if (!staging) return 0;
        paint = staging;
    }
    // The smaller ratio makes the whole reference area fit. If the width matches it and the height
    // is double, the scale is 1 and half a reference height is left above and below.
    const float scale = std::min(surface->w / REFERENCE_WIDTH, surface->h / REFERENCE_HEIGHT);
    const Vec2 offset{(surface->w - REFERENCE_WIDTH * scale) / 2, (surface->h - REFERENCE_HEIGHT * scale) / 2};
    if (SDL_MUSTLOCK(paint)) SDL_LockSurface(paint);
    // The target's stride counts pixels, hence the pitch in bytes divided by 4.
    const PixelTarget target{static_cast<std::uint32_t*>(paint->pixels), paint->pitch / 4, paint->w,
                                     paint->h};
    std::vector<PixelRect> rects = draw.Draw(e, target, scale, offset);
    // Unlocked before the blits below, which need an unlocked surface.
    if (SDL_MUSTLOCK(paint)) SDL_UnlockSurface(paint);
    if (repaint) rects = {target.Bounds()};
    if (rects.empty()) return 0;
    std::vector<SDL_Rect> update;
    for (const PixelRect& r : rects) {
        SDL_Rect sr{r.x, r.y, r.w, r.h};
        if (!direct) SDL_BlitSurface(staging, &sr, surface, &sr);
        update.push_back(sr);
    }
    SDL_UpdateWindowSurfaceRects(window, update.data(), static_cast<int>(update.size()));
    return static_cast<int>(update.size());
}

}  // namespace engine
