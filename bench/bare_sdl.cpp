// The yardstick for start-up, CPU and memory: a bare SDL program that opens a window, draws one
// line of text and, with --seconds N, keeps presenting it at 60 frames per second.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <cstring>

// The text is rasterised once into a texture, so each pass of the loop only clears, copies and
// presents. `seconds` sets the deadline and also decides whether the loop repeats.
int main(int argc, char** argv) {
    double seconds = 0;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        // The bound check keeps `++i` inside argv, so a trailing `--seconds` is ignored.
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--headless") == 0) headless = true;
    }
    // SDL_Init picks the video driver, so the hint has to come first.
    if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          headless ? SDL_WINDOW_HIDDEN : 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32);
    if (!renderer || !font) return 1;
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, "Hello", SDL_Color{255, 255, 255, 255});
    SDL_Texture* text = SDL_CreateTextureFromSurface(renderer, line);
    const SDL_Rect at{40, 40, line->w, line->h};
    // Counted from here, so set-up time is left out: 2.5 gives 2500 ms.
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
    // The test comes last, so one frame is shown even when `seconds` is 0.
    do {
        for (SDL_Event ev; SDL_PollEvent(&ev);)
            if (ev.type == SDL_QUIT) seconds = 0;
        SDL_SetRenderDrawColor(renderer, 27, 22, 64, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, text, nullptr, &at);
        SDL_RenderPresent(renderer);
        // Paces the loop where presenting does not wait for vsync: 16 ms allows at most about 62
        // passes a second.
        if (seconds > 0) SDL_Delay(16);
    } while (seconds > 0 && SDL_GetTicks64() < end);
    SDL_DestroyTexture(text);
    SDL_FreeSurface(line);
    TTF_CloseFont(font);
    TTF_Quit();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
