// White glyphs designed on a 64 x 64 reference grid, drawn at 2x.
#include "sprites.hpp"

namespace sg {
namespace {

using G = std::function<float(V2)>;

// It is half the width because every helper subtracts it from a centre-line distance: a line is
// 7.2 reference pixels wide, or 14.4 in the 128 px frame.
constexpr float kStroke = 3.6f;  // half stroke width in reference pixels

// Takes the distance to the nearest segment and then subtracts `hw`, which gives round caps and
// round joins without extra shapes. Fewer than two points form no segment, so the distance stays
// huge and nothing is drawn.
float polyline(V2 p, std::initializer_list<V2> pts, float hw) {
    float d = 1e9f;
    const V2* prev = nullptr;
    for (const V2& q : pts) {
        if (prev) d = std::min(d, sdSegment(p, *prev, q));
        prev = &q;
    }
    return d - hw;
}

// Subtracting `round` moves the outline outward as it rounds the corners, so the visible shape is
// larger than its points: a tip at x 49 with a rounding of 4 reaches x 53.
float poly(V2 p, const std::vector<V2>& pts, float round = 0) {
    return sdPolygon(p, pts) - round;
}

// Arrow head (rounded triangle) at `tip` pointing along `dir`.
float arrowHead(V2 p, V2 tip, V2 dir, float length, float halfWidth) {
    // Normalised so that `length` and `halfWidth` are in reference pixels whatever length of `dir`
    // the caller passes.
    dir = norm(dir);
    V2 n{-dir.y, dir.x};
    V2 base = tip - dir * length;
    return poly(p, {tip, base + n * halfWidth, base - n * halfWidth}, 1.0f);
}

// Strokes the arc from `a0` to `a1` and puts a head on the `a1` end. Since y grows downward,
// rising angles run clockwise on screen, and the tangent points that way, so `a1` has to be the
// larger angle for the head to lead the stroke. The tip lies 7.5 past the end and the head is 12
// long, so its base sits 4.5 back over the stroke and no gap shows.
float circularArrow(V2 p, V2 c, float r, float a0, float a1) {
    float d = sdArc(p, c, r, a0, a1, kStroke);
    V2 end = c + V2{std::cos(a1), std::sin(a1)} * r;
    V2 tangent{-std::sin(a1), std::cos(a1)};
    return std::min(d, arrowHead(p, end + tangent * 7.5f, tangent, 12.0f, 9.0f));
}

float speaker(V2 p) {
    return poly(p, {{9, 25}, {19, 25}, {31, 13}, {31, 51}, {19, 39}, {9, 39}}, 2.0f);
}

// Each stem stands 5.5 to the right of its head's centre. The beam runs from x 21.7 to 53.3, which
// is 24.5 - 2.8 and 50.5 + 2.8, so its ends are flush with the outer sides of the stems.
float note(V2 p) {
    auto head = [&](V2 c) { return sdEllipse(rot(p - c, 0.35f), {0, 0}, 7.5f, 5.5f); };
    float d = std::min(head({19, 47}), head({45, 41}));
    d = std::min(d, sdCapsule(p, {24.5f, 46}, {24.5f, 16}, 2.8f));
    d = std::min(d, sdCapsule(p, {50.5f, 40}, {50.5f, 10}, 2.8f));
    d = std::min(d, poly(p, {{21.7f, 13}, {53.3f, 6}, {53.3f, 15}, {21.7f, 22}}, 0.6f));
    return d;
}

// `shape` is a distance already evaluated at the same `p`. The slash is first cut out 3.5 wider on
// each side and only then added, so a clear gap separates it from the glyph; adding it before the
// cut would erase it.
float slashed(V2 p, float shape) {
    float slash = sdCapsule(p, {11, 11}, {53, 53}, kStroke * 0.9f);
    return std::min(opSub(shape, slash - 3.5f), slash);
}

// `r` is the reach along each axis, not the arm length: with a centre of 32 and `r` 15 the centre
// lines run between 17 and 47, and the round caps add `hw`.
float cross(V2 p, V2 c, float r, float hw) {
    return std::min(sdCapsule(p, c + V2{-r, -r}, c + V2{r, r}, hw),
                    sdCapsule(p, c + V2{r, -r}, c + V2{-r, r}, hw));
}

// The right and down arrows reuse this shape by remapping the sample point, so a change here
// alters all three icons.
float arrowLeft(V2 p) {
    float d = sdCapsule(p, {14, 32}, {51, 32}, kStroke + 0.6f);
    d = std::min(d, polyline(p, {{30, 15}, {13, 32}, {30, 49}}, kStroke + 0.6f));
    return d;
}

float person(V2 p) {
    float head = sdCircle(p, {32, 21}, 11.5f);
    // The rounded box is centred on the cut line y 56, so only its upper half remains: round
    // shoulders from y 37 down to a flat bottom.
    float body = opInter(sdRoundRect(p, {32, 56}, {21, 19}, 18), p.y - 56);
    // The cut circle shares the head's centre and is 4 larger in radius, which leaves an even
    // 4-unit gap between head and shoulders.
    body = opSub(body, sdCircle(p, {32, 21}, 15.5f));
    return std::min(head, body);
}

float gear(V2 p) {
    V2 c{32, 32};
    float d = sdCircle(p, c, 18.5f);
    // Turns the sample point rather than the tooth, so one tooth described at the top serves all
    // eight 45 degree steps. The tooth's inner end is at radius 16.5, inside the 18.5 disc, so the
    // two always overlap and the smooth union only fillets the joint.
    for (int i = 0; i < 8; i++) {
        V2 q = rot(p - c, -i * kPi / 4);
        d = opSmoothUnion(d, sdRoundRect(q, {0, -22.5f}, {5.2f, 6}, 2.0f), 1.5f);
    }
    return opSub(d, sdCircle(p, c, 8));
}

float trophy(V2 p) {
    // The circle alone would bulge up to y 6; keeping only y 9 and below gives the cup a flat rim
    // level with the top of the box.
    float cup = opInter(
        std::min(sdRoundRect(p, {32, 16}, {16, 7}, 1.5f), sdCircle(p, {32, 22}, 16)), 9 - p.y);
    cup = opInter(cup, p.y - 38.5f);
    // Each arc is the outward half of a circle centred on a side of the cup, at x 16 and x 48, so
    // the handle ends meet the cup.
    float handles = std::min(sdArc(p, {16, 21}, 8, kPi * 0.5f, kPi * 1.5f, 2.8f),
                             sdArc(p, {48, 21}, 8, -kPi * 0.5f, kPi * 0.5f, 2.8f));
    float stem = sdRoundRect(p, {32, 42}, {3.5f, 5}, 0.5f);
    float base = sdRoundRect(p, {32, 51}, {14, 4.5f}, 2.0f);
    float plinth = sdRoundRect(p, {32, 46.5f}, {8, 2.2f}, 1.0f);
    return std::min({cup, handles, stem, base, plinth});
}

float crown(V2 p) {
    float body =
        poly(p, {{9, 21}, {21, 34}, {32, 15}, {43, 34}, {55, 21}, {51, 46}, {13, 46}}, 1.5f);
    float balls = std::min(
        {sdCircle(p, {9, 18}, 4.2f), sdCircle(p, {32, 11}, 4.2f), sdCircle(p, {55, 18}, 4.2f)});
    // The band's top edge is at y 48.5, while the cut below ends the body at y 46, leaving a 2.5
    // gap.
    float band = sdRoundRect(p, {32, 52}, {19.5f, 3.5f}, 2.0f);
    // Gap between the crown and its band.
    body = opSub(body, sdRoundRect(p, {32, 52}, {26, 6}, 2.0f));
    // The band joins after the cut, because the cutting box covers the band's whole area and would
    // remove it too.
    return std::min({body, balls, band});
}

float lock(V2 p) {
    // Angles from pi to 2 pi are the upper half circle here. Its ends fall at 32 - 11.5 and 32 +
    // 11.5, exactly where the two legs start, and the legs run 3 units into the body, whose top is
    // at y 29.
    float shackle = std::min({sdArc(p, {32, 24}, 11.5f, kPi, 2 * kPi, kStroke),
                              sdCapsule(p, {20.5f, 24}, {20.5f, 32}, kStroke),
                              sdCapsule(p, {43.5f, 24}, {43.5f, 32}, kStroke)});
    float body = sdRoundRect(p, {32, 43}, {18, 14}, 4);
    float hole = std::min(sdCircle(p, {32, 40}, 4.2f), sdCapsule(p, {32, 40}, {32, 48}, 2.0f));
    return std::min(shackle, opSub(body, hole));
}

float bag(V2 p) {
    float body = poly(p, {{13, 24}, {51, 24}, {54, 55}, {10, 55}}, 3.0f);
    // The limit at y 24 trims the arc's round caps; the straight `ends` carry the handle on from
    // there.
    float handle = opInter(sdArc(p, {32, 24}, 10.5f, kPi, 2 * kPi, 3.2f), p.y - 24);
    // Handle ends tuck into punched holes so it reads as a bag, not a basket.
    float holes = std::min(sdCircle(p, {21.5f, 32}, 3.0f), sdCircle(p, {42.5f, 32}, 3.0f));
    float ends = std::min(sdCapsule(p, {21.5f, 24}, {21.5f, 29}, 3.2f),
                          sdCapsule(p, {42.5f, 24}, {42.5f, 29}, 3.2f));
    float d = opSub(body, holes);
    // The holes are cut from the handle ends as well as the body, since the ends reach down to y
    // 32.2 and would otherwise fill the upper part of each hole.
    return std::min({d, handle, opSub(ends, holes)});
}

struct IconDef {
    const char* name;
    G f;
};

}  // namespace

// Appends one 128 x 128 frame per glyph, with no 9-slice border. The colour is plain white and the
// shape lives in alpha alone, so whoever draws the frame can colour it with a tint. Names must be
// unique across all frames, because main stops on a duplicate.
void addIcons(std::vector<FrameDef>& out) {
    const V2 c{32, 32};
    std::vector<IconDef> icons{
        {"icon_home",
         [](V2 p) {
             float roof = polyline(p, {{8, 31}, {32, 10}, {56, 31}}, kStroke + 0.6f);
             float house = sdRoundRect(p, {32, 42}, {15, 14}, 3);
             // The doorway reaches y 59, below the house's bottom edge at y 56, so it is open at
             // the foot and its lower rounded corners do not show.
             house = opSub(house, sdRoundRect(p, {32, 50}, {5, 9}, 2));
             return std::min(roof, house);
         }},
        {"icon_sound_on",
         [](V2 p) {
             float d = speaker(p);
             // Both waves share a centre on the cone's wide edge. With a half stroke of 3.06,
             // radii 10 and 20 leave about 3.9 units clear between them.
             d = std::min(d, sdArc(p, {31, 32}, 10, -0.85f, 0.85f, kStroke * 0.85f));
             d = std::min(d, sdArc(p, {31, 32}, 20, -0.85f, 0.85f, kStroke * 0.85f));
             return d;
         }},
        {"icon_sound_off",
         [](V2 p) {
             return std::min(speaker(p), cross(p, {47, 32}, 7, kStroke * 0.85f));
         }},
        {"icon_music_on", note},
        {"icon_music_off", [](V2 p) { return slashed(p, note(p)); }},
        {"icon_refresh",
         [c](V2 p) {
             // The second arc is the first turned by half a circle: -0.95 pi + pi is 0.05 pi, and
             // -0.22 pi + pi is 0.78 pi. Each sweeps 0.73 pi, and the remaining 0.27 pi leaves
             // room for the head.
             return std::min(circularArrow(p, c, 19, -kPi * 0.95f, -kPi * 0.22f),
                             circularArrow(p, c, 19, kPi * 0.05f, kPi * 0.78f));
         }},
        {"icon_play",
         [](V2 p) {
             // Placed by its centroid, (23 + 49 + 23) / 3 or about 31.7, rather than by its
             // bounding box, so it looks centred.
             return poly(p, {{23, 16}, {49, 32}, {23, 48}}, 4.0f);
         }},
        {"icon_video",
         [](V2 p) {
             float body = sdRoundRect(p, {26, 32}, {19, 14}, 4.5f);
             float lens = poly(p, {{42, 32}, {58, 21}, {58, 43}}, 1.8f);
             float play = poly(p, {{21, 25.5f}, {32, 32}, {21, 38.5f}}, 1.0f);
             return opSub(std::min(body, lens), play);
         }},
        {"icon_pause",
         [](V2 p) {
             return std::min(sdRoundRect(p, {22, 32}, {6, 18}, 3),
                             sdRoundRect(p, {42, 32}, {6, 18}, 3));
         }},
        {"icon_trophy", trophy},
        {"icon_settings", gear},
        {"icon_close", [c](V2 p) { return cross(p, c, 15, kStroke + 1.2f); }},
        {"icon_arrow_left", arrowLeft},
        {"icon_arrow_right",
         [](V2 p) {
             return arrowLeft({64 - p.x, p.y});
         }},
        {"icon_arrow_down",
         [](V2 p) {
             // A quarter turn of the left arrow: its tip at (13, 32) is reached from p = (32, 51),
             // near the bottom of the grid.
             return arrowLeft({64 - p.y, p.x});
         }},
        {"icon_rotate", [c](V2 p) { return circularArrow(p, c, 19, 0.0f, kPi * 1.42f); }},
        {"icon_drop",
         [](V2 p) {
             float a = polyline(p, {{16, 14}, {32, 29}, {48, 14}}, kStroke + 0.6f);
             float b = polyline(p, {{16, 33}, {32, 48}, {48, 33}}, kStroke + 0.6f);
             return std::min(a, b);
         }},
        {"icon_crown", crown},
        {"icon_exit",
         [](V2 p) {
             float door = polyline(p, {{33, 10}, {12, 10}, {12, 54}, {33, 54}}, kStroke);
             float shaft = sdCapsule(p, {25, 32}, {52, 32}, kStroke);
             float head = polyline(p, {{42, 21}, {53, 32}, {42, 43}}, kStroke);
             return std::min({door, shaft, head});
         }},
        {"icon_more",
         [](V2 p) {
             float d = 1e9f;
             // Centres 24 apart with half sizes of 9 leave a gap of 6 between the squares.
             for (float y : {20.0f, 44.0f})
                 for (float x : {20.0f, 44.0f})
                     d = std::min(d, sdRoundRect(p, {x, y}, {9, 9}, 3.5f));
             return d;
         }},
        {"icon_star",
         [](V2 p) {
             auto pts = starPoints({32, 34}, 27, 13.5f, 5, 0);
             return sdPolygon(p, pts) - 2.5f;
         }},
        {"icon_shop", bag},
        {"icon_lock", lock},
        {"icon_check",
         [](V2 p) {
             return polyline(p, {{12, 33}, {26, 47}, {52, 19}}, kStroke + 1.6f);
         }},
        {"icon_person", person},
        {"icon_login",
         [](V2 p) {
             // Smaller person offset left, plus sign in the lower right with a clear gap.
             V2 q = (p - V2{4, 6}) * (1.0f / 0.82f);
             // The point was scaled up by 1 / 0.82 to shrink the figure, so the distance is scaled
             // back to reference pixels; without this the edge softness and the cut below would be
             // off.
             float who = person(q) * 0.82f;
             float plus = std::min(sdCapsule(p, {50, 36}, {50, 54}, kStroke * 0.9f),
                                   sdCapsule(p, {41, 45}, {59, 45}, kStroke * 0.9f));
             // The same plus, 4 units fatter. It is cut from the person first, then the real plus
             // goes into the space.
             float gap = std::min(sdCapsule(p, {50, 36}, {50, 54}, kStroke * 0.9f + 4),
                                  sdCapsule(p, {41, 45}, {59, 45}, kStroke * 0.9f + 4));
             return std::min(opSub(who, gap), plus);
         }},
    };
    for (auto& ic : icons) {
        // The stored closure takes its own copy of the shape function, because `icons` is
        // destroyed on return while the frames are drawn later.
        G f = ic.f;
        // Halving `p` maps the 128 px canvas onto the 64 grid, and doubling the result turns the
        // distance back into canvas pixels for `aa`: 1 reference pixel outside is 2 canvas pixels
        // outside.
        out.push_back({ic.name, 128, 128, 200, {}, [f](Canvas& cv) {
                           cv.paint([&](V2 p) { return RGBA{1, 1, 1, cv.aa(f(p * 0.5f) * 2.0f)}; });
                       }});
    }
}

}  // namespace sg
