// The CPU compositor: repaints only what changed, and what it repaints is exactly what a full paint
// of the same frame gives.
#include <gtest/gtest.h>

#include <random>

#include "platform/render/Compositor.h"

using engine::Blit;
using engine::Compositor;
using engine::DrawOp;
using engine::Image;
using engine::OpSummary;
using engine::PixelRect;
using engine::PixelTarget;

namespace {

// Opaque, with alpha in the top byte followed by red, green and blue, the same layout that Picture
// packs.
constexpr std::uint32_t BACKGROUND = 0xFF1B1640u;

// A small picture with soft alpha edges and a gradient, like the sheet's frames.
Image Picture(int w, int h, std::uint32_t seed) {
    Image im;
    im.width = w;
    im.height = h;
    im.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The distance to the nearest border sets the alpha: the outer ring is clear, the next
            // one is 96 and the rest is opaque. In a 9 by 7 picture that leaves 5 by 3 opaque
            // pixels.
            const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            const std::uint32_t a = edge == 0 ? 0 : edge == 1 ? 96 : 255;
            // Red grows to the right and green downwards, so a shifted or flipped sample changes
            // the colour. The seed offsets red and sets blue, which tells the pictures apart.
            const std::uint32_t r = (x * 255 / w + seed) & 0xFF, g = (y * 255 / h) & 0xFF, b = (seed * 37) & 0xFF;
            im.pixels[static_cast<std::size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    // Comes last, because the loop writes plain colours and they are multiplied by their alpha
    // only here.
    Image::Premultiply(im.pixels.data(), im.pixels.size());
    return im;
}

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    // The odd filler makes a missed pixel visible: if one paint covers a pixel and the other
    // leaves it out, the two canvases differ.
    Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_, 0xDEADBEEF) {}
    // The target points into px, so it is valid only while the canvas lives and the vector keeps
    // its size.
    PixelTarget Target() { return {px.data(), w, w, h}; }
};

// The reference picture: every op painted in one go onto a fresh canvas, with the clip set to the
// whole target and nothing kept from earlier frames.
std::vector<std::uint32_t> FullPaint(const std::vector<DrawOp>& ops, int w, int h, PixelRect area) {
    Canvas c(w, h);
    Compositor::Paint(c.Target(), ops, area, BACKGROUND, c.Target().Bounds());
    return c.px;
}

DrawOp Op(std::uint64_t key, Blit b) {
    DrawOp op;
    op.key = key;
    op.blits.push_back(b);
    return op;
}

// A rotated and scaled placement of a picture's texels.
Blit Turned(const Image& im, float angle, float scale, float x, float y, std::uint32_t tint) {
    Blit b;
    // Only the address is stored, so the picture has to outlive each op that uses it.
    b.image = &im;
    b.src = {0, 0, im.width, im.height};
    // The four factors form a rotation times a scale. At angle 0 they come to a = d = scale and b
    // = c = 0, an upright placement.
    b.a = std::cos(angle) * scale;
    b.c = std::sin(angle) * scale;
    b.b = -std::sin(angle) * scale;
    b.d = std::cos(angle) * scale;
    b.tx = x;
    b.ty = y;
    b.tint = tint;
    return b;
}

}  // namespace

