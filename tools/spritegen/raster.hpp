// Small float raster with signed-distance shapes, used only by the sprite generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace sg {

constexpr float kPi = 3.14159265358979f;

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, float s) {
    return {a.x * s, a.y * s};
}
inline float dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float len(V2 a) {
    return std::sqrt(dot(a, a));
}
// Lengths of 1e-6 or less give the zero vector, so sdfNormal has a usable result where the field
// is flat.
inline V2 norm(V2 a) {
    float l = len(a);
    return l > 1e-6f ? a * (1.0f / l) : V2{0, 0};
}
// A positive angle turns +x toward +y, which looks clockwise on the sheet because y grows
// downward.
inline V2 rot(V2 p, float a) {
    float c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// Straight (non-premultiplied) colour; canvases store premultiplied.
struct RGBA {
    float r = 0, g = 0, b = 0, a = 0;
};
// Unpacks 0xRRGGBB into 0..1 channels: 0xF6E8CC gives r = 246 / 255, about 0.965.
inline RGBA rgb(int hex, float a = 1.0f) {
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, a};
}
inline RGBA grey(float v, float a = 1.0f) {
    return {v, v, v, a};
}
inline RGBA withA(RGBA c, float a) {
    return {c.r, c.g, c.b, a};
}
inline RGBA mix(RGBA a, RGBA b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
inline RGBA scaleRGB(RGBA c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a};
}

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
// The edges must differ because their gap is the divisor. With edges 12 and 29, x = 20.5 gives t =
// 0.5 and returns 0.5.
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// ---- signed distance primitives (negative inside, units = frame pixels) ----

inline float sdCircle(V2 p, V2 c, float r) {
    return len(p - c) - r;
}

inline float sdEllipse(V2 p, V2 c, float rx, float ry) {
    // Cheap approximation, good enough near the boundary when the two radii are similar.
    V2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
    // k0 is 1 on the outline. On an axis the result is exact: rx = 10 and x = 12 give k0 = 1.2 and
    // k1 = 0.12, so the distance is 2.
    float k0 = len(q);
    V2 g{q.x / rx, q.y / ry};
    float k1 = len(g);
    // At the centre k1 is zero, so the smaller radius serves as the depth and the division is
    // avoided.
    return k1 > 1e-6f ? k0 * (k0 - 1.0f) / k1 : -std::min(rx, ry);
}

