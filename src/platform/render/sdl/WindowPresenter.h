// Paints the frame into a window's own pixels and shows only the rectangles that changed, so a
// still screen costs no drawing and no copying at all.
#pragma once

#include <SDL.h>

namespace engine {

class Engine;
class SdlRenderer;

class WindowPresenter {
public:
    WindowPresenter(SDL_Window* window, SdlRenderer& renderer) : window(window), draw(renderer) {}
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Draws what changed and shows it; `repaint` shows the whole window again (uncovered, resized).
    // Returns how many rectangles were shown.
    int Present(const Engine& engine, bool repaint);

private:
    SDL_Window* window;
    SdlRenderer& draw;
    SDL_Surface* shown = nullptr;
    SDL_Surface* staging = nullptr;
    int shownW = 0, shownH = 0;
    bool warned = false;
};

}  // namespace engine
