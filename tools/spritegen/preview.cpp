/*
 * Renders a contact sheet and three mock game screens from the packed sheet into one PNG, so that
 * packing, scaling, tinting and 9-slicing can be judged by eye. `writePreview` first lays out a
 * labelled cell per entry to learn the page height, then allocates the page and paints it in
 * order, later draws covering earlier ones. Every sprite goes through `drawFrame`, which samples
 * the sheet with `fetch`, bends coordinates with `sliceMap` where borders apply, and blends into
 * the opaque `Image`. Screens name their frames as strings, and a name absent from the sheet is
 * skipped.
 */
#include "preview.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sg {
namespace {

struct Image {
    int w, h;
    std::vector<RGBA> px;  // opaque working colour
    Image(int w_, int h_, RGBA fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    // Source-over with straight alpha. Pixels outside the image are dropped, so callers may draw
    // past the edges. The colour is mixed in with its alpha set to 1, which keeps an opaque page
    // opaque.
    void blend(int x, int y, RGBA c) {
        if (x < 0 || y < 0 || x >= w || y >= h || c.a <= 0) return;
        RGBA& d = px[size_t(y) * w + x];
        d = mix(d, withA(c, 1), c.a);
    }
};

// The result points into `s.entries`, so it holds only while that vector is unchanged; null means
// no such frame.
const SheetEntry* find(const Sheet& s, const std::string& name) {
    for (auto& e : s.entries)
        if (e.name == name) return &e;
    return nullptr;
}

// Bilinear fetch in sheet space, clamped to the frame's extruded edge like a GPU would see it.
RGBA fetch(const Sheet& s, const SheetEntry& e, float u, float v) {
    // Texel centres lie at half coordinates, hence the final 0.5 shift to indices. For a frame at
    // x 10 with width 20 the index range is 9 to 30, the extruded columns. At the upper limit
    // column 31 is still read with zero weight, and the half gap that `validateSheet` demands
    // keeps it inside the buffer.
    u = std::clamp(u, float(e.x) - 0.5f, float(e.x + e.w) + 0.5f) - 0.5f;
    v = std::clamp(v, float(e.y) - 0.5f, float(e.y + e.h) + 0.5f) - 0.5f;
    int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    float fx = u - x0, fy = v - y0;
    RGBA acc;
    for (int k = 0; k < 4; k++) {
        int x = x0 + (k & 1), y = y0 + (k >> 1);
        float wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        const uint8_t* p = &s.rgba[(size_t(y) * s.w + x) * 4];
        float a = p[3] / 255.0f;
        // Colours are weighted by alpha while they are summed and divided back afterwards, so the
        // colour of transparent texels does not tint the edges.
        acc.r += p[0] / 255.0f * a * wgt;
        acc.g += p[1] / 255.0f * a * wgt;
        acc.b += p[2] / 255.0f * a * wgt;
        acc.a += a * wgt;
    }
    if (acc.a > 0) acc = {acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a};
    return acc;
}

// Maps destination x within [0,dw) to source x within [0,sw) using 9-slice insets;
// destination insets are the source ones scaled by k (the game keeps corners at world size).
float sliceMap(float d, float dw, float sw, int b0, int b1, float k) {
    // No borders on this axis means a plain stretch. Otherwise, with `sw` 100, `dw` 200, both
    // borders 40 and `k` 0.5, the corners take 20 each: `d` 10 maps to 20, `d` 100 to 50 and `d`
    // 190 to 80.
    if (b0 + b1 == 0) return d * sw / dw;
    float d0 = b0 * k, d1 = b1 * k;
    if (d0 + d1 > dw) {  // too small for the corners: shrink them evenly
        float f = dw / (d0 + d1);
        d0 *= f;
        d1 *= f;
    }
    // With a zero border `d0` or `d1` is 0, but `d` inside [0, dw) then never enters the matching
    // branch, so neither division sees a zero.
    if (d < d0) return d * b0 / d0;
    if (d > dw - d1) return sw - (dw - d) * b1 / d1;
    // The lower bound on the divisor matters once the corners have been shrunk to fill `dw`, which
    // leaves a middle of zero width.
    return b0 + (d - d0) * (sw - b0 - b1) / std::max(dw - d0 - d1, 1e-3f);
}

// Draws `e` into the rectangle at (dx, dy). `dw` and `dh` must be at least 1, as both are
// divisors. `k` is the number of destination pixels per source pixel in the corners and matters
// only when `nine` is set.
void drawFrame(Image& img, const Sheet& s, const SheetEntry& e, int dx, int dy, int dw, int dh,
               RGBA tint = grey(1), bool nine = false, float k = 0.5f) {
    // Samples per axis follow the stronger shrink: 128 px drawn at 44 is a ratio of 2.9, so 3 x 3
    // samples. Enlarging uses a single sample, and the cap of 4 bounds the cost at 16 per pixel.
    int n = std::clamp(int(std::ceil(std::max(float(e.w) / dw, float(e.h) / dh))), 1, 4);
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            RGBA acc;
            for (int sy = 0; sy < n; sy++)
                for (int sx = 0; sx < n; sx++) {
                    float px = x + (sx + 0.5f) / n, py = y + (sy + 0.5f) / n;
                    float u = nine
                                  ? sliceMap(px, float(dw), float(e.w), e.border[0], e.border[2], k)
                                  : px * e.w / dw;
                    float v = nine
                                  ? sliceMap(py, float(dh), float(e.h), e.border[1], e.border[3], k)
                                  : py * e.h / dh;
                    RGBA c = fetch(s, e, e.x + u, e.y + v);
                    acc.r += c.r * c.a;
                    acc.g += c.g * c.a;
                    acc.b += c.b * c.a;
                    acc.a += c.a;
                }
            if (acc.a <= 0) continue;
            // Colour is averaged over covered samples only, alpha over all of them: one opaque
            // white sample out of four gives white at alpha 0.25, not grey. The tint multiplies,
            // so white art takes the tint's colour.
            RGBA c{acc.r / acc.a * tint.r, acc.g / acc.a * tint.g, acc.b / acc.a * tint.b,
                   acc.a / (n * n) * tint.a};
            img.blend(dx + x, dy + y, c);
        }
}

void checker(Image& img, int x0, int y0, int w, int h, float a, float b) {
    // The 12 px squares are counted from the rectangle's own corner, so each backdrop starts with
    // the same pattern.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.blend(x0 + x, y0 + y, grey((((x / 12) + (y / 12)) & 1) ? a : b));
}

// The text is rendered in white and only its alpha is used, as coverage for `col`. If a surface
// cannot be made the label is left out and the page goes on.
void text(Image& img, TTF_Font* font, const std::string& str, int x, int y, RGBA col) {
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, str.c_str(), SDL_Color{255, 255, 255, 255});
    if (!raw) return;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return;
    for (int j = 0; j < s->h; j++)
        for (int i = 0; i < s->w; i++) {
            // The RGBA32 format fixes the byte order, so alpha is byte 3 on any platform. Rows are
            // stepped by `pitch`, which can exceed four bytes times the width.
            const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + j * s->pitch + i * 4;
            img.blend(x + i, y + j, withA(col, col.a * p[3] / 255.0f));
        }
    SDL_FreeSurface(s);
}

