// Lays out and rasterises UTF-8 text with the game font, falling back glyph by glyph to a CJK font,
// and keeps the results as textures.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace engine {

struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // pixels
};

class TextRaster {
public:
    TextRaster() = default;
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    // Finds the fonts; false when not even the main font exists.
    bool Init(SDL_Renderer* renderer);
    // The text laid out in at most `maxWidth` pixels per line (0: no wrapping) and shrunk until it
    // fits `maxHeight` when that is above 0.
    // `align` places shorter lines in the block: 0 left, 1 centre, 2 right.
    const TextTexture* Get(const std::string& text, int pixelSize, bool bold, int maxWidth, int maxHeight,
                           int align = 1);
    // Drops textures not used for a while.
    void EndFrame();

private:
    struct Run {
        std::string text;
        TTF_Font* font;
    };
    TTF_Font* Font(bool bold, bool cjk, int size);
    std::vector<Run> Runs(const std::string& line, bool bold, int size);
    int Width(const std::string& line, bool bold, int size);
    std::vector<std::string> Wrap(const std::string& text, bool bold, int size, int maxWidth);
    SDL_Surface* Render(const std::vector<std::string>& lines, bool bold, int size, int align);

    SDL_Renderer* renderer = nullptr;
    std::string regularPath, boldPath, cjkPath;
    std::map<std::tuple<int, int>, TTF_Font*> fonts;  // (face, size)
    using Key = std::tuple<std::string, int, bool, int, int, int>;
    struct Entry {
        TextTexture tex;
        int lastUse;
    };
    std::map<Key, Entry> cache;
    int frame = 0;
};

}  // namespace engine
