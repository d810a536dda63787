// The benchmarks' window: hidden, 720 x 1280, on SDL's dummy driver, painted and shown exactly as
// the game's window is, through the renderer and the window presenter.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/render/sdl/SdlRenderer.h"
#include "platform/render/sdl/WindowPresenter.h"

class BenchWindow {
public:
    BenchWindow() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_Init(SDL_INIT_VIDEO);
        TTF_Init();
        window = SDL_CreateWindow("bench", 0, 0, 720, 1280, SDL_WINDOW_HIDDEN);
    }
    ~BenchWindow() {
        presenter.reset();
        draw.reset();  // its fonts close before the font library does
        SDL_DestroyWindow(window);
        TTF_Quit();
        SDL_Quit();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // Reads the atlas and fonts; before the first Show.
    void Open(const engine::Resources& resources, const engine::SpriteSheet& sheet) {
        draw = std::make_unique<engine::SdlRenderer>();
        draw->Init(resources, sheet);
        presenter = std::make_unique<engine::WindowPresenter>(window, *draw);
    }
    // Paints what changed and shows it, as the window's frame loop does after each engine frame.
    void Show(const engine::Engine& e) {
        presenter->Present(e, false);
        draw->EndFrame();
    }
    bool Screenshot(const engine::Engine& e, const std::string& file, std::string& error) {
        return draw->Screenshot(e, file, error);
    }
    // The next Show repaints everything, as after a scene change or a resize.
    void Invalidate() { draw->Invalidate(); }

private:
    SDL_Window* window = nullptr;
    std::unique_ptr<engine::SdlRenderer> draw;
    std::unique_ptr<engine::WindowPresenter> presenter;
};