inline float sdRoundRect(V2 p, V2 c, V2 half, float r) {
    // The radius is capped at the half size, so passing the half height as r gives fully round
    // ends.
    r = std::min({r, half.x, half.y});
    // q is measured from the centre of the corner arc. With half 84, r 64 and a point 90 to the
    // side, q.x is 70 and 70 - 64 leaves 6 px outside.
    V2 q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
    V2 m{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return len(m) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

inline float sdSegment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    // The floor on the divisor lets a zero-length segment act as a single point.
    float h = clamp01(dot(pa, ba) / std::max(dot(ba, ba), 1e-9f));
    return len(pa - ba * h);
}
inline float sdCapsule(V2 p, V2 a, V2 b, float r) {
    return sdSegment(p, a, b) - r;
}

// Exact distance to a simple polygon (any winding).
inline float sdPolygon(V2 p, const std::vector<V2>& v) {
    // Distances stay squared until the return, so one square root is enough. v needs at least one
    // vertex.
    float d = dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, i++) {
        V2 e = v[j] - v[i];
        V2 w = p - v[i];
        V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        // An edge crossed by a horizontal ray from p flips the sign, so an odd number of crossings
        // ends negative, meaning inside.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Stroke along a circular arc from angle a0 to a1 (radians, a1 > a0, y down).
inline float sdArc(V2 p, V2 c, float radius, float a0, float a1, float halfWidth) {
    V2 q = p - c;
    float a = std::atan2(q.y, q.x);
    float mid = 0.5f * (a0 + a1), span = 0.5f * (a1 - a0);
    // Wraps the difference into -pi..pi. For an arc from 3 to 4, a point at angle 3.8 comes back
    // from atan2 as about -2.48, yet da is still 0.3 and falls within the span of 0.5.
    float da = std::remainder(a - mid, 2 * kPi);
    float d;
    if (std::fabs(da) <= span) {
        d = std::fabs(len(q) - radius);
    } else {
        // Beyond the sweep the nearest centreline point is one of the two ends, which gives the
        // stroke round caps.
        V2 e0 = c + V2{std::cos(a0), std::sin(a0)} * radius;
        V2 e1 = c + V2{std::cos(a1), std::sin(a1)} * radius;
        d = std::min(len(p - e0), len(p - e1));
    }
    return d - halfWidth;
}

inline std::vector<V2> starPoints(V2 c, float rOuter, float rInner, int n, float rotation) {
    std::vector<V2> pts;
    for (int i = 0; i < 2 * n; i++) {
        // Points alternate outer and inner every pi / n. With rotation 0 the first outer point
        // faces straight up, since y grows downward.
        float a = rotation - kPi / 2 + i * kPi / n;
        float r = (i % 2 == 0) ? rOuter : rInner;
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    return pts;
}

inline float opUnion(float a, float b) {
    return std::min(a, b);
}
inline float opSub(float a, float b) {
    return std::max(a, -b);
}
inline float opInter(float a, float b) {
    return std::max(a, b);
}
inline float opSmoothUnion(float a, float b, float k) {
    // Where the distances differ by k or more, h is 0 or 1 and this equals opUnion. Where they are
    // equal the result drops by k / 4, which fills the joint.
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

using Sdf = std::function<float(V2)>;

// Outward unit normal from central differences.
inline V2 sdfNormal(const Sdf& f, V2 p, float e = 0.5f) {
    return norm({f({p.x + e, p.y}) - f({p.x - e, p.y}), f({p.x, p.y + e}) - f({p.x, p.y - e})});
}

// ---- canvas ----

struct Canvas {
    int w = 0, h = 0;      // frame size in sheet pixels
    int ss = 1;            // supersampling factor
    std::vector<RGBA> px;  // premultiplied, (w*ss) x (h*ss)

    Canvas() = default;
    Canvas(int w_, int h_, int ss_)
        : w(w_), h(h_), ss(ss_), px(size_t(w_ * ss_) * size_t(h_ * ss_)) {}

    // Anti-aliased coverage of a crisp edge for one subsample.
    float aa(float d) const { return clamp01(0.5f - d * float(ss)); }

    // Calls f(index, point) for every subsample, split over threads by rows
    // (each sample is independent, so output does not depend on scheduling).
    template <class F>
    void forEach(F f) {
        int W = w * ss, H = h * ss;
        float inv = 1.0f / float(ss);
        // hardware_concurrency may return 0, so the outer max guarantees one worker.
        unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
        std::vector<std::thread> ts;
        for (unsigned t = 0; t < n; t++) {
            ts.emplace_back([&, t] {
                // Threads take interleaved rows, which spreads costly areas between them. f runs
                // concurrently and must write only to its own index.
                for (int y = int(t); y < H; y += int(n))
                    for (int x = 0; x < W; x++)
                        f(size_t(y) * W + x, V2{(x + 0.5f) * inv, (y + 0.5f) * inv});
            });
        }
        // Joining here keeps the by-reference captures alive for the workers and lets successive
        // paint calls layer in call order.
        for (auto& th : ts) th.join();
    }

    // Composite a straight-alpha colour field over the canvas.
    template <class F>
    void paint(F f) {
        forEach([&](size_t i, V2 p) {
            RGBA c = f(p);
            if (c.a <= 0) return;
            float a = std::min(c.a, 1.0f);
            RGBA& d = px[i];
            // The source is multiplied by its alpha here, while the stored colour already is.
            // White at 0.5 over opaque black gives 0.5 with alpha 1.
            d.r = c.r * a + d.r * (1 - a);
            d.g = c.g * a + d.g * (1 - a);
            d.b = c.b * a + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        });
    }

    // Remove coverage (destination-out).
    template <class F>
    void erase(F f) {
        forEach([&](size_t i, V2 p) {
            // f returns coverage to remove, from 0 to 1, not a distance. Colour shrinks with alpha
            // to stay premultiplied.
            float a = clamp01(f(p));
            RGBA& d = px[i];
            d.r *= 1 - a;
            d.g *= 1 - a;
            d.b *= 1 - a;
            d.a *= 1 - a;
        });
    }

    // Box-filtered premultiplied result at frame resolution.
    std::vector<RGBA> resolve() const {
        std::vector<RGBA> out(size_t(w) * h);
        int W = w * ss;
        float k = 1.0f / float(ss * ss);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                RGBA s;
                for (int sy = 0; sy < ss; sy++)
                    for (int sx = 0; sx < ss; sx++) {
                        // Averaging premultiplied samples weights colour by coverage, so empty
                        // samples do not tint the edge.
                        const RGBA& c = px[size_t(y * ss + sy) * W + (x * ss + sx)];
                        s.r += c.r;
                        s.g += c.g;
                        s.b += c.b;
                        s.a += c.a;
                    }
                out[size_t(y) * w + x] = {s.r * k, s.g * k, s.b * k, s.a * k};
            }
        return out;
    }
};

}  // namespace sg
