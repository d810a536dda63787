// Trimming blits to a scroll view's clip: what a trimmed blit draws is what the untrimmed one draws
// inside the clip (exactly when drawn one texel per pixel), and never a pixel outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/render/BlitClip.h"
#include "platform/render/Compositor.h"

using engine::Blit;
using engine::ClipBlit;
using engine::Compositor;
using engine::DrawOp;
using engine::Image;
using engine::PixelRect;
using engine::PixelTarget;

namespace {

constexpr std::uint32_t BACKGROUND = 0xFF1B1640u;
// The target is small, so painting it twice for each of several hundred trials stays quick.
constexpr int W = 160, H = 120;

// Soft edges and a gradient in every channel, so a texel off by one shows.
Image Gradient(int w, int h) {
    Image im;
    im.width = w;
    im.height = h;
    im.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Every fifth diagonal is partly transparent, so blending is tested as well. One texel
            // to the right changes green by 13 and one down changes blue by 17 (modulo 256), far
            // more than the tolerance of 1 used below.
            const std::uint32_t a = (x + y) % 5 == 0 ? 120 : 255;
            const std::uint32_t r = (x * 7 + y * 3) & 0xFF, g = (x * 13) & 0xFF, b = (y * 17) & 0xFF;
            im.pixels[static_cast<std::size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    // The colours above are straight ones; they are multiplied by alpha once, after the whole
    // image is filled.
    Image::Premultiply(im.pixels.data(), im.pixels.size());
    return im;
}

std::vector<std::uint32_t> Paint(const Blit* b, PixelRect clip) {
    // The filler differs from the background, so a pixel that was never painted cannot pass for
    // one the painter cleared.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(W) * H, 0xDEADBEEF);
    DrawOp op;
    // A null blit paints the background alone, which is what a dropped blit should look like.
    if (b) op.blits.push_back(*b);
    Compositor::Paint({px.data(), W, W, H}, {op}, {0, 0, W, H}, BACKGROUND, clip);
    return px;
}

int Channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
// The largest gap among the three colour channels; alpha is not compared. 0xFF102030 against
// 0xFF112230 gives 2, from green.
int Difference(std::uint32_t p, std::uint32_t q) {
    int d = 0;
    for (int s : {0, 8, 16}) d = std::max(d, std::abs(Channel(p, s) - Channel(q, s)));
    return d;
}

// Paints the trimmed blit on the whole target and the untrimmed one only inside the clip, and
// compares: outside the clip the trimmed one left the background; inside, pixels at least
// `margin` from the clip's edges agree within `tolerance`.
void ExpectTrimmedMatches(const Blit& original, PixelRect clip, int margin, int tolerance, const std::string& what) {
    // ClipBlit changes the blit it is given, so it works on a copy and the original stays for the
    // reference.
    Blit trimmed = original;
    const bool kept = ClipBlit(trimmed, clip);
    const auto reference = Paint(&original, clip);
    // Painted with the whole target as clip, so the trimming alone has to keep the blit inside. If
    // ClipBlit dropped it, the reference must show plain background too.
    const auto full = Paint(kept ? &trimmed : nullptr, {0, 0, W, H});
    // Both loops stop after five mismatches, so one broken trial does not flood the output.
    int mismatches = 0;
    for (int y = 0; y < H && mismatches < 5; ++y)
        for (int x = 0; x < W && mismatches < 5; ++x) {
            const std::uint32_t got = full[static_cast<std::size_t>(y) * W + x];
            // Right and bottom are exclusive. A clip may reach past the target, as the rows with
            // height H do; the loops visit just the target's pixels.
            const bool inside = x >= clip.x && x < clip.Right() && y >= clip.y && y < clip.Bottom();
            if (!inside) {
                if (got != BACKGROUND) ++mismatches, ADD_FAILURE() << what << ": drew outside the clip at " << x << "," << y;
                continue;
            }
            // With a margin of 0 no pixel is left out, which the unscaled tests depend on.
            const bool nearEdge = x < clip.x + margin || x >= clip.Right() - margin || y < clip.y + margin ||
                                  y >= clip.Bottom() - margin;
            if (nearEdge) continue;
            const std::uint32_t want = reference[static_cast<std::size_t>(y) * W + x];
            if (Difference(got, want) > tolerance)
                ++mismatches, ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << got
                                            << ", a full paint has " << want;
        }
}

Blit Stretched(const Image& im, float scale, float x, float y) {
    // The corner is cut to whole pixels and the size rounded: 24 by 18 at scale 0.45 becomes 11 by
    // 8.
    return Blit::Fit(im, {0, 0, im.width, im.height},
                     {static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::lround(im.width * scale)),
                      static_cast<int>(std::lround(im.height * scale))},
                     0xFFFFFFFFu);
}

}  // namespace

