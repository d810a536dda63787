/*
 * Turns text into white pictures and caches them on two levels: `requests` maps what was asked for
 * to a picture, and `pictures` is keyed by what the laid-out lines show. Get answers from
 * `requests` if it can; otherwise it wraps, shrinks and, for a new picture, rasterises. Lines are
 * split into runs of one font, so measuring and drawing see the same fallback choices. EndFrame
 * advances the frame counter by which both levels age. Init has to come before the first Get,
 * because a main face asked for without a path is marked failed for good.
 */
#include "platform/render/sdl/TextRaster.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/engine/Utf8.h"
#include "platform/render/LineBreak.h"
#include "platform/services/LateFiles.h"
#include "platform/services/Log.h"

namespace engine {

namespace {
const char* const REGULAR[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const char* const BOLD[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
// In order of preference: the first path that exists is used.
const char* const CJK[] = {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                           "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"};

template <std::size_t N>
std::string FirstExisting(const char* const (&paths)[N]) {
    // With an error code, exists() reports an unreadable path as absent instead of throwing.
    std::error_code ec;
    for (const char* p : paths)
        if (std::filesystem::exists(p, ec)) return p;
    return {};
}

// Decodes one UTF-8 code point at `i` and moves past it; a bad byte reads as U+FFFD.
Uint32 NextCodepoint(const std::string& s, std::size_t& i) {
    return Utf8::Next(s, i).value_or(Utf8::REPLACEMENT);
}
}  // namespace

// Fonts must be closed before SDL_ttf is shut down, so the raster has to go first.
TextRaster::~TextRaster() {
    for (Face& f : faces)
        for (Slot& slot : f.slots)
            if (slot.font) TTF_CloseFont(slot.font);
}

bool TextRaster::Init(LateFiles* lateFiles) {
    late = lateFiles;
    regularPath = FirstExisting(REGULAR);
    boldPath = FirstExisting(BOLD);
    cjkPath = FirstExisting(CJK);
    // Regular and bold stand in for each other, so after these two lines an empty regularPath
    // means that neither was found.
    if (boldPath.empty()) boldPath = regularPath;
    if (regularPath.empty()) regularPath = boldPath;
    // Only remembers which face to expect; nothing is fetched until Runs meets a glyph the main
    // font lacks.
    if (cjkPath.empty() && late)
        for (const char* p : CJK)
            if (late->Expected(p)) {
                cjkLate = p;
                break;
            }
    if (cjkPath.empty() && cjkLate.empty())
        Log::Warn(
            "No CJK font found (fonts-wqy-microhei); Chinese, Japanese and Korean will not show");
    if (regularPath.empty()) {
        Log::Error("No game font found (fonts-dejavu-core); texts will not show");
        return false;
    }
    return true;
}

// Index 0 is regular, 1 bold, 2 CJK and 3 CJK bold. Both CJK faces open the same file, and the
// bold one is thickened by a font style. An empty path gives null without a log entry.
TTF_Font* TextRaster::Open(int index, int size) {
    const bool cjk = index >= 2, bold = index % 2 == 1;
    const std::string& path = cjk ? cjkPath : bold ? boldPath : regularPath;
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), size);
    if (font && cjk && bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    if (!font && !path.empty()) Log::Error("Cannot open font " + path + ": " + TTF_GetError());
    return font;
}

// Returns a font set to `size`, reusing a slot of that size, then opening a free slot, then
// resizing the least recently used one. The pointer stays at this size only until a later call for
// the same face needs the slot, so callers should not keep it across requests for other sizes.
// `asked` grows with each call and serves as the clock for `used`.
TTF_Font* TextRaster::Font(bool bold, bool cjk, int size) {
    const int index = (cjk ? 2 : 0) + (bold ? 1 : 0);
    Face& face = faces[index];
    ++asked;
    // The first request fills slot 0, so past the `failed` test that slot has a font and `oldest`
    // can start there.
    if (!face.tried) {
        face.tried = true;
        face.slots[0] = {Open(index, size), size, asked};
        face.failed = face.slots[0].font == nullptr;
    }
    if (face.failed) return nullptr;
    // The CJK faces are large: one font each.
    const int slots = cjk ? 1 : FONTS_PER_FACE;
    Slot* oldest = &face.slots[0];
    // Slots fill from the front, so the first free one means there are none in use after it. With
    // four slots last used at 5, 9, 7 and 8, a new size takes over the first.
    for (int i = 0; i < slots; ++i) {
        Slot& slot = face.slots[i];
        if (slot.font && slot.size == size) {
            slot.used = asked;
            return slot.font;
        }
        if (!slot.font) {
            // A free place: a font of its own for this size.
            if (TTF_Font* font = Open(index, size)) {
                slot = {font, size, asked};
                return font;
            }
            // If another font cannot be opened, one that is already open is resized instead.
            break;
        }
        if (slot.used < oldest->used) oldest = &slot;
    }
    // The same metrics and glyphs as a font opened at this size; its glyph cache starts over.
    if (TTF_SetFontSize(oldest->font, size) != 0) {
        Log::Error(std::string("Cannot set the font size: ") + TTF_GetError());
        return nullptr;
    }
    oldest->size = size;
    oldest->used = asked;
    return oldest->font;
}

// Called for each glyph the main font lacks, but the open connection lets only the first call
// start a fetch. The callback is registered before the fetch, so the arrival cannot get ahead of
// it.
void TextRaster::AskForCjk() {
    if (cjkLate.empty() || cjkWait.Connected()) return;
    cjkWait = late->WhenArrived(cjkLate, [this] { CjkArrived(); });
    late->Fetch(cjkLate);
}

void TextRaster::CjkArrived() {
    cjkPath = cjkLate;
    cjkLate.clear();
    // Runs asks for these faces only once cjkPath is set, so neither holds an open font that would
    // need closing.
    faces[2] = faces[3] = Face{};
    // Every text is laid out again with the new glyphs; the old pictures may still be on the
    // screen this frame.
    requests.clear();
    // Requests hold iterators into `pictures`, so they are cleared first. The merge moves map
    // nodes without copying, so pointers Get has handed out stay valid while the pictures are
    // retired.
    retired.merge(pictures);
    pictures.clear();
    retiredAt = frame;
    cjkWait.Disconnect();
}

// Splits a line into stretches that share a font, cutting between code points. With a CJK font at
// hand, two Latin letters followed by two Chinese ones give two runs. A glyph that both fonts lack
// stays with the main font. Main and fallback belong to different faces, so asking for one never
// resizes the other.
std::vector<TextRaster::Run> TextRaster::Runs(const std::string& line, bool bold, int size) {
    std::vector<Run> runs;
    TTF_Font* main = Font(bold, false, size);
    TTF_Font* fallback = nullptr;  // opened only for a glyph the main face lacks: it is large
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t start = i;
        const Uint32 cp = NextCodepoint(line, i);
        TTF_Font* f = main;
        if (!main || !TTF_GlyphIsProvided32(main, cp)) {
            if (cjkPath.empty()) AskForCjk();
            if (!fallback && !cjkPath.empty()) fallback = Font(bold, true, size);
            if (fallback && TTF_GlyphIsProvided32(fallback, cp)) f = fallback;
        }
        // Without a main font, a code point the fallback lacks is left out.
        if (!f) continue;
        if (!runs.empty() && runs.back().font == f)
            runs.back().text.append(line, start, i - start);
        else
            runs.push_back({line.substr(start, i - start), f});
    }
    return runs;
}

// Adds up the widths of the runs; one that cannot be measured adds nothing. Get empties the cache
// before each new layout, which also discards widths measured before the CJK font arrived.
int TextRaster::Width(const std::string& line, bool bold, int size) {
    // A text being laid out is measured again and again (its breaks, its fit, its lines' places):
    // each line is shaped once per layout.
    const WidthKey key{line, bold, size};
    if (const auto it = widths.find(key); it != widths.end()) return it->second;
    int total = 0;
    for (const Run& r : Runs(line, bold, size)) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h) == 0) total += w;
    }
    widths.emplace(key, total);
    return total;
}