TEST(Compositor, AClippedRepaintMatchesAFullPaintPixelForPixel) {
    const Image big = Picture(40, 30, 3), small = Picture(9, 7, 11);
    struct Case {
        const char* name;
        Blit blit;
    };
    const Case cases[] = {
        {"upright, shrunk", Blit::Fit(big, {0, 0, 40, 30}, {5, 4, 21, 17}, 0xFFFFFFFFu)},
        {"upright, stretched and tinted", Blit::Fit(small, {0, 0, 9, 7}, {2, 3, 50, 33}, 0xC080FF40u)},
        {"upright, own size", Blit::Fit(small, {0, 0, 9, 7}, {30, 20, 9, 7}, 0xFFFFFFFFu)},
        {"part of a picture", Blit::Fit(big, {10, 5, 20, 12}, {-6, 8, 44, 30}, 0x80FFFFFFu)},
        {"turned", Turned(big, 0.3f, 0.9f, 20.5f, 2.25f, 0xFFFFE0C0u)},
        {"mirrored", Turned(small, 3.14159f, 2.5f, 50.3f, 40.7f, 0xFFFFFFFFu)},
    };
    const int W = 64, H = 48;
    // Smaller than the canvas on all sides, so some placements reach past it and the cut at its
    // edge is tested too.
    const PixelRect area{3, 2, 58, 44};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tinted backdrop lies under each case, so the soft edges have something to blend with,
        // and an order mix-up between tiles would show.
        const std::vector<DrawOp> ops = {Op(1, Blit::Fit(big, {0, 0, 40, 30}, {0, 0, 64, 48}, 0xFF8090A0u)),
                                         Op(2, c.blit)};
        const auto whole = FullPaint(ops, W, H, area);
        // Painted tile by tile, with tiles of awkward sizes.
        Canvas tiled(W, H);
        // 5 and 7 do not divide 64 and 48: the last column covers x 60 to 65 and the last row y 42
        // to 49, both past the canvas. Tile borders also cut through the pictures at many
        // different offsets, so sampling must not depend on where the clip begins.
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 5)
                Compositor::Paint(tiled.Target(), ops, area, BACKGROUND, {x, y, 5, 7});
        EXPECT_EQ(tiled.px, whole);
    }
}

TEST(Compositor, AStillFrameRepaintsNothingAndAMoveRepaintsOnlyWhereItWasAndIs) {
    const Image im = Picture(10, 10, 5);
    Canvas screen(100, 80);
    Compositor c;
    std::vector<DrawOp> ops = {Op(1, Blit::Fit(im, {0, 0, 10, 10}, {0, 0, 100, 80}, 0xFF404040u)),
                               Op(2, Blit::Fit(im, {0, 0, 10, 10}, {10, 10, 10, 10}, 0xFFFFFFFFu))};
    const PixelRect area{0, 0, 100, 80};
    // The first update has no earlier frame to compare with and repaints the whole target. The
    // second gets the same ops and must return no rectangles.
    EXPECT_EQ(c.Update(screen.Target(), ops, area, BACKGROUND), std::vector<PixelRect>{screen.Target().Bounds()});
    EXPECT_TRUE(c.Update(screen.Target(), ops, area, BACKGROUND).empty());

    // The key stays 2 and only the placement changes, so this is one op that has moved.
    ops[1].blits[0] = Blit::Fit(im, {0, 0, 10, 10}, {60, 40, 10, 10}, 0xFFFFFFFFu);
    const auto rects = c.Update(screen.Target(), ops, area, BACKGROUND);
    long long area2 = 0;
    for (const PixelRect& r : rects) area2 += r.Area();
    EXPECT_EQ(area2, 200);  // the old and the new place, nothing else
    // The place the picture left must show the backdrop again, not just the new place the picture.
    EXPECT_EQ(screen.px, FullPaint(ops, 100, 80, area));
}