TEST(BlitClip, OneTexelPerPixelIsExactlyTheFullPaintInsideTheClip) {
    // Blits point to this image instead of copying it, so it has to live as long as the rows.
    const Image im = Gradient(60, 40);
    struct Row {
        const char* what;
        Blit blit;
        PixelRect clip;
    };
    Blit tinted = Stretched(im, 1, 30, 20);
    tinted.tint = 0xC080FF40u;
    // Starts at texel 10,5 of the image, so trimming must move the source rectangle from there and
    // not from the image's corner.
    Blit subFrame = Blit::Fit(im, {10, 5, 30, 20}, {50, 50, 30, 20}, 0xFFFFFFFFu);
    const Row rows[] = {
        {"cut at the top", Stretched(im, 1, 30, 20), {0, 35, W, H}},
        {"cut at the bottom", Stretched(im, 1, 30, 20), {0, 0, W, 41}},
        {"cut on the left and right", Stretched(im, 1, 30, 20), {47, 0, 19, H}},
        {"a window inside", Stretched(im, 1, 30, 20), {41, 27, 13, 9}},
        {"one pixel", Stretched(im, 1, 30, 20), {44, 33, 1, 1}},
        {"tinted", tinted, {35, 10, 40, 30}},
        {"a frame of a sheet", subFrame, {55, 40, 100, 18}},
        {"off the target's edge", Stretched(im, 1, -20, -10), {0, 0, 25, 15}},
    };
    for (const Row& r : rows) ExpectTrimmedMatches(r.blit, r.clip, 0, 0, r.what);
}

TEST(BlitClip, RandomClipsOfUnscaledBlitsAreExact) {
    const Image im = Gradient(37, 23);
    // A fixed seed gives the same 300 cases on each run, so a trial number in a failure can be
    // repeated.
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        // The random number is unsigned, so it is made an int before 20 is taken off; positions
        // run from -20 to 99 across and from -10 to 79 down.
        const int bx = static_cast<int>(rng() % 120) - 20, by = static_cast<int>(rng() % 90) - 10;
        // Sizes start at 1, so no clip is empty. Values in braces are evaluated from left to
        // right, which keeps the sequence of random numbers fixed.
        const PixelRect clip{static_cast<int>(rng() % W), static_cast<int>(rng() % H), 1 + static_cast<int>(rng() % 60),
                             1 + static_cast<int>(rng() % 50)};
        ExpectTrimmedMatches(Stretched(im, 1, static_cast<float>(bx), static_cast<float>(by)), clip, 0, 0,
                             "trial " + std::to_string(i));
    }
}

// Stretched, a trimmed blit keeps whole texels: nothing outside the clip, the same picture inside
// away from its edges (the sample positions are rounded anew: a step of 1/256 at most).
TEST(BlitClip, StretchedBlitsNeverDrawOutsideTheClip) {
    const Image im = Gradient(24, 18);
    std::mt19937 rng(5);
    for (float scale : {0.45f, 0.7f, 1.6f, 2.5f, 3.0f}) {
        for (int i = 0; i < 60; ++i) {
            const float bx = static_cast<float>(rng() % 100) - 10, by = static_cast<float>(rng() % 80) - 10;
            const PixelRect clip{static_cast<int>(rng() % W), static_cast<int>(rng() % H),
                                 1 + static_cast<int>(rng() % 70), 1 + static_cast<int>(rng() % 60)};
            // One texel covers about `scale` pixels, so whole texels can differ from the full
            // paint that far from the edge. Scale 2.5 leaves out 4 pixels on each side, scale 0.45
            // leaves out 2.
            const int margin = static_cast<int>(std::ceil(scale)) + 1;
            ExpectTrimmedMatches(Stretched(im, scale, bx, by), clip, margin, 1,
                                 "scale " + std::to_string(scale) + " trial " + std::to_string(i));
        }
    }
}

TEST(BlitClip, WhatLiesOutsideIsDroppedAndWhatLiesInsideIsKept) {
    const Image im = Gradient(20, 20);
    const Blit upright = Stretched(im, 1, 10, 10);
    Blit turned;
    turned.image = &im;
    turned.src = {0, 0, 20, 20};
    // A turn of 30 degrees: 0.866 is its cosine and 0.5 its sine.
    turned.a = 0.866f, turned.b = -0.5f, turned.c = 0.5f, turned.d = 0.866f, turned.tx = 40, turned.ty = 40;
    struct Row {
        const char* what;
        Blit blit;
        PixelRect clip;
        bool kept;
        bool unchanged;
    };
    // The upright blit covers pixels 10 to 29 both ways, so a clip beginning at 30 shares none
    // with it and the blit is dropped. A turned blit is either dropped or left whole, never
    // trimmed.
    const Row rows[] = {
        {"upright wholly inside", upright, {0, 0, 100, 100}, true, true},
        {"upright wholly outside", upright, {50, 50, 30, 30}, false, false},
        {"upright touching the clip's edge only", upright, {30, 0, 10, 100}, false, false},
        {"empty clip", upright, {10, 10, 0, 5}, false, false},
        {"turned wholly outside", turned, {0, 0, 20, 20}, false, false},
        {"turned partly inside, drawn whole", turned, {40, 40, 5, 5}, true, true},
    };
    for (const Row& r : rows) {
        Blit b = r.blit;
        EXPECT_EQ(ClipBlit(b, r.clip), r.kept) << r.what;
        // Where this is false the fields are not compared: a dropped blit is not drawn, so what
        // they hold does not matter.
        if (r.unchanged) {
            EXPECT_TRUE(b.src == r.blit.src && b.tx == r.blit.tx && b.ty == r.blit.ty && b.a == r.blit.a) << r.what;
        }
    }
}