std::vector<std::string> TextRaster::Wrap(const std::string& text, bool bold, int size, int maxWidth) {
    return LineBreak::Wrap(text, maxWidth, [&](std::string_view line) {
        return Width(std::string(line), bold, size);
    });
}

SDL_Surface* TextRaster::Render(const std::vector<std::string>& lines, bool bold, int size, int align) {
    TTF_Font* main = Font(bold, false, size);
    if (!main) return nullptr;
    const int lineHeight = TTF_FontLineSkip(main);
    // Starts at 1 so that lines without any width still get a surface one pixel wide.
    int width = 1;
    for (const auto& l : lines) width = std::max(width, Width(l, bold, size));
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, lineHeight * static_cast<int>(lines.size()), 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
    const SDL_Color white{255, 255, 255, 255};
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const int spare = width - Width(lines[li], bold, size);
        // In a block 100 wide, a line of 60 leaves 40 spare and starts at 0, 20 or 40 for left,
        // centre or right.
        int x = align == 0 ? 0 : align == 1 ? spare / 2 : spare;
        for (const Run& r : Runs(lines[li], bold, size)) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), white);
            if (!s) continue;
            // Centre runs of another face on the main face's baseline band.
            const int y = static_cast<int>(li) * lineHeight + (lineHeight - s->h) / 2;
            SDL_Rect dst{x, y, s->w, s->h};
            // Copies colour and coverage as they are instead of blending them into the transparent
            // background.
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(s, nullptr, out, &dst);
            x += s->w;
            SDL_FreeSurface(s);
        }
    }
    return out;
}

