// Lays out and rasterises UTF-8 text with the game font, falling back glyph by glyph to a CJK font,
// and keeps the results as textures while they are drawn.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/Signal.h"
#include "platform/render/Compositor.h"

namespace engine {

class LateFiles;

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

    // Finds the fonts; false when not even the main font exists. A CJK face that comes later
    // (`late`) is fetched the first time a text needs it, and texts are laid out again once it is
    // in.
    bool Init(LateFiles* late = nullptr);
    // The text laid out in at most `maxWidth` pixels per line (0: no wrapping) and shrunk until it
    // fits `maxHeight` when that is above 0.
    // `align` places shorter lines in the block: 0 left, 1 centre, 2 right.
    const TextImage* Get(const std::string& text, int pixelSize, bool bold, int maxWidth, int maxHeight,
                           int align = 1);
    // Ends a frame: drops the pictures not drawn for KEEP_FRAMES frames; returns their bytes.
    std::size_t EndFrame();
    // Keeps only the pictures drawn in this frame or the last one (a window at rest); returns
    // the bytes let go.
    std::size_t Trim();
    // Pictures held, and the bytes of their pixels.
    std::size_t Pictures() const { return pictures.size(); }
    std::size_t PictureBytes() const;

    // Frames a picture is kept after it was last drawn: a pulsing label comes back to its sizes
    // within this, an opened panel's growth leaves its sizes behind.
    static constexpr int KEEP_FRAMES = 120;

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
    void AskForCjk();
    void CjkArrived();

    std::string regularPath, boldPath, cjkPath;
    LateFiles* late = nullptr;
    std::string cjkLate;  // the CJK face on its way, fetched on first need
    Connection cjkWait;
    // A few fonts per face (regular, bold; one for each CJK face), each set to the sizes asked for:
    // a font opened per size holds its own copy of the face's tables, and an animated label asks
    // for dozens of sizes. Setting a size empties the font's glyph cache, so labels drawn at
    // different sizes in every frame (a score beside a growing banner) each keep a font of their
    // size instead of reloading their glyphs from the face on every switch.
    static constexpr int FONTS_PER_FACE = 4;
    struct Slot {
        TTF_Font* font = nullptr;
        int size = 0;
        std::uint64_t used = 0;  // when last asked for, to find the one to set to a new size
    };
    struct Face {
        Slot slots[FONTS_PER_FACE];
        bool tried = false;  // opened once; a font that cannot open is not tried again
        bool failed = false;
    };
    Face faces[4];
    std::uint64_t asked = 0;
    TTF_Font* Open(int face, int size);
    // A picture, by what it shows: lines, size, face, alignment. Boxes of different sizes often
    // lay a text out the same way (a label that pulses), and then share its picture.
    using PictureKey = std::tuple<std::string, int, bool, int>;
    struct Picture {
        TextImage text;
        int lastUse;
    };
    std::map<PictureKey, Picture> pictures;
    // What each asked-for text (text, size, face, box, alignment) was laid out as.
    using Key = std::tuple<std::string, int, bool, int, int, int>;
    struct Request {
        std::map<PictureKey, Picture>::iterator picture;
        int lastUse;  // never after its picture's, so a picture let go has no request left
    };
    std::map<Key, Request> requests;
    // Pictures made before the CJK face came, kept until no frame can still be drawing them.
    std::map<PictureKey, Picture> retired;
    int retiredAt = 0;
    // The widths measured while one text is laid out.
    using WidthKey = std::tuple<std::string, bool, int>;
    std::map<WidthKey, int> widths;
    TextImage Rasterise(const std::vector<std::string>& lines, bool bold, int size, int align);
    // Lets go of the requests and pictures last used before `oldest`; returns their bytes.
    std::size_t DropUnusedSince(int oldest);
    int frame = 0;
    std::uint64_t made = 0;
};

}  // namespace engine