// The same string is used to measure a cell and to draw it, so the two agree. Text beyond the
// buffer is cut off.
std::string label(const SheetEntry& e) {
    char buf[160];
    bool nine = e.border[0] | e.border[1] | e.border[2] | e.border[3];
    std::snprintf(buf, sizeof buf, "%s  %dx%d  ppu %d%s", e.name.c_str(), e.w, e.h, e.ppu,
                  nine ? "  9-slice" : "");
    return buf;
}

}  // namespace

bool writePreview(const Sheet& sheet, const std::string& path, const std::string& fontPath) {
    if (TTF_Init() != 0) return false;
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), 15);
    if (!font) {
        std::fprintf(stderr, "cannot open font %s: %s\n", fontPath.c_str(), TTF_GetError());
        return false;
    }
    // The page width fits two full 720 px screens and leaves 512 px from x 1488 for the cropped
    // third.
    const int pageW = 2000, margin = 16, labelH = 22;
    struct Item {
        const SheetEntry* e;
        int dw, dh, x, y;
    };
    std::vector<Item> items;
    int x = margin, y = margin, rowH = 0;
    for (auto& e : sheet.entries) {
        // Scales down to fit 560 x 300 and never up: a 600 x 600 frame gets 0.5 and becomes 300 x
        // 300.
        float sc = std::min({1.0f, 560.0f / e.w, 300.0f / e.h});
        if (std::max(e.w, e.h) <= 64) sc = 2.0f;  // small frames are easier to judge enlarged
        int dw = std::max(1, int(e.w * sc + 0.5f)), dh = std::max(1, int(e.h * sc + 0.5f));
        int tw = 0, th = 0;
        TTF_SizeUTF8(font, label(e).c_str(), &tw, &th);
        // Room for two backdrops, each with 8 px of padding around the frame, and 8 px between
        // them, or for the label when that is wider.
        int cellW = std::max(2 * (dw + 16) + 8, tw), cellH = dh + 16 + labelH;
        if (x + cellW > pageW - margin) {
            x = margin;
            y += rowH + margin;
            rowH = 0;
        }
        items.push_back({&e, dw, dh, x, y});
        x += cellW + margin;
        rowH = std::max(rowH, cellH);
    }
    // The space above the screens also holds their caption, drawn 20 px higher.
    int demoY = y + rowH + margin * 3;
    int pageH = demoY + 1280 + margin;
    Image img(pageW, pageH, grey(0.22f));
    for (auto& it : items) {
        // Each frame appears on a dark and a light checker, since a fringe may show on only one of
        // them.
        for (int side = 0; side < 2; side++) {
            int bx = it.x + side * (it.dw + 24);
            if (side == 0)
                checker(img, bx, it.y, it.dw + 16, it.dh + 16, 0.10f, 0.14f);
            else
                checker(img, bx, it.y, it.dw + 16, it.dh + 16, 0.86f, 0.96f);
            drawFrame(img, sheet, *it.e, bx + 8, it.y + 8, it.dw, it.dh);
        }
        text(img, font, label(*it.e), it.x, it.y + it.dh + 18, grey(0.92f));
    }

    // Mock screens at reference scale (720 x 1280) to judge the look in context.
    struct Screen {
        int ox, oy;
    };
    // Places a frame by its centre in screen coordinates. A negative `w` or `h` asks for the
    // natural size.
    auto put = [&](const Screen& sc, const char* name, float x, float y, float w = -1, float h = -1,
                   RGBA tint = grey(1), bool nine = false) {
        const SheetEntry* e = find(sheet, name);
        if (!e) return;
        // 100 reference pixels make one world unit, so a 128 px icon at 200 ppu is 64 wide. The
        // same factor scales 9-slice corners, which therefore keep their size however far the
        // panel is stretched.
        float k = 100.0f / e->ppu;
        if (w < 0) w = e->w * k;
        if (h < 0) h = e->h * k;
        // Frames are placed by centre so nominal sizes line up with cells.
        drawFrame(img, sheet, *e, sc.ox + int(std::lround(x - w / 2)),
                  sc.oy + int(std::lround(y - h / 2)), int(std::lround(w)), int(std::lround(h)),
                  tint, nine, k);
    };
    const RGBA tints[] = {grey(1),       rgb(0x00FF00), rgb(0xE5C7A3), rgb(0xE49E7E),
                          rgb(0x9B9E96), rgb(0xCB736E), rgb(0xAA4B89)};
    const RGBA btn[] = {rgb(0x5CCB5F), rgb(0xF5A33B), rgb(0x4C9BF0)};
    auto background = [&](const Screen& sc) {
        put(sc, "bg_gradient", 360, 640, 720, 1280);
        put(sc, "bg_glow", 140, 200, 700, 700, grey(1, 0.10f));
        put(sc, "bg_glow", 620, 1050, 800, 800, grey(1, 0.07f));
    };
    text(img, font, "mock screens at reference scale (720 x 1280), frames drawn at ppu size",
         margin, demoY - 20, grey(0.92f));

    // Board screen.
    Screen a{margin, demoY};
    background(a);
    put(a, "button_circle", 70, 80, 80, 80, btn[2]);
    put(a, "icon_home", 70, 76, 44, 44);
    put(a, "diamond_big", 560, 78);
    put(a, "button_circle", 650, 80, 80, 80, btn[1]);
    put(a, "icon_settings", 650, 76, 44, 44);
    put(a, "icon_trophy", 300, 80, 40, 40, rgb(0xFFD35C));
    put(a, "board_panel", 360, 560, 668, 668, grey(1), true);
    // Each square spans 3 x 3 cells of 70 and is centred on the middle one: 150 is 80 + 70.
    // Drawing it at 206 leaves 4 px between neighbours.
    for (int gy = 0; gy < 3; gy++)
        for (int gx = 0; gx < 3; gx++) {
            RGBA t = ((gx + gy) & 1) ? RGBA{0.36f, 0.33f, 0.70f, 0.35f}
                                     : RGBA{0.30f, 0.27f, 0.62f, 0.35f};
            put(a, "board_square", 150 + gx * 210, 350 + gy * 210, 206, 206, t, true);
        }
    for (int r = 0; r < 9; r++)
        for (int q = 0; q < 9; q++) {
            float cx = 80 + q * 70, cy = 280 + r * 70;
            put(a, "cell_slot", cx, cy);
            // A fixed formula, so the board is the same on every run. Values 7 to 10 leave a cell
            // empty and keep the index inside `tints`: row 5, column 0 gives 2, while column 1
            // gives 10 and stays bare.
            int v = (r * 7 + q * 3 + r * q) % 11;
            if (r >= 5 && v < 7) put(a, "brick", cx, cy, -1, -1, tints[v]);
            if (r == 8 && q == 4) put(a, "brick_1", cx, cy);
            if ((r == 6 && q == 2) || (r == 7 && q == 6)) put(a, "diamond", cx, cy);
        }
    // Centred on row 4, at y 560, and 630 wide to cover all nine cells.
    put(a, "line_marker", 360, 280 + 4 * 70, 630, 70, grey(1), true);
    put(a, "square_marker", 360, 350 + 210);
    put(a, "hand", 470, 640);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if ((i + j) % 2 == 0)
                put(a, "brick", 120 + i * 40 + 0 * j, 1000 + j * 40, 38, 38, tints[3]);
    for (int i = 0; i < 4; i++) put(a, "brick", 300 + i * 40, 1040, 38, 38, tints[6]);
    put(a, "brick", 560, 1020, 38, 38, tints[1]);
    put(a, "brick", 600, 1020, 38, 38, tints[1]);
    put(a, "brick", 600, 1060, 38, 38, tints[1]);
    put(a, "button_pill", 360, 1190, 300, 70, btn[0], true);
    put(a, "icon_video", 260, 1186, 44, 44);

    // Popup screen.
    Screen b{margin * 2 + 720, demoY};
    background(b);
    put(b, "logo_block", 360, 200);
    // Stretched over the whole screen with a dark, partly transparent tint, it dims what is
    // already there, so the popup's own parts have to come after it.
    put(b, "white", 360, 640, 720, 1280, RGBA{0.02f, 0.01f, 0.08f, 0.55f});
    put(b, "panel", 360, 680, 600, 720, grey(1), true);
    put(b, "ribbon", 360, 360, 560, 110, rgb(0xF2668B), true);
    put(b, "star", 230, 520, 100, 100);
    put(b, "star", 360, 490, 130, 130);
    put(b, "star_empty", 490, 520, 100, 100);
    put(b, "panel_dark", 360, 700, 480, 120, grey(1), true);
    put(b, "diamond_big", 280, 700);
    put(b, "icon_star", 420, 700, 48, 48, rgb(0xFFD35C));
    put(b, "button_pill", 360, 860, 400, 90, btn[0], true);
    put(b, "icon_play", 360, 856, 52, 52);
    put(b, "button_circle", 220, 980, 96, 96, btn[2]);
    put(b, "icon_refresh", 220, 976, 50, 50);
    put(b, "button_circle", 360, 980, 96, 96, btn[1]);
    put(b, "icon_home", 360, 976, 50, 50);
    put(b, "button_circle", 500, 980, 96, 96, btn[2]);
    put(b, "icon_shop", 500, 976, 50, 50);
    put(b, "button_circle", 640, 300, 70, 70, rgb(0xE0524F));
    put(b, "icon_close", 640, 296, 36, 36);
    put(b, "circle_soft", 470, 440, 40, 40);
    put(b, "circle_soft", 250, 450, 24, 24);

    // Falling-brick screen (cropped to the left part of a reference screen).
    Screen c{margin * 3 + 1440, demoY};
    // The popup's second glow is 800 wide around x 620, so it spills to page x 1772, past this
    // strip's start at 1488. Painting the strip grey clears that before the new background is
    // drawn.
    for (int y2 = 0; y2 < 1280; y2++)
        for (int x2 = 0; x2 < pageW - c.ox; x2++) img.blend(c.ox + x2, c.oy + y2, grey(0.22f));
    {
        const SheetEntry* g = find(sheet, "bg_gradient");
        if (g) drawFrame(img, sheet, *g, c.ox, c.oy, pageW - c.ox - margin, 1280);
    }
    float wx = 250, wy = 560;
    put(c, "well", wx, wy, 10 * 48 + 40, 16 * 48 + 40, grey(1), true);
    // Turns a cell of the 10 x 16 well into a centre point: 240 and 384 are half its inner size
    // and 24 is half a cell, so cell (0, 0) lands at (34, 200).
    auto tileAt = [&](int col, int row, RGBA t) {
        put(c, "tile", wx - 240 + 24 + col * 48, wy - 384 + 24 + row * 48, -1, -1, t);
    };
    for (int col = 0; col < 10; col++)
        for (int row = 12; row < 16; row++)
            if ((col * 5 + row * 3) % 7 != 0) tileAt(col, row, tints[1 + (col + row) % 6]);
    tileAt(4, 3, btn[1]);
    tileAt(5, 3, btn[1]);
    tileAt(6, 3, btn[1]);
    tileAt(5, 2, btn[1]);
    // The ghost repeats the falling piece eight rows lower, directly on top of the filled rows
    // that begin at row 12.
    for (int col : {4, 5, 6})
        put(c, "tile_ghost", wx - 240 + 24 + col * 48, wy - 384 + 24 + 11 * 48, -1, -1, btn[1]);
    put(c, "tile_ghost", wx - 240 + 24 + 5 * 48, wy - 384 + 24 + 10 * 48, -1, -1, btn[1]);
    const char* ctl[] = {"icon_arrow_left", "icon_rotate", "icon_drop", "icon_arrow_right"};
    for (int i = 0; i < 4; i++) {
        put(c, "button_circle", 60 + i * 115, 1060, 100, 100, btn[i % 3]);
        put(c, ctl[i], 60 + i * 115, 1056, 52, 52);
    }
    put(c, "button_pill", 250, 1190, 260, 70, btn[2], true);
    put(c, "icon_pause", 160, 1186, 40, 40);
    put(c, "icon_arrow_down", 250, 1186, 40, 40);
    put(c, "icon_lock", 330, 1186, 40, 40);

    std::vector<uint8_t> bytes(size_t(pageW) * pageH * 4);
    for (size_t i = 0; i < img.px.size(); i++) {
        const RGBA& c = img.px[i];
        // Clamping keeps the value within a byte, and adding 0.5 rounds to nearest instead of
        // down.
        bytes[i * 4 + 0] = uint8_t(clamp01(c.r) * 255 + 0.5f);
        bytes[i * 4 + 1] = uint8_t(clamp01(c.g) * 255 + 0.5f);
        bytes[i * 4 + 2] = uint8_t(clamp01(c.b) * 255 + 0.5f);
        bytes[i * 4 + 3] = 255;
    }
    // The font has to be closed before the library shuts down, and by now all the text is drawn.
    TTF_CloseFont(font);
    TTF_Quit();
    return savePng(path, pageW, pageH, bytes);
}

}  // namespace sg
