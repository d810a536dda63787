// Lays out and rasterises UTF-8 text with the game font, falling back glyph by glyph to a CJK font,
// and keeps the results as textures.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/render/Compositor.h"

namespace engine {

// A laid-out text as white glyphs with coverage in alpha, to be tinted when drawn.
struct TextImage {
    Image image;
    std::uint64_t content = 0;  // different for every text this raster ever made
};

class TextRaster {
public:
    TextRaster() = default;
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    // Finds the fonts; false when not even the main font exists.
    bool Init();
    // The text laid out in at most `maxWidth` pixels per line (0: no wrapping) and shrunk until it
    // fits `maxHeight` when that is above 0.
    // `align` places shorter lines in the block: 0 left, 1 centre, 2 right.
    const TextImage* Get(const std::string& text, int pixelSize, bool bold, int maxWidth, int maxHeight,
                           int align = 1);
    // Drops pictures not used for a while.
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

    std::string regularPath, boldPath, cjkPath;
    std::map<std::tuple<int, int>, TTF_Font*> fonts;  // (face, size)
    using Key = std::tuple<std::string, int, bool, int, int, int>;
    struct Entry {
        TextImage text;
        int lastUse;
    };
    std::map<Key, Entry> cache;
    int frame = 0;
    std::uint64_t made = 0;
};

}  // namespace engine
