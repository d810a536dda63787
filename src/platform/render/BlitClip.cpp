#include "platform/render/BlitClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {
constexpr std::int64_t ONE = 1 << 16;

// Floor and ceiling of n / d for d > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
std::int64_t CeilDiv(std::int64_t n, std::int64_t d) { return -FloorDiv(-n, d); }

// One axis of an upright blit as the compositor steps it: the texel coordinate of pixel p's centre
// is (u0 + p du) / ONE, and the blit's bounds limit the pixels to [lo, hi).
struct Axis {
    std::int64_t u0, du, texels;
    std::int64_t lo, hi;
    // The pixels it draws: centres over its texels, inside its bounds.
    std::int64_t First() const { return std::max(lo, CeilDiv(-u0, du)); }
    std::int64_t End() const { return std::min(hi, CeilDiv(texels * ONE - u0, du)); }
    // The texel under pixel p's centre.
    std::int64_t TexelAt(std::int64_t p) const { return FloorDiv(u0 + p * du, ONE); }
};

// The same sums as the compositor's, so the pixels worked out here are the pixels it draws.
bool Axes(const Blit& b, Axis& x, Axis& y) {
    const double det = static_cast<double>(b.a) * b.d - static_cast<double>(b.b) * b.c;
    if (std::fabs(det) < 1e-9) return false;
    const double ia = b.d / det, ib = -b.b / det, ic = -b.c / det, id = b.a / det;
    x.du = std::llround(ia * ONE);
    y.du = std::llround(id * ONE);
    x.u0 = std::llround((ia * (0.5 - b.tx) + ib * (0.5 - b.ty)) * ONE);
    y.u0 = std::llround((ic * (0.5 - b.tx) + id * (0.5 - b.ty)) * ONE);
    x.texels = b.src.w;
    y.texels = b.src.h;
    const PixelRect bounds = b.Bounds();
    x.lo = bounds.x, x.hi = bounds.Right();
    y.lo = bounds.y, y.hi = bounds.Bottom();
    return x.du > 0 && y.du > 0;
}

// Cuts texels [k0, k1) of one axis out of the blit: moves its corner and narrows its source.
Blit Cut(const Blit& b, bool horizontal, std::int64_t k0, std::int64_t k1) {
    Blit out = b;
    if (horizontal) {
        out.src.x += static_cast<int>(k0);
        out.src.w = static_cast<int>(k1 - k0);
        out.tx = static_cast<float>(static_cast<double>(b.tx) + static_cast<double>(b.a) * static_cast<double>(k0));
    } else {
        out.src.y += static_cast<int>(k0);
        out.src.h = static_cast<int>(k1 - k0);
        out.ty = static_cast<float>(static_cast<double>(b.ty) + static_cast<double>(b.d) * static_cast<double>(k0));
    }
    return out;
}

// Trims one axis so its pixels lie in [c0, c1); false when none are left.
bool TrimAxis(Blit& b, bool horizontal, std::int64_t c0, std::int64_t c1) {
    Axis x{}, y{};
    if (!Axes(b, x, y)) return false;
    const Axis& a = horizontal ? x : y;
    const std::int64_t first = a.First(), end = a.End();
    if (std::max(first, c0) >= std::min(end, c1)) return false;
    if (first >= c0 && end <= c1) return true;
    // The first texel whose pixels all lie at or after c0, the last whose pixels lie before c1.
    std::int64_t k0 = first >= c0 ? 0 : std::clamp<std::int64_t>(a.TexelAt(c0 - 1) + 1, 0, a.texels);
    std::int64_t k1 = end <= c1 ? a.texels : std::clamp<std::int64_t>(a.TexelAt(c1), 0, a.texels);
    // The cut blit is stepped from rounded numbers of its own: check it, and give up a texel at an
    // edge where rounding lets it reach a pixel past the clip.
    for (int tries = 0; tries < 4 && k0 < k1; ++tries) {
        const Blit cut = Cut(b, horizontal, k0, k1);
        Axis cx{}, cy{};
        if (!Axes(cut, cx, cy)) return false;
        const Axis& ca = horizontal ? cx : cy;
        const bool startsInside = ca.First() >= c0, endsInside = ca.End() <= c1;
        if (startsInside && endsInside) {
            if (ca.First() >= ca.End()) return false;
            b = cut;
            return true;
        }
        if (!startsInside) ++k0;
        if (!endsInside) --k1;
    }
    return false;
}
}  // namespace

bool ClipBlit(Blit& b, PixelRect clip) {
    if (!b.image || b.src.Empty() || clip.Empty()) return false;
    const PixelRect bounds = b.Bounds();
    if (!bounds.Intersects(clip)) return false;
    const bool upright = b.b == 0 && b.c == 0 && b.a > 0 && b.d > 0;
    if (!upright) return true;  // drawn whole; only what lies wholly outside is dropped
    return TrimAxis(b, true, clip.x, clip.Right()) && TrimAxis(b, false, clip.y, clip.Bottom());
}

}  // namespace engine
