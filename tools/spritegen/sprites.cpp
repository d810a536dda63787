/*
 * Defines the sprite sheet's frames and the procedural drawing behind them. allFrames builds the
 * list, pairing each name and size with a function that paints onto a Canvas, and addIcons adds
 * its own entries along the way. The drawing functions describe shapes as signed distance
 * functions and layer them back to front, usually shadow, then body, then highlights, so the order
 * of calls decides what covers what. BlockStyle values carry the colours and bevel settings shared
 * by the glossy shapes. Many functions use fixed pixel coordinates that fit the size given in
 * their entry, so the two must change together.
 */
#include "sprites.hpp"

#include "effects.hpp"

namespace sg {
namespace {

// Faces are kept bright and close to neutral so the game can multiply-tint them.
BlockStyle brickStyle() {
    BlockStyle s;
    s.top = rgb(0xF6E8CC);
    s.bottom = rgb(0xDCC197);
    s.rim = rgb(0x9A7A50);
    s.rimWidth = 2.0f;
    s.bevel = 14;
    s.crease = 1.4f;
    s.light = 0.9f;
    s.shade = 0.7f;
    s.shadeCol = rgb(0x5E4428);
    s.gloss = 0.6f;
    return s;
}

// Keeps the bevel and crease of brickStyle, and drawBrick gives both the same outline, so the two
// frames line up pixel for pixel when swapped.
BlockStyle greyStyle() {
    BlockStyle s;
    s.top = rgb(0xBCC1CD);
    s.bottom = rgb(0x8E94A3);
    s.rim = rgb(0x5E6375);
    s.rimWidth = 2.2f;
    s.bevel = 14;
    s.crease = 1.4f;
    s.light = 0.7f;
    s.shade = 0.65f;
    s.shadeCol = rgb(0x2A2D3C);
    s.gloss = 0.35f;
    return s;
}

// The tile frame uses this as it stands. The pill, round button and ribbon start from it and
// override everything but shadeCol, so a change to shadeCol reaches all four.
BlockStyle whiteStyle() {
    BlockStyle s;
    s.top = grey(0.95f);
    s.bottom = grey(0.80f);
    s.rim = grey(0.55f);
    s.rimWidth = 2.0f;
    s.bevel = 10;
    s.crease = 1.2f;
    s.light = 0.95f;
    s.shade = 0.65f;
    s.shadeCol = grey(0.2f);
    s.gloss = 0.6f;
    return s;
}

// Square glossy block centred at c with half size h, optionally rotated.
void drawBlock(Canvas& c, V2 ctr, float half, float radius, float angle, const BlockStyle& s) {
    Sdf body = [=](V2 p) {
        // Turning the sample by -angle brings it into the block's own upright frame, which is how
        // the block appears turned by +angle.
        return sdRoundRect(rot(p - ctr, -angle), {0, 0}, {half, half}, radius);
    };
    // Gloss is a softer rounded slab over the upper part of the face.
    float gTop = -half + s.bevel * 0.45f;
    // The slab's centre is gTop + gH, so its top edge sits at gTop. With half 66 and bevel 14 it
    // runs from about -59.7 to -4.3, covering most of the upper half.
    float gH = half * 0.42f;
    Sdf gloss = [=](V2 p) {
        V2 q = rot(p - ctr, -angle);
        return sdRoundRect(q, {0, gTop + gH}, {half - s.bevel * 0.55f, gH}, radius * 0.75f);
    };
    glossyBody(c, body, ctr.y - half, ctr.y + half, s, &gloss, ctr.y - half,
               ctr.y - half + 2 * gH + s.bevel);
    // Bright glint near the lit corner.
    V2 g = ctr + rot(V2{-half * 0.62f, -half * 0.66f}, angle);
    // The glint is a Gaussian spot, longer along its own x axis because 2.2 divides x and 0.5
    // divides y, and turned a further 0.6 radians from the block. Multiplying by the body's
    // coverage stops it spilling past the edge, and a gloss of 0 removes it.
    float gr = half * 0.16f;
    c.paint([&](V2 p) {
        V2 q = rot(p - g, -angle - 0.6f);
        float e = (q.x * q.x) / (gr * gr * 2.2f) + (q.y * q.y) / (gr * gr * 0.5f);
        return RGBA{1, 1, 1, 0.75f * s.gloss * std::exp(-e * 1.6f) * c.aa(body(p))};
    });
}

void drawBrick(Canvas& c, const BlockStyle& s) {
    // Leaves a 2 px margin: a 136 px canvas gives half = 66. The size comes from the width alone,
    // so the canvas is expected to be square.
    float half = c.w * 0.5f - 2.0f;
    drawBlock(c, {c.w * 0.5f, c.h * 0.5f}, half, 20, 0, s);
}

// Gem in a unit box scaled to the canvas: crown of three facets over a pavilion of three.
void drawGem(Canvas& c) {
    // All proportions scale with the width, which lets one function draw both the 60 px and the
    // 128 px gem.
    float S = float(c.w);
    auto P = [S](float x, float y) { return V2{x * S, y * S}; };
    V2 t0 = P(0.30f, 0.17f), t1 = P(0.70f, 0.17f);
    V2 g0 = P(0.06f, 0.40f), g1 = P(0.34f, 0.40f), g2 = P(0.66f, 0.40f), g3 = P(0.94f, 0.40f);
    V2 b = P(0.50f, 0.92f);
    // The corners follow the outline in order, because sdPolygon joins neighbours and closes the
    // last to the first. g1 and g2 lie inside the outline and belong only to the facets.
    std::vector<V2> sil{t0, t1, g3, b, g0};
    Sdf silF = [&](V2 p) { return sdPolygon(p, sil); };
    dropShadow(c, silF, {0, S * 0.04f}, S * 0.05f, 0.35f);
    // This flat base sits under the facets so that any thin gap between them shows gem colour
    // instead of the shadow.
    fillFlat(c, silF, rgb(0x2FBDE6));
    struct Facet {
        std::vector<V2> pts;
        RGBA top, bottom;
    };
    std::vector<Facet> facets{
        {{g0, t0, g1}, rgb(0xA6F3FF), rgb(0x62DDF7)},
        {{t0, t1, g2, g1}, rgb(0xE4FDFF), rgb(0x9BEFFC)},
        {{t1, g3, g2}, rgb(0x6EE0F8), rgb(0x3CC8EE)},
        {{g0, g1, b}, rgb(0x4FD3F4), rgb(0x1FA5DA)},
        {{g1, g2, b}, rgb(0x35C3EE), rgb(0x1B8FCC)},
        {{g2, g3, b}, rgb(0x1D9AD6), rgb(0x0F6EAE)},
    };
    for (auto& f : facets) {
        // Growing each facet by 0.35 px makes neighbours overlap, which hides the soft edges where
        // they meet.
        Sdf ff = [&](V2 p) { return sdPolygon(p, f.pts) - 0.35f; };
        // The facets share one vertical range, so a given height is at the same point of the
        // gradient in each of them.
        fillVGradient(c, ff, S * 0.15f, S * 0.92f, f.top, f.bottom);
    }
    // Faint facet seams keep the cut readable at small size.
    float seam = std::max(0.8f, S * 0.012f);
    c.paint([&](V2 p) {
        // Taking the minimum over the segments makes one field for all seams, so crossings are not
        // painted twice and stay at 0.35 alpha.
        float d = 1e9f;
        d = std::min(d, sdSegment(p, g0, g3));
        d = std::min(d, sdSegment(p, t0, g1));
        d = std::min(d, sdSegment(p, t1, g2));
        d = std::min(d, sdSegment(p, g1, b));
        d = std::min(d, sdSegment(p, g2, b));
        return RGBA{1, 1, 1, 0.35f * c.aa(d - seam * 0.5f) * c.aa(silF(p))};
    });
    strokeEdge(c, silF, std::max(1.6f, S * 0.03f), rgb(0x0B5B8E), std::max(0.8f, S * 0.015f));
    // Sparkle on the table.
    V2 sp = P(0.40f, 0.27f);
    float r = S * 0.12f;
    c.paint([&](V2 p) {
        V2 q = p - sp;
        float ax = std::fabs(q.x), ay = std::fabs(q.y);
        // Four-point star via a concave diamond (astroid-like).
        float k = std::pow(ax / r, 0.55f) + std::pow(ay / r, 0.55f);
        // The factor 3 turns the falloff into a short ramp, with full white wherever k is 2/3 or
        // less.
        float a = clamp01((1.0f - k) * 3.0f);
        float glow = 0.5f * std::exp(-dot(q, q) / (r * r * 0.12f));
        return RGBA{1, 1, 1, std::min(1.0f, a + glow)};
    });
    Sdf glint = [&](V2 p) { return sdCapsule(p, P(0.58f, 0.23f), P(0.64f, 0.23f), S * 0.018f); };
    fillFlat(c, glint, grey(1, 0.8f));
}

void drawPill(Canvas& c) {
    // Face 240 x 104 with an 8 px darker lip below: 240 x 112 visible (120 x 56 reference).
    float x0 = 8, x1 = float(c.w) - 8, top = 6, faceH = 104, lip = 8;
    // A radius of half the face height makes the ends semicircles. On the 256 px canvas the face
    // spans x 8 to 248 and y 6 to 110.
    float r = faceH * 0.5f;
    auto pill = [=](float yOff) {
        return [=](V2 p) {
            return sdRoundRect(p, {(x0 + x1) * 0.5f, top + r + yOff}, {(x1 - x0) * 0.5f, r}, r);
        };
    };
    // The base is the same pill moved down by the lip, to y 14 to 118. It is painted first, so
    // only its lower 8 px stay visible under the face.
    Sdf face = pill(0), base = pill(lip);
    dropShadow(c, base, {0, 8}, 7, 0.38f);
    fillVGradient(c, base, top + lip, top + lip + faceH, grey(0.70f), grey(0.56f));
    BlockStyle s = whiteStyle();
    s.top = grey(0.97f);
    s.bottom = grey(0.84f);
    s.crease = 0;
    s.rim = grey(0.80f);
    s.rimWidth = 1.2f;
    s.bevel = 8;
    s.light = 0.6f;
    s.shade = 0.12f;
    s.gloss = 0.55f;
    Sdf gloss = [=](V2 p) {
        // Centred 28 below the top with half height 22, the gloss spans top + 6 to top + 50, the
        // same range passed to glossyBody below. Change these together.
        return sdRoundRect(p, {(x0 + x1) * 0.5f, top + 6 + 22}, {(x1 - x0) * 0.5f - 22, 22}, 22);
    };
    glossyBody(c, face, top, top + faceH, s, &gloss, top + 6, top + 50);
}

void drawCircleButton(Canvas& c) {
    // The centre sits above the middle of the 192 px canvas: the face spans y 6 to 174 and the lip
    // reaches 182, leaving the rest for the shadow.
    V2 ctr{c.w * 0.5f, 90};
    float r = 84, lip = 8;
    Sdf face = [=](V2 p) { return sdCircle(p, ctr, r); };
    Sdf base = [=](V2 p) { return sdCircle(p, ctr + V2{0, lip}, r); };
    dropShadow(c, base, {0, 7}, 7, 0.38f);
    fillVGradient(c, base, ctr.y - r + lip, ctr.y + r + lip, grey(0.70f), grey(0.56f));
    BlockStyle s = whiteStyle();
    s.top = grey(0.97f);
    s.bottom = grey(0.84f);
    s.crease = 0;
    s.rim = grey(0.80f);
    s.rimWidth = 1.2f;
    s.bevel = 9;
    s.light = 0.6f;
    s.shade = 0.12f;
    s.gloss = 0.55f;
    // The ellipse is centred 0.45 r above the middle with a vertical radius of 0.42 r, so it ends
    // just above the centre line.
    Sdf gloss = [=](V2 p) { return sdEllipse(p, ctr + V2{0, -r * 0.45f}, r * 0.70f, r * 0.42f); };
    glossyBody(c, face, ctr.y - r, ctr.y + r, s, &gloss, ctr.y - r * 0.9f, ctr.y);
}

// Colours and shadow strength are all that separate the light and dark panels; drawPanel fixes the
// geometry, so both have the same outline.
struct PanelLook {
    RGBA top, bottom, innerLine, outerLine;
    float shadow;
};

void drawPanel(Canvas& c, const PanelLook& k) {
    // The body covers x 12 to 180 and y 8 to 176, leaving 16 px below for the shadow. Its rounded
    // corners end within 80 px of every canvas edge, matching the 80s in the panel entries, so
    // recheck those numbers if the radius or position changes.
    V2 ctr{96, 92};
    Sdf body = [=](V2 p) { return sdRoundRect(p, ctr, {84, 84}, 64); };
    dropShadow(c, body, {0, 8}, 10, k.shadow);
    fillVGradient(c, body, 8, 176, k.top, k.bottom);
    strokeEdge(c, body, 2.0f, k.innerLine, 3.0f);
    strokeEdge(c, body, 1.5f, k.outerLine, 0.75f);
}

void drawRibbon(Canvas& c) {
    float W = float(c.w);
    // The tails start at x = 16 and run to 190, while the band begins at 120, so they overlap by
    // 70 px and the band hides the join. Tails and folds end before the 260 listed for the
    // ribbon's sides.
    float bandTop = 18, bandBot = 158, bandL = 120;
    float tailTop = 64, tailBot = 196, tailIn = 190, notch = 60;
    std::vector<V2> tailL{{16, tailTop},
                          {tailIn, tailTop},
                          {tailIn, tailBot},
                          {16, tailBot},
                          {16 + notch, (tailTop + tailBot) * 0.5f}};
    // The fold is a triangle hanging from the band's lower edge to the tail's bottom corner.
    // Starting 2 px above that edge tucks it under the band so no gap shows.
    std::vector<V2> foldL{{bandL, bandBot - 2}, {tailIn, bandBot - 2}, {tailIn, tailBot}};
    // v is taken by value, so the left-hand shapes stay intact. Mirroring reverses the winding,
    // which sdPolygon accepts.
    auto mirror = [W](std::vector<V2> v) {
        for (auto& p : v) p.x = W - p.x;
        return v;
    };
    std::vector<V2> tailR = mirror(tailL), foldR = mirror(foldL);
    auto rounded = [](const std::vector<V2>& v, float r) {
        // The vector is captured by reference, so it must outlive the returned function. The named
        // tail and fold vectors do; a temporary would not.
        return [&v, r](V2 p) { return sdPolygon(p, v) - r; };
    };
    Sdf band = [=](V2 p) {
        return sdRoundRect(p, {W * 0.5f, (bandTop + bandBot) * 0.5f},
                           {W * 0.5f - bandL, (bandBot - bandTop) * 0.5f}, 10);
    };
    Sdf all = [&](V2 p) { return std::min({band(p), sdPolygon(p, tailL), sdPolygon(p, tailR)}); };
    dropShadow(c, all, {0, 8}, 7, 0.35f);
    // Tails go first, then folds, then the band, since each layer must partly cover the one
    // before.
    for (auto* t : {&tailL, &tailR}) {
        Sdf f = rounded(*t, 1.5f);
        fillVGradient(c, f, tailTop, tailBot, grey(0.80f), grey(0.64f));
        strokeEdge(c, f, 1.5f, grey(0.48f), 0.75f);
        // Stitch line along the tail.
        Sdf inner = [&](V2 p) { return std::fabs(sdPolygon(p, *t) + 10) - 1.2f; };
        c.paint([&](V2 p) { return RGBA{1, 1, 1, 0.35f * c.aa(inner(p))}; });
    }
    for (auto* f : {&foldL, &foldR}) {
        Sdf ff = rounded(*f, 0.5f);
        fillVGradient(c, ff, bandBot, tailBot, grey(0.46f), grey(0.36f));
    }
    BlockStyle s = whiteStyle();
    s.top = grey(0.97f);
    s.bottom = grey(0.82f);
    s.crease = 0;
    s.rim = grey(0.62f);
    s.rimWidth = 1.5f;
    s.bevel = 10;
    s.light = 0.55f;
    s.shade = 0.25f;
    s.gloss = 0.45f;
    Sdf gloss = [=](V2 p) {
        // Half height 26 around bandTop + 34 puts the gloss between bandTop + 8 and bandTop + 60.
        return sdRoundRect(p, {W * 0.5f, bandTop + 8 + 26}, {W * 0.5f - bandL - 14, 26}, 12);
    };
    glossyBody(c, band, bandTop, bandBot, s, &gloss, bandTop + 8, bandTop + 64);
    // Stitching along the band edges; continuous so 9-slice stretching cannot distort it.
    for (float y : {bandTop + 12.0f, bandBot - 12.0f}) {
        c.paint([&](V2 p) {
            // Each line is 2 px thick and runs from x = 136 to 984 on the 1120 px canvas, 16 px
            // short of the band's ends.
            float d = sdSegment(p, {bandL + 16, y}, {W - bandL - 16, y}) - 1.0f;
            return RGBA{0.55f, 0.55f, 0.55f, 0.35f * c.aa(d)};
        });
    }
}

Sdf starShape(V2 ctr, float R, float rIn, float round) {
    // The points are pulled in before the outline is grown by round. For 74 and 9 the tip starts
    // at 59.6 and reaches 68.6 once rounded, so R is an upper limit, not the exact reach.
    auto pts = starPoints(ctr, R - round * 1.6f, rIn - round * 0.5f, 5, 0);
    // pts is copied into the function because the result is used after this call has returned.
    return [pts, round](V2 p) { return sdPolygon(p, pts) - round; };
}

void drawStar(Canvas& c, bool filled) {
    V2 ctr{80, 84};
    // Filled and empty stars share one shape and centre, so one can replace the other in place.
    Sdf star = starShape(ctr, 74, 38, 9);
    if (filled) {
        dropShadow(c, star, {0, 5}, 6, 0.35f);
        BlockStyle s;
        s.top = rgb(0xFFE680);
        s.bottom = rgb(0xF7A92B);
        s.rim = rgb(0xC06A12);
        s.rimWidth = 2.6f;
        s.bevel = 14;
        s.light = 0.7f;
        s.shade = 0.4f;
        s.shadeCol = rgb(0x9A4A08);
        s.gloss = 0.55f;
        // The gloss is the star shrunk by 10 px and cut off below y = 86, which limits it to the
        // upper part.
        Sdf gloss = [=](V2 p) { return opInter(star(p) + 10, p.y - (ctr.y + 2)); };
        glossyBody(c, star, ctr.y - 70, ctr.y + 60, s, &gloss, ctr.y - 62, ctr.y + 2);
    } else {
        // Dim socket: dark translucent face with a soft inner shadow and light outline.
        fillFlat(c, star, RGBA{0.06f, 0.05f, 0.20f, 0.45f});
        c.paint([&](V2 p) {
            // Covers the part of the star that lies outside a copy moved 6 px down. That leaves a
            // soft dark strip along the upper edges, which makes the socket look sunken.
            float a = c.aa(star(p)) * (1.0f - softCov(star(p - V2{0, 6}) + 2, 4));
            return RGBA{0.02f, 0.02f, 0.08f, 0.35f * a};
        });
        strokeEdge(c, star, 3.5f, RGBA{0.80f, 0.78f, 0.95f, 0.55f}, 1.75f);
    }
}

void drawHand(Canvas& c) {
    // Designed upright (finger up), then tilted so the fingertip sits top-left.
    V2 ctr{104, 136};
    float ang = -0.42f;
    const float k = 1.08f;  // design units to sheet pixels
    // Maps a sheet point into design space, so distances measured through L are in design units.
    // The outline of 5 units is therefore 5.4 sheet pixels wide.
    auto L = [=](V2 p) { return rot(p - ctr, -ang) * (1.0f / k); };
    // The fingertip's centre at design (-20, -96) lands near (42, 50) on the sheet after the tilt,
    // scale and offset.
    Sdf index = [=](V2 p) { return sdCapsule(L(p), {-20, 0}, {-20, -96}, 17); };
    Sdf fist = [=](V2 p) { return sdRoundRect(L(p), {10, 34}, {40, 42}, 26); };
    // The smooth union rounds the corner where the finger leaves the fist; a plain minimum would
    // leave a sharp crease.
    Sdf handBody = [=](V2 p) { return opSmoothUnion(index(p), fist(p), 8); };
    auto finger = [=](float y, float x0, float x1, float r) {
        return Sdf([=](V2 p) { return sdCapsule(L(p), {x0, y}, {x1, y}, r); });
    };
    Sdf f1 = finger(2, 4, 36, 13), f2 = finger(28, 6, 40, 13), f3 = finger(53, 6, 34, 12);
    Sdf thumb = [=](V2 p) { return sdCapsule(L(p), {-30, 60}, {-2, 38}, 13); };
    Sdf cuff = [=](V2 p) { return sdRoundRect(L(p), {10, 88}, {40, 14}, 6); };
    Sdf all = [=](V2 p) { return std::min({handBody(p), f1(p), f2(p), f3(p), thumb(p), cuff(p)}); };
    const float ow = 5.0f;
    const RGBA ink = rgb(0x241C4A);
    dropShadow(c, all, {3, 7}, 7, 0.35f);
    // Inks the whole silhouette at once as a backing; the parts then cover its interior.
    fillFlat(
        c, [&](V2 p) { return all(p) - ow; }, ink);
    // A part lays its own ink border before its fill, so it outlines itself over whatever was
    // drawn earlier. The gradient range is the same for all parts, which keeps their shading
    // continuous.
    auto part = [&](const Sdf& f, RGBA a, RGBA b) {
        fillFlat(
            c, [&](V2 p) { return f(p) - ow; }, ink);
        fillVGradient(c, f, 20, float(c.h) - 20, a, b);
    };
    const RGBA skinTop = grey(1.0f), skinBot = rgb(0xE4E1F2);
    part(cuff, rgb(0xC9CCF2), rgb(0x9EA3DE));
    part(handBody, skinTop, skinBot);
    // Curled fingers are drawn as inner contours over the fist.
    part(f3, skinTop, skinBot);
    // Drawing from the lowest finger up lets the upper one keep its full shape. f1 ends at y = 15,
    // where f2 begins, so f1's ink covers the top 5 units of f2.
    part(f2, skinTop, skinBot);
    part(f1, skinTop, skinBot);
    part(thumb, skinTop, skinBot);
    // The nail shares the index finger's x = -20 and is only stroked, faintly, so the skin
    // gradient shows through.
    Sdf nail = [=](V2 p) { return sdRoundRect(L(p), {-20, -92}, {7, 9}, 6); };
    strokeEdge(c, nail, 2.5f, withA(ink, 0.3f));
}

void drawGlowBar(Canvas& c) {
    float cy = c.h * 0.5f;
    RGBA col{1.0f, 0.95f, 0.70f, 1};
    // The bar spans y 30 to 110 on the 140 px canvas, 30 px from the top and bottom edges.
    Sdf bar = [=](V2 p) { return sdCapsule(p, {64, cy}, {float(c.w) - 64, cy}, 40); };
    c.paint([&](V2 p) {
        float d = bar(p);
        // The exponential never quite reaches zero, so this fade ends it at 29 px, just before the
        // top and bottom edges would cut it off.
        float fade = 1.0f - smoothstep(12, 29, d);
        float glow = 0.6f * std::exp(-std::max(d, 0.0f) / 10.0f) * fade;
        // Interior brightens toward the rim, like light caught in glass.
        float inner = c.aa(d) * (0.26f + 0.30f * smoothstep(-30, 0, d));
        // The rim covers distances -5 to 0, so it lies wholly inside the bar's outline.
        float rim = 0.9f * c.aa(std::fabs(d + 2.5f) - 2.5f);
        // Taking the largest layer instead of adding them keeps the overlaps from brightening past
        // the rim's 0.9.
        float a = std::max({d > 0 ? glow : 0.0f, inner, rim});
        return withA(col, a);
    });
}

void drawSquareMarker(Canvas& c) {
    V2 ctr{c.w * 0.5f, c.h * 0.5f};
    RGBA col{1.0f, 0.96f, 0.74f, 1};
    Sdf box = [=](V2 p) { return sdRoundRect(p, ctr, {176, 176}, 34); };
    c.paint([&](V2 p) {
        float d = box(p);
        // The ring straddles the outline, 5 px to each side. The box leaves a 34 px margin on the
        // 420 px canvas, and the outer glow has faded out by 27.
        float ring = std::fabs(d) - 5.0f;
        // Only outward distance is faded, so inside the box the glow falls off by the exponential
        // alone.
        float fade = 1.0f - smoothstep(14, 27, std::max(d, 0.0f));
        float glow = 0.6f * std::exp(-std::max(ring, 0.0f) / 8.0f) * fade;
        float a = std::max(glow, 0.95f * c.aa(ring));
        a = std::max(a, 0.12f * c.aa(d));
        return withA(col, a);
    });
}

void drawWell(Canvas& c) {
    V2 ctr{64, 64};
    Sdf outer = [=](V2 p) { return sdRoundRect(p, ctr, {62, 62}, 28); };
    Sdf inner = [=](V2 p) { return sdRoundRect(p, ctr, {50, 50}, 18); };
    // Subtracting the inner box leaves a 12 px frame, so glossyBody bevels its inner and outer
    // edges and not the cavity.
    Sdf rim = [=](V2 p) { return opSub(outer(p), inner(p)); };
    BlockStyle s;
    s.top = rgb(0x5A55A8);
    s.bottom = rgb(0x37327A);
    s.rim = rgb(0x1C1848);
    s.rimWidth = 1.5f;
    s.bevel = 7;
    s.light = 0.35f;
    s.shade = 0.35f;
    s.shadeCol = rgb(0x0C0A24);
    s.gloss = 0;
    glossyBody(c, rim, 2, 126, s, nullptr);
    fillFlat(c, inner, RGBA{0.04f, 0.03f, 0.14f, 0.78f});
    c.paint([&](V2 p) {
        // Same inner-shadow method as the empty star: the cavity minus a copy moved 7 px down,
        // darkest under the top edge.
        float a = c.aa(inner(p)) * (1.0f - softCov(inner(p - V2{0, 7}) + 1, 5));
        return RGBA{0, 0, 0.03f, 0.45f * a};
    });
}

void drawCellSlot(Canvas& c) {
    V2 ctr{68, 68};
    Sdf box = [=](V2 p) { return sdRoundRect(p, ctr, {64, 64}, 20); };
    fillFlat(c, box, RGBA{0.03f, 0.02f, 0.13f, 0.40f});
    c.paint([&](V2 p) {
        // Moving the box 8 px down leaves the shadow along the upper edge, as if light came from
        // above.
        float a = c.aa(box(p)) * (1.0f - softCov(box(p - V2{0, 8}) + 2, 7));
        return RGBA{0.0f, 0.0f, 0.04f, 0.55f * a};
    });
    // Light catches the lower lip of the socket.
    c.paint([&](V2 p) {
        float d = box(p);
        V2 n = sdfNormal(box, p);
        // Only edges whose outward normal points down the sheet are lit. The top edge gets 0 and
        // the sides nearly 0, while the bottom gets the full 0.22 within a 3 px band inside the
        // outline.
        float lit = std::max(0.0f, n.y);
        return RGBA{0.85f, 0.82f, 1.0f, 0.22f * lit * c.aa(std::fabs(d + 1.5f) - 1.5f)};
    });
}

void drawLogo(Canvas& c) {
    struct B {
        V2 cell;
        V2 jitter;
        float ang;
        int col;
    };
    // A stepped four-block piece, tilted, with the top block tumbling loose.
    const float pitch = 108, half = 49, tilt = -0.20f;
    const V2 ctr{200, 206};
    std::vector<B> blocks{
        {{-1, 0.5f}, {0, 0}, 0.00f, 0xE49E7E},
        {{0, 0.5f}, {0, 0}, 0.00f, 0xCB736E},
        {{0, -0.5f}, {0, 0}, 0.00f, 0xAA4B89},
        {{1, -0.5f}, {10, -16}, -0.16f, 0xE5C7A3},
    };
    // Jitter is added in pixels before the tilt. The last block goes from (108, -54) to (118,
    // -70), and then the whole piece turns around ctr.
    auto place = [&](const B& b) { return ctr + rot(b.cell * pitch + b.jitter, tilt); };
    // All shadows are laid before any block; in a single loop, a later block's shadow would darken
    // the face of one already drawn.
    for (auto& b : blocks) {
        V2 pos = place(b);
        float a = tilt + b.ang;
        Sdf f = [=](V2 p) { return sdRoundRect(rot(p - pos, -a), {0, 0}, {half, half}, 16); };
        dropShadow(c, f, {0, 12}, 11, 0.45f);
    }
    for (auto& b : blocks) {
        BlockStyle s = brickStyle();
        RGBA k = rgb(b.col);
        // Face, rim and shade all derive from the one colour, so a new block needs only a hex
        // value. Bevel and gloss come from brickStyle.
        s.top = mix(k, grey(1.0f), 0.30f);
        s.bottom = scaleRGB(k, 0.90f);
        s.rim = scaleRGB(k, 0.50f);
        s.shadeCol = scaleRGB(k, 0.30f);
        drawBlock(c, place(b), half, 16, tilt + b.ang, s);
    }
}

}  // namespace

// Each entry's function takes the canvas it draws on, so nothing is painted while the list is
// built. Functions such as drawPanel and drawHand contain fixed coordinates for the size listed
// here, whereas drawGem and drawBrick follow the canvas.
std::vector<FrameDef> allFrames() {
    std::vector<FrameDef> f;
    f.push_back({"bg_gradient", 16, 256, 100, {}, [](Canvas& c) {
                     c.paint([&](V2 p) {
                         float t = p.y / c.h;
                         RGBA a = rgb(0x2B2F77), m = rgb(0x251F5E), b = rgb(0x1B1640);
                         // Both halves meet at m when t = 0.5, so there is no step in the middle.
                         // At y = 64 of 256, t is 0.25 and the colour is halfway from a to m.
                         return t < 0.5f ? mix(a, m, t * 2) : mix(m, b, (t - 0.5f) * 2);
                     });
                 }});
    f.push_back({"bg_glow", 256, 256, 100, {}, [](Canvas& c) {
                     c.paint([&](V2 p) {
                         float r = len(p - V2{128, 128}) / 128.0f;
                         // At r = 1 the Gaussian alone still leaves about 0.018, which would show
                         // as a faint edge; the smoothstep brings it to exactly zero there.
                         float a = std::exp(-r * r * 4.0f) * (1.0f - smoothstep(0.8f, 1.0f, r));
                         return RGBA{1, 1, 1, a};
                     });
                 }});
    f.push_back({"board_panel", 128, 128, 200, {56, 56, 56, 56}, [](Canvas& c) {
                     // The corners end 49 px in, a 1 px margin plus the radius of 48, which stays
                     // within the 56 listed above.
                     Sdf b = [](V2 p) { return sdRoundRect(p, {64, 64}, {63, 63}, 48); };
                     fillVGradient(c, b, 0, 128, RGBA{0.50f, 0.47f, 0.95f, 0.24f},
                                   RGBA{0.42f, 0.38f, 0.85f, 0.20f});
                     strokeEdge(c, b, 2.0f, RGBA{1, 1, 1, 0.12f}, 3.0f);
                 }});
    f.push_back({"board_square", 64, 64, 200, {24, 24, 24, 24}, [](Canvas& c) {
                     fillFlat(
                         c,
                         [](V2 p) {
                             return sdRoundRect(p, {32, 32}, {31.5f, 31.5f}, 20);
                         },
                         grey(1));
                 }});
    f.push_back({"cell_slot", 136, 136, 200, {}, drawCellSlot});
    f.push_back({"brick", 136, 136, 200, {}, [](Canvas& c) { drawBrick(c, brickStyle()); }});
    f.push_back({"brick_1", 136, 136, 200, {}, [](Canvas& c) { drawBrick(c, greyStyle()); }});
    // Draws nothing, so the canvas stays fully transparent as constructed.
    f.push_back({"Empty", 136, 136, 200, {}, [](Canvas&) {}});
    f.push_back({"diamond", 60, 60, 200, {}, drawGem});
    f.push_back({"diamond_big", 128, 128, 200, {}, drawGem});
    f.push_back({"button_pill", 256, 136, 200, {64, 56, 64, 64}, drawPill});
    f.push_back({"button_circle", 192, 192, 200, {}, drawCircleButton});
    f.push_back({"panel", 192, 192, 200, {80, 80, 80, 80}, [](Canvas& c) {
                     drawPanel(c, {rgb(0xFCFBFF), rgb(0xEEEAFA), grey(1, 0.9f),
                                   RGBA{0.45f, 0.40f, 0.75f, 0.30f}, 0.40f});
                 }});
    f.push_back({"panel_dark", 192, 192, 200, {80, 80, 80, 80}, [](Canvas& c) {
                     drawPanel(c,
                               {RGBA{0.09f, 0.07f, 0.25f, 0.82f}, RGBA{0.06f, 0.05f, 0.18f, 0.86f},
                                RGBA{1, 1, 1, 0.09f}, RGBA{0.55f, 0.50f, 0.95f, 0.30f}, 0.30f});
                 }});
    f.push_back({"white", 8, 8, 100, {}, [](Canvas& c) { c.paint([](V2) { return grey(1); }); }});
    f.push_back({"ribbon", 1120, 220, 200, {260, 0, 260, 0}, drawRibbon});
    f.push_back({"star", 160, 160, 200, {}, [](Canvas& c) { drawStar(c, true); }});
    f.push_back({"star_empty", 160, 160, 200, {}, [](Canvas& c) { drawStar(c, false); }});
    f.push_back({"hand", 220, 260, 200, {}, drawHand});
    f.push_back({"line_marker", 1260, 140, 200, {80, 0, 80, 0}, drawGlowBar});
    f.push_back({"square_marker", 420, 420, 200, {90, 90, 90, 90}, drawSquareMarker});
    f.push_back({"tile", 96, 96, 200, {}, [](Canvas& c) {
                     BlockStyle s = whiteStyle();
                     drawBlock(c, {48, 48}, 46, 12, 0, s);
                 }});
    f.push_back({"tile_ghost", 96, 96, 200, {}, [](Canvas& c) {
                     // Same centre, half size and radius as the tile frame above, so the ghost
                     // matches its outline.
                     Sdf b = [](V2 p) { return sdRoundRect(p, {48, 48}, {46, 46}, 12); };
                     fillFlat(c, b, grey(1, 0.14f));
                     strokeEdge(c, b, 4.0f, grey(1, 0.85f), 2.0f);
                 }});
    f.push_back({"well", 128, 128, 200, {40, 40, 40, 40}, drawWell});
    // Whatever addIcons appends goes between the well and the logo, so moving this call changes
    // the order of the list.
    addIcons(f);
    f.push_back({"logo_block", 400, 400, 200, {}, drawLogo});
    f.push_back({"circle_soft", 64, 64, 100, {}, [](Canvas& c) {
                     c.paint([&](V2 p) {
                         float r = len(p - V2{32, 32}) / 32.0f;
                         float a = std::exp(-r * r * 3.5f) * (1.0f - smoothstep(0.75f, 1.0f, r));
                         return RGBA{1, 1, 1, a};
                     });
                 }});
    // Where a held piece would land: a bright ring with a soft glow, drawn over the held piece.
    f.push_back({"cell_outline", 136, 136, 200, {}, [](Canvas& c) {
                     Sdf box = [](V2 p) { return sdRoundRect(p, {68, 68}, {56, 56}, 14); };
                     c.paint([&](V2 p) {
                         float d = box(p);
                         float ring = std::fabs(d) - 4.5f;
                         // The glow ends 12 px outside the box, and 56 + 12 = 68 is exactly the
                         // canvas edge, so a larger box or longer fade would be clipped.
                         float glow = 0.6f * std::exp(-std::max(ring, 0.0f) / 5.0f) * (1.0f - smoothstep(7, 12, d));
                         float a = std::max({glow, c.aa(ring), 0.22f * c.aa(d)});
                         return withA(RGBA{1.0f, 1.0f, 1.0f, 1}, a);
                     });
                 }});
    // The soft shadow a held piece's cell throws on the board.
    f.push_back({"cell_shadow", 136, 136, 200, {}, [](Canvas& c) {
                     // The box is kept to a half size of 50, leaving 18 px on each side for the
                     // blur.
                     Sdf box = [](V2 p) { return sdRoundRect(p, {68, 68}, {50, 50}, 16); };
                     c.paint([&](V2 p) { return RGBA{0.02f, 0.0f, 0.08f, 0.7f * softCov(box(p), 9.0f)}; });
                 }});
    // Light caught on the top of a tinted block, laid over level cells so the tint keeps its gloss.
    f.push_back({"cell_gloss", 136, 136, 200, {}, [](Canvas& c) {
                     Sdf box = [](V2 p) { return sdRoundRect(p, {68, 68}, {60, 60}, 13); };
                     c.paint([&](V2 p) {
                         // Adding 3 shrinks the mask by 3 px, keeping the highlight off the
                         // block's edge.
                         float inside = c.aa(box(p) + 3.0f);
                         float t = p.y / 136.0f;
                         // The sheen holds 0.55 down to about y = 11 and is gone by y = 65, just
                         // above the middle.
                         float top = 0.55f * (1.0f - smoothstep(0.08f, 0.48f, t));
                         float spot = 0.35f * std::exp(-len(p - V2{44, 36}) / 14.0f);
                         return RGBA{1, 1, 1, inside * std::min(1.0f, top + spot)};
                     });
                 }});
    // A block caught in the flash of its clear: the brick lit almost to white, with a bright rim.
    f.push_back({"brick_flash", 136, 136, 200, {}, [](Canvas& c) {
                     // Going through drawBrick keeps the outline identical to the normal brick, so
                     // the flash covers it exactly.
                     BlockStyle s = brickStyle();
                     s.top = rgb(0xFFFDF6);
                     s.bottom = rgb(0xFFF1CF);
                     s.rim = rgb(0xFFE6A8);
                     s.shade = 0.25f;
                     s.light = 1.0f;
                     s.gloss = 0.8f;
                     drawBrick(c, s);
                 }});
    // The line marker standing up, for columns: upright pictures draw far faster than turned ones.
    f.push_back({"line_marker_v", 140, 1260, 200, {0, 80, 0, 80}, [](Canvas& c) {
                     // Swapping width and height gives drawGlowBar the 1260 x 140 canvas its
                     // layout expects, with the same supersampling so samples map one to one.
                     Canvas wide(c.h, c.w, c.ss);
                     drawGlowBar(wide);
                     const int W = wide.w * wide.ss, H = wide.h * wide.ss;
                     // Transposes the samples: column x of the wide canvas becomes row x here. A
                     // row of c holds H samples because its width is the wide canvas's height,
                     // hence the index x * H + y. Values are copied as stored, already
                     // premultiplied.
                     for (int y = 0; y < H; y++)
                         for (int x = 0; x < W; x++) c.px[size_t(x) * H + y] = wide.px[size_t(y) * W + x];
                 }});
    // A four-pointed spark for the bursts of a clear.
    f.push_back({"spark", 48, 48, 200, {}, [](Canvas& c) {
                     Sdf star = [](V2 p) { return sdPolygon(p, starPoints({24, 24}, 22, 6, 4, 0)); };
                     c.paint([&](V2 p) {
                         float d = star(p);
                         float core = std::exp(-len(p - V2{24, 24}) / 7.0f);
                         // The maximum lets the round core fill the hollows between the points
                         // without dimming the star itself.
                         return RGBA{1, 1, 1, std::max(c.aa(d), 0.8f * core)};
                     });
                 }});
    return f;
}

}  // namespace sg