// Many frames of random changes: after every update the screen is exactly a full paint of that
// frame, whatever the base picture took in or gave up on the way.
TEST(Compositor, EveryUpdatedFrameEqualsAFullPaintOfIt) {
    const Image a = Picture(12, 12, 1), b = Picture(20, 8, 2), text = Picture(15, 6, 9);
    // The fixed seed makes a failing run repeatable. The distribution's results may still differ
    // between standard libraries, so a frame number from one platform need not match another.
    std::mt19937 rng(7);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Thing {
        std::uint64_t key;
        const Image* image;
        PixelRect dst;
        std::uint32_t tint;
        float angle;
    };
    std::vector<Thing> things;
    // The three pictures take turns by key: 1 is a, 2 is text, 3 is b and so on, and some
    // placements hang over the canvas edge.
    for (std::uint64_t k = 1; k <= 14; ++k)
        things.push_back({k, k % 3 == 0 ? &b : k % 3 == 1 ? &a : &text,
                          {uniform(-5, 90), uniform(-5, 70), uniform(4, 40), uniform(4, 30)}, 0xFFFFFFFFu, 0});
    things[0].dst = {0, 0, 100, 80};  // a background under everything
    // New keys start well above the first 14 and only count up, so a thing that appears cannot be
    // mistaken for one that was there before.
    std::uint64_t nextKey = 100;
    Canvas screen(100, 80);
    Compositor c;
    const PixelRect area{0, 0, 100, 80};
    for (int frame = 0; frame < 1500; ++frame) {
        // Most frames change little, so ops age and join the base; some move, recolour, turn,
        // appear, vanish or swap places.
        const int changes = uniform(0, 9) < 7 ? 0 : uniform(1, 2);
        for (int k = 0; k < changes; ++k) {
            // The pick starts at index 1, so the background is left alone. The reference must not
            // be used after cases 4 to 6, which can move or remove what it refers to.
            Thing& t = things[static_cast<std::size_t>(uniform(1, static_cast<int>(things.size()) - 1))];
            switch (uniform(0, 6)) {
                case 0: t.dst.x += uniform(-8, 8); break;
                // The width stays at least 1, so the placement does not become empty.
                case 1: t.dst.w = std::max(1, t.dst.w + uniform(-5, 5)); break;
                case 2: t.tint = 0xFF000000u | static_cast<std::uint32_t>(uniform(0, 0xFFFFFF)); break;
                case 3: t.angle += 0.2f; break;
                case 4: things.push_back({nextKey++, &a, {uniform(0, 90), uniform(0, 70), 10, 10}, 0xC0FFFFFFu, 0}); break;
                // Erases only while more than three things remain and spares index 0, so at least
                // the background and two others are left to pick from.
                case 5: if (things.size() > 3) things.erase(things.begin() + uniform(1, static_cast<int>(things.size()) - 1)); break;
                // Swapping whole things keeps each key with its picture and changes only the
                // drawing order.
                case 6: std::swap(things[1], things.back()); break;
            }
        }
        std::vector<DrawOp> ops;
        for (const Thing& t : things) {
            const PixelRect src{0, 0, t.image->width, t.image->height};
            // An upright thing fills its rectangle, while a turned one uses only the rectangle's
            // position, shifted by a fraction of a pixel; its size then comes from the picture and
            // the fixed scale.
            ops.push_back(Op(t.key, t.angle == 0 ? Blit::Fit(*t.image, src, t.dst, t.tint)
                                                 : Turned(*t.image, t.angle, 1.3f, t.dst.x + 0.5f, t.dst.y + 0.25f, t.tint)));
        }
        c.Update(screen.Target(), ops, area, BACKGROUND);
        // Stops at the first frame that differs, since each screen builds on the one before and
        // later differences would only repeat it.
        ASSERT_EQ(screen.px, FullPaint(ops, 100, 80, area)) << "frame " << frame;
    }
}

