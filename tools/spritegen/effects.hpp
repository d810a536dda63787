// Reusable looks built from signed-distance shapes: shadows, glossy bodies, glows.
#pragma once

#include "raster.hpp"

namespace sg {

// Light comes from the top-left; this points from the surface toward it.
inline const V2 kLight = norm({-0.55f, -0.85f});

// Gaussian-like soft falloff across an edge.
inline float softCov(float d, float blur) {
    return 0.5f * std::erfc(d / std::max(blur, 1e-3f));
}

inline void dropShadow(Canvas& c, const Sdf& f, V2 offset, float blur, float alpha,
                       RGBA col = rgb(0x0B0826)) {
    c.paint([&](V2 p) { return withA(col, alpha * softCov(f(p - offset), blur)); });
}

inline void fillFlat(Canvas& c, const Sdf& f, RGBA col) {
    c.paint([&](V2 p) { return withA(col, col.a * c.aa(f(p))); });
}

inline void fillVGradient(Canvas& c, const Sdf& f, float y0, float y1, RGBA top, RGBA bottom) {
    c.paint([&](V2 p) {
        RGBA k = mix(top, bottom, clamp01((p.y - y0) / (y1 - y0)));
        return withA(k, k.a * c.aa(f(p)));
    });
}

// Stroke centred on the shape's edge, or inset by `inset` toward the inside.
inline void strokeEdge(Canvas& c, const Sdf& f, float width, RGBA col, float inset = 0) {
    c.paint([&](V2 p) { return withA(col, col.a * c.aa(std::fabs(f(p) + inset) - width * 0.5f)); });
}

struct BlockStyle {
    RGBA top, bottom;  // face gradient
    RGBA rim;          // darker outline
    float rimWidth = 2.0f;
    float bevel = 10.0f;  // width of the lit / shaded edge band
    float light = 0.6f;   // highlight strength on lit edges
    float shade = 0.35f;  // darkening on edges facing away
    RGBA shadeCol = rgb(0x3A2A1A);
    float gloss = 0.45f;  // alpha of the upper gloss at its top
    float crease = 0;     // >0: hard bevel with this edge softness (px) instead of a soft falloff
};

// A glossy bevelled body: gradient face, darker rim, lit top-left band,
// shaded bottom-right band and a soft gloss shape over the upper half.
inline void glossyBody(Canvas& c, const Sdf& f, float y0, float y1, const BlockStyle& s,
                       const Sdf* gloss, float gy0 = 0, float gy1 = 1) {
    c.paint([&](V2 p) {
        float d = f(p);
        float cov = c.aa(d);
        if (cov <= 0) return RGBA{};
        RGBA face = mix(s.top, s.bottom, clamp01((p.y - y0) / (y1 - y0)));
        float inside = -d;
        float rimT = smoothstep(s.rimWidth - 0.8f, s.rimWidth + 0.8f, inside);
        RGBA k = mix(s.rim, face, rimT);
        // Bevel band lighting from the outward normal.
        V2 n = sdfNormal(f, p);
        float lam = dot(n, kLight);
        float band = s.crease > 0
                         ? 1.0f - smoothstep(s.bevel - s.crease, s.bevel + s.crease, inside)
                         : 1.0f - smoothstep(s.bevel * 0.35f, s.bevel, inside);
        band *= smoothstep(s.rimWidth * 0.5f, s.rimWidth + 1.5f, inside);
        if (lam > 0) {
            k = mix(k, RGBA{1, 1, 1, k.a}, s.light * band * lam);
        } else {
            k = mix(k, withA(s.shadeCol, k.a), s.shade * band * -lam);
        }
        return withA(k, k.a * cov);
    });
    if (gloss) {
        c.paint([&](V2 p) {
            float d = (*gloss)(p);
            float t = clamp01((p.y - gy0) / (gy1 - gy0));
            float a = s.gloss * (1.0f - 0.85f * t);
            return RGBA{1, 1, 1, a * softCov(d, 1.0f) * c.aa(f(p) + s.rimWidth)};
        });
    }
}

}  // namespace sg