// If rendering fails, the image is empty but still gets its content number. Get caches it like any
// other, so the failure is not repeated each frame.
TextImage TextRaster::Rasterise(const std::vector<std::string>& lines, bool bold, int size, int align) {
    TextImage text;
    text.content = ++made;
    if (SDL_Surface* s = Render(lines, bold, size, align)) {
        Image& image = text.image;
        image.width = s->w;
        image.height = s->h;
        image.pixels.resize(static_cast<std::size_t>(s->w) * s->h);
        // Copied row by row, because the surface's pitch may be larger than the width * 4 bytes of
        // a packed image row.
        for (int y = 0; y < s->h; ++y)
            std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * s->w,
                        static_cast<const Uint8*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, s->w * 4u);
        Image::Premultiply(image.pixels.data(), image.pixels.size());
        SDL_FreeSurface(s);
    }
    return text;
}

// The pointer refers to a map node, so adding other texts does not move it. It stays valid until
// the picture goes unused long enough for EndFrame or Trim to drop it.
const TextImage* TextRaster::Get(const std::string& text, int pixelSize, bool bold, int maxWidth, int maxHeight,
                                   int align) {
    pixelSize = std::clamp(pixelSize, 4, 400);
    Key key{text, pixelSize, bold, maxWidth, maxHeight, align};
    if (auto it = requests.find(key); it != requests.end()) {
        // Both stamps move together: the picture may be shared, and it must never look older than
        // a request that points to it.
        it->second.lastUse = it->second.picture->second.lastUse = frame;
        return &it->second.picture->second.text;
    }
    widths.clear();
    int size = pixelSize;
    // The font library reads the bytes again: it gets only well-formed text.
    const std::string clean = Utf8::Sanitize(text);
    std::vector<std::string> lines = Wrap(clean, bold, size, maxWidth);
    // Shrink until the lines fit the box, so long translations never spill out.
    for (int guard = 0; guard < 40 && size > 6; ++guard) {
        TTF_Font* f = Font(bold, false, size);
        if (!f) break;
        int widest = 0;
        for (const auto& l : lines) widest = std::max(widest, Width(l, bold, size));
        const int height = TTF_FontLineSkip(f) * static_cast<int>(lines.size());
        const bool fitsWidth = maxWidth <= 0 || widest <= maxWidth;
        const bool fitsHeight = maxHeight <= 0 || height <= maxHeight;
        if (fitsWidth && fitsHeight) break;
        size = std::max(6, size * 9 / 10);
        lines = Wrap(clean, bold, size, maxWidth);
    }
    // Lines never hold a line break, so joined by one they name the picture unambiguously.
    std::string shown;
    for (std::size_t i = 0; i < lines.size(); ++i) (i ? shown.append("\n") : shown).append(lines[i]);
    PictureKey pictureKey{std::move(shown), size, bold, align};
    auto picture = pictures.find(pictureKey);
    // Two boxes 200 and 210 wide that break a text into the same lines at the same size meet here,
    // and only the first is rasterised.
    if (picture == pictures.end())
        picture = pictures.emplace(std::move(pictureKey), Picture{Rasterise(lines, bold, size, align), frame}).first;
    picture->second.lastUse = frame;
    requests.emplace(std::move(key), Request{picture, frame});
    return &picture->second.text;
}

// Requests go first because they hold iterators into `pictures`. A picture's stamp is at least as
// late as those of its requests, so erasing it leaves no dangling iterator. The count is four
// bytes a pixel: a 100 by 20 picture frees 8000.
std::size_t TextRaster::DropUnusedSince(int oldest) {
    std::erase_if(requests, [oldest](const auto& r) { return r.second.lastUse < oldest; });
    std::size_t bytes = 0;
    std::erase_if(pictures, [oldest, &bytes](const auto& p) {
        if (p.second.lastUse >= oldest) return false;
        bytes += p.second.text.image.pixels.size() * sizeof(std::uint32_t);
        return true;
    });
    return bytes;
}

std::size_t TextRaster::EndFrame() {
    ++frame;
    // Pictures retired in frame 10 survive the step to 11 and go at the step to 12. Their bytes
    // are not part of the returned count.
    if (!retired.empty() && frame - retiredAt > 1) retired.clear();
    // A picture last used in frame 5 is still there at frame 125 and goes at 126.
    return DropUnusedSince(frame - KEEP_FRAMES);
}

std::size_t TextRaster::Trim() { return DropUnusedSince(frame - 1); }

std::size_t TextRaster::PictureBytes() const {
    std::size_t bytes = 0;
    for (const auto& [key, picture] : pictures) bytes += picture.text.image.pixels.size() * sizeof(std::uint32_t);
    return bytes;
}

}  // namespace engine