TEST(Compositor, FrameDiffTable) {
    const PixelRect r1{0, 0, 10, 10}, r2{50, 50, 10, 10};
    struct Case {
        const char* name;
        std::vector<OpSummary> before, after;
        long long dirtyArea;
        bool reordered;
    };
    // Each entry is a key, a number for the content and the covered rectangle. A new number under
    // the same key dirties its place once, 100 pixels; a new rectangle dirties the old and the new
    // place, 200. A mere change of order adds no area and is reported through the flag.
    const Case cases[] = {
        {"same", {{1, 7, r1}, {2, 8, r2}}, {{1, 7, r1}, {2, 8, r2}}, 0, false},
        {"recoloured", {{1, 7, r1}, {2, 8, r2}}, {{1, 9, r1}, {2, 8, r2}}, 100, false},
        {"appeared", {{1, 7, r1}}, {{1, 7, r1}, {2, 8, r2}}, 100, false},
        {"gone", {{1, 7, r1}, {2, 8, r2}}, {{2, 8, r2}}, 100, false},
        {"moved", {{1, 7, r1}}, {{1, 7, r2}}, 200, false},
        {"swapped", {{1, 7, r1}, {2, 8, r2}}, {{2, 8, r2}, {1, 7, r1}}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool reordered = false;
        long long area = 0;
        for (const PixelRect& r : engine::DiffFrames(c.before, c.after, reordered)) area += r.Area();
        EXPECT_EQ(area, c.dirtyArea);
        EXPECT_EQ(reordered, c.reordered);
    }
}

TEST(Compositor, MergingJoinsNeighboursButNotFarApartCorners) {
    // A row of touching cells becomes one strip; two far corners stay apart.
    std::vector<PixelRect> row;
    for (int i = 0; i < 9; ++i) row.push_back({i * 70, 100, 70, 70});
    EXPECT_EQ(engine::MergeRects(row), (std::vector<PixelRect>{{0, 100, 630, 70}}));
    EXPECT_EQ(engine::MergeRects({{0, 0, 10, 10}, {500, 500, 10, 10}}).size(), 2u);
    // A crossing row and column stay two strips rather than one big square.
    EXPECT_EQ(engine::MergeRects({{0, 300, 630, 70}, {280, 0, 70, 630}}).size(), 2u);
    std::vector<PixelRect> many;
    // Two hundred small squares, 40 apart and none touching. The result must still be at most 24
    // rectangles, so merging has to accept some unchanged pixels in between.
    for (int i = 0; i < 200; ++i) many.push_back({(i % 20) * 40, (i / 20) * 40, 5, 5});
    EXPECT_LE(engine::MergeRects(many).size(), 24u);
    // Many cells along a row and down a column, as a clear's: covered whole, but nowhere near
    // their bounding box.
    std::vector<PixelRect> cross;
    // Nine cells along a row and three columns of nine. Widths and heights vary by a pixel or two,
    // so neighbouring edges do not line up exactly.
    for (int i = 0; i < 9; ++i) {
        cross.push_back({20 + i * 70, 300, 68 + i % 3, 68});
        for (int k = 0; k < 3; ++k) cross.push_back({230 + k * 70, 20 + i * 70, 68, 68 + i % 2});
    }
    for (int i = 0; i < 20; ++i) cross.push_back({40 + i * 29, 290 + (i * 37) % 90, 9, 9});  // bursts
    const std::vector<PixelRect> cover = engine::MergeRects(cross);
    EXPECT_LE(cover.size(), 24u);
    long long covered = 0;
    PixelRect box;
    for (const PixelRect& r : cover) covered += r.Area();
    for (const PixelRect& r : cross) {
        box = PixelRect::Union(box, r);
        long long inside = 0;
        for (const PixelRect& c : cover) inside += PixelRect::Intersect(c, r).Area();
        // The overlap with every piece is summed, so a rectangle may be split among several.
        // Pieces that overlap count shared pixels twice, hence at least rather than equal.
        EXPECT_GE(inside, r.Area()) << r.x << "," << r.y;
    }
    // The cross spans 630 by 628 pixels, from 20 to 650 and from 20 to 648, so the pieces together
    // must stay under about 197800 pixels.
    EXPECT_LT(covered, box.Area() / 2);
}

// A board: a backdrop and translucent layers, then blocks placed on it that join the base one by
// one after the screen was built, then many of them changing in the same frame, as a big clear
// does. Every frame must stay a full paint of itself, however the base mends the blocks' places.
TEST(Compositor, ManyHeldBlocksLeavingAtOnceStillMatchAFullPaint) {
    const Image backdrop = Picture(16, 64, 4), glow = Picture(32, 32, 8), block = Picture(24, 24, 2), mark = Picture(8, 8, 6);
    const int W = 200, H = 200;
    const PixelRect area{0, 0, W, H};
    struct Block {
        std::uint64_t key;
        PixelRect dst;
        std::uint32_t tint = 0xFFFFFFFFu;
        bool shown = true;
    };
    // What the blocks do from frame 70 on, once they have all stood still for a while.
    enum class Change { Shrink, MoveAway, Vanish, LayerUnderneathToo };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"all swell and shrink", Change::Shrink},
        {"all move off, a mark held over one's old place", Change::MoveAway},
        {"half vanish", Change::Vanish},
        {"the layer under them changes too", Change::LayerUnderneathToo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks;
        // Six by six blocks of 20 pixels at a spacing of 24, which leaves gaps of 4 where the
        // layers beneath show through.
        for (int i = 0; i < 36; ++i)
            blocks.push_back({100u + static_cast<std::uint64_t>(i), {10 + (i % 6) * 24, 10 + (i / 6) * 24, 20, 20}});
        std::uint32_t layerTint = 0x80FFFFFFu;
        // Captures by reference, so each call sees the current blocks and layer tint. Blocks
        // appear in four groups, at frames 25, 28, 31 and 34.
        auto frameOps = [&](int frame) {
            std::vector<DrawOp> ops = {Op(1, Blit::Fit(backdrop, {0, 0, 16, 64}, {0, 0, W, H}, 0xFFFFFFFFu)),
                                       Op(2, Blit::Fit(glow, {0, 0, 32, 32}, {-20, -10, 190, 170}, 0x50FFFFFFu)),
                                       Op(3, Blit::Fit(glow, {4, 4, 24, 24}, {5, 5, 150, 150}, layerTint))};
            // Blocks are placed a few at a time once the screen stands, so they join the base apart
            // from it.
            for (std::size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i].shown && frame >= 25 + static_cast<int>(i % 4) * 3)
                    ops.push_back(Op(blocks[i].key, Blit::Fit(block, {0, 0, 24, 24}, blocks[i].dst, blocks[i].tint)));
            // Drawn after the blocks and the same in every frame. It covers a corner of the first
            // block, so when that block changes, the mark has to be blended again over what is
            // then beneath it.
            ops.push_back(Op(2000, Blit::Fit(mark, {0, 0, 8, 8}, {26, 26, 8, 8}, 0xFFFFFFFFu)));
            return ops;
        };
        Canvas screen(W, H);
        Compositor comp;
        for (int frame = 0; frame < 90; ++frame) {
            // The last group came in at frame 34, so by now each block has been unchanged for at
            // least 36 frames.
            if (frame >= 70) {
                const int step = frame - 70;
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    Block& b = blocks[i];
                    switch (c.change) {
                        case Change::Shrink:
                            // Grows from 20 to 26 over three frames, then loses 2 per frame until
                            // the size holds at 2, twelve frames later. The position still moves
                            // by one after that, so the small rest keeps changing.
                            b.dst = step < 3 ? PixelRect{b.dst.x - 1, b.dst.y - 1, b.dst.w + 2, b.dst.h + 2}
                                             : PixelRect{b.dst.x + 1, b.dst.y + 1, std::max(2, b.dst.w - 2), std::max(2, b.dst.h - 2)};
                            break;
                        case Change::MoveAway:
                            // Only the first eight blocks move, 9 pixels per frame. After 20
                            // frames the two from the second row have left the canvas at the
                            // bottom.
                            if (i < 8) b.dst.y += 9;
                            break;
                        case Change::Vanish:
                            // Every second block goes in the same frame; the later frames set the
                            // same value again and change nothing.
                            if (i % 2 == 0) b.shown = false;
                            break;
                        case Change::LayerUnderneathToo:
                            // From step 7 on the product needs more than 24 bits and spills into
                            // the alpha byte; the OR keeps the blocks opaque all the same.
                            b.tint = 0xFF000000u | static_cast<std::uint32_t>(0x203040 * (step + 1));
                            // Takes one off the layer's alpha per step, from 0x80 at step 0 to
                            // 0x6D at step 19. It depends on the step alone, so setting it once
                            // per block does no more than setting it once.
                            layerTint = 0x80FFFFFFu - static_cast<std::uint32_t>(step) * 0x01000000u;
                            break;
                    }
                }
            }
            // Built after the changes, so the update and the reference paint get the same ops for
            // this frame.
            const std::vector<DrawOp> ops = frameOps(frame);
            comp.Update(screen.Target(), ops, area, BACKGROUND);
            ASSERT_EQ(screen.px, FullPaint(ops, W, H, area)) << "frame " << frame;
        }
    }
}
