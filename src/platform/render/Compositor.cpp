#include "platform/render/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include <sys/mman.h>
#include <unordered_map>

// The browser build keeps the fast path, through wasm SIMD: without it every frame is far slower.
#if defined(__EMSCRIPTEN__) && !defined(__SSE2__)
#error "the browser build needs -msimd128 -msse2 for the compositor's SSE2 path"
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// ---------------------------------------------------------------- rectangles and images

PixelRect PixelRect::Intersect(PixelRect a, PixelRect b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.Right(), b.Right()), y1 = std::min(a.Bottom(), b.Bottom());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::Union(PixelRect a, PixelRect b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.Right(), b.Right()) - x0, std::max(a.Bottom(), b.Bottom()) - y0};
}

namespace {
// x * m / 255, rounded, for bytes.
inline std::uint32_t Mul8(std::uint32_t x, std::uint32_t m) {
    const std::uint32_t t = x * m + 128;
    return (t + (t >> 8)) >> 8;
}

// Mixes two packed pixels: `f` of 256 parts of q.
inline std::uint32_t Lerp(std::uint32_t p, std::uint32_t q, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = (((p & 0x00FF00FFu) * g + (q & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((p >> 8) & 0x00FF00FFu) * g + ((q >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied multipliers of a straight tint.
struct Tint {
    std::uint32_t r, g, b, a;
    bool identity;
    explicit Tint(std::uint32_t argb) {
        a = argb >> 24;
        r = Mul8((argb >> 16) & 0xFF, a);
        g = Mul8((argb >> 8) & 0xFF, a);
        b = Mul8(argb & 0xFF, a);
        identity = argb == 0xFFFFFFFFu;
    }
    std::uint32_t Apply(std::uint32_t p) const {
        if (identity) return p;
        return Mul8(p >> 24, a) << 24 | Mul8((p >> 16) & 0xFF, r) << 16 | Mul8((p >> 8) & 0xFF, g) << 8 |
               Mul8(p & 0xFF, b);
    }
};

#if defined(__SSE2__)
// x * m / 255 rounded, in each 16-bit lane; the same sum as Mul8.
inline __m128i Mul8Lanes(__m128i x, __m128i m) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, m), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// (a (256 - f) + b f) / 256 in each 16-bit lane; the same sum as Lerp.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i f) {
    const __m128i g = _mm_sub_epi16(_mm_set1_epi16(256), f);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, g), _mm_mullo_epi16(b, f)), 8);
}
#endif

// Premultiplied source over an opaque destination.
inline void BlendOver(std::uint32_t& dst, std::uint32_t src) {
    const std::uint32_t sa = src >> 24;
    if (sa == 0) return;
    if (sa == 255) {
        dst = src;
        return;
    }
    const std::uint32_t inv = 255 - sa;
    std::uint32_t rb = (dst & 0x00FF00FFu) * inv + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = (dst & 0x0000FF00u) * inv + 0x00008000u;
    g = ((g + ((g >> 8) & 0x0000FF00u)) >> 8) & 0x0000FF00u;
    dst = 0xFF000000u | ((src & 0x00FFFFFFu) + rb + g);
}

void Fill(PixelTarget t, PixelRect r, std::uint32_t colour) {
    r = PixelRect::Intersect(r, t.Bounds());
    for (int y = r.y; y < r.Bottom(); ++y) std::fill_n(t.pixels + static_cast<std::size_t>(y) * t.pitch + r.x, r.w, colour);
}

constexpr std::int64_t ONE = 1 << 16;

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}
inline std::uint64_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
}  // namespace

#if defined(__EMSCRIPTEN__)
// The browser's memory has no huge pages, and its munmap refuses to unmap part of a mapping, so
// the aligning below would leak every large picture: they all come from the heap there.
void* AllocatePictureBytes(std::size_t bytes) {
    constexpr std::size_t ALIGN = 64;
    const std::size_t size = std::max<std::size_t>(ALIGN, (bytes + ALIGN - 1) / ALIGN * ALIGN);
    if (void* p = std::aligned_alloc(ALIGN, size)) return p;
    throw std::bad_alloc();
}

void FreePictureBytes(void* p, std::size_t) {
    std::free(p);
}
#else
namespace {
constexpr std::size_t HUGE_PAGE = 2u << 20;
constexpr std::size_t HUGE_PICTURE = 4u << 20;  // smaller ones come from the ordinary heap
}  // namespace

void* AllocatePictureBytes(std::size_t bytes) {
    if (bytes < HUGE_PICTURE) {
        if (void* p = std::malloc(bytes)) return p;
        throw std::bad_alloc();
    }
    // Rounded up to whole huge pages and aligned to one, so the kernel can back it with them.
    const std::size_t size = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (aligned > start) munmap(p, aligned - start);
    const std::uintptr_t end = start + size + HUGE_PAGE;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreePictureBytes(void* p, std::size_t bytes) {
    if (!p) return;
    if (bytes < HUGE_PICTURE) {
        std::free(p);
        return;
    }
    munmap(p, (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
}
#endif

void Image::Premultiply(std::uint32_t* px, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = px[i], a = p >> 24;
        if (a == 255) continue;
        px[i] = a << 24 | Mul8((p >> 16) & 0xFF, a) << 16 | Mul8((p >> 8) & 0xFF, a) << 8 | Mul8(p & 0xFF, a);
    }
}

// ---------------------------------------------------------------- blits and ops

Blit Blit::Fit(const Image& image, PixelRect src, PixelRect dst, std::uint32_t tint) {
    Blit b;
    b.image = &image;
    b.src = src;
    b.a = src.w > 0 ? static_cast<float>(dst.w) / src.w : 0;
    b.d = src.h > 0 ? static_cast<float>(dst.h) / src.h : 0;
    b.tx = static_cast<float>(dst.x);
    b.ty = static_cast<float>(dst.y);
    b.tint = tint;
    return b;
}

PixelRect Blit::Bounds() const {
    if (!image || src.Empty()) return {};
    const float w = static_cast<float>(src.w), h = static_cast<float>(src.h);
    const float xs[4] = {tx, tx + a * w, tx + b * h, tx + a * w + b * h};
    const float ys[4] = {ty, ty + c * w, ty + d * h, ty + c * w + d * h};
    const float x0 = std::floor(*std::min_element(xs, xs + 4)), x1 = std::ceil(*std::max_element(xs, xs + 4));
    const float y0 = std::floor(*std::min_element(ys, ys + 4)), y1 = std::ceil(*std::max_element(ys, ys + 4));
    constexpr float LIMIT = 1 << 24;  // far outside any screen; keeps the int conversion defined
    if (!(x0 > -LIMIT && x1 < LIMIT && y0 > -LIMIT && y1 < LIMIT)) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

std::uint64_t DrawOp::Signature() const {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const Blit& b : blits) {
        h = Mix(h, reinterpret_cast<std::uintptr_t>(b.image));
        h = Mix(h, b.content);
        h = Mix(h, static_cast<std::uint64_t>(b.src.x) << 32 | static_cast<std::uint32_t>(b.src.y));
        h = Mix(h, static_cast<std::uint64_t>(b.src.w) << 32 | static_cast<std::uint32_t>(b.src.h));
        for (float f : {b.a, b.b, b.c, b.d, b.tx, b.ty}) h = Mix(h, Bits(f));
        h = Mix(h, b.tint);
    }
    return h;
}

PixelRect DrawOp::Bounds() const {
    PixelRect r;
    for (const Blit& b : blits) r = PixelRect::Union(r, b.Bounds());
    return r;
}

// ---------------------------------------------------------------- the frame diff

namespace {
// Many rectangles, covered band by band: in each band of `band` rows, the runs of columns some
// rectangle reaches (runs a little apart joined) become one rectangle each, and one that spans the
// same columns as a rectangle ending just above it extends that one.
std::vector<PixelRect> CoverByBands(const std::vector<PixelRect>& rects, PixelRect all, int band) {
    constexpr int JOIN_GAP = 16;
    struct Run {
        int x0, x1, y0, y1;
    };
    std::vector<PixelRect> out;
    std::vector<std::size_t> above, here;  // rectangles of out that ended on the last band / this one
    std::vector<Run> runs;
    for (int y = all.y; y < all.Bottom(); y += band) {
        const int y1 = std::min(y + band, all.Bottom());
        runs.clear();
        for (const PixelRect& r : rects)
            if (r.y < y1 && r.Bottom() > y) runs.push_back({r.x, r.Right(), std::max(r.y, y), std::min(r.Bottom(), y1)});
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.x0 < b.x0; });
        here.clear();
        for (std::size_t i = 0; i < runs.size();) {
            Run run = runs[i++];
            for (; i < runs.size() && runs[i].x0 <= run.x1 + JOIN_GAP; ++i)
                run = {run.x0, std::max(run.x1, runs[i].x1), std::min(run.y0, runs[i].y0), std::max(run.y1, runs[i].y1)};
            const auto same = std::find_if(above.begin(), above.end(), [&](std::size_t k) {
                return out[k].x == run.x0 && out[k].Right() == run.x1 && out[k].Bottom() == run.y0;
            });
            if (same != above.end()) {
                out[*same].h = run.y1 - out[*same].y;
                here.push_back(*same);
            } else {
                out.push_back({run.x0, run.y0, run.x1 - run.x0, run.y1 - run.y0});
                here.push_back(out.size() - 1);
            }
        }
        std::swap(above, here);
    }
    return out;
}
}  // namespace

std::vector<PixelRect> MergeRects(std::vector<PixelRect> rects, std::size_t maxRects) {
    std::erase_if(rects, [](const PixelRect& r) { return r.Empty(); });
    if (rects.size() > 32) {
        // Too many to join pair by pair: joined that way, neighbours grow into a few big boxes that
        // repaint much that did not change (the cells and bursts of a clear all over the board), so
        // they are covered in bands, coarser until few enough rectangles are left.
        PixelRect all;
        for (const PixelRect& r : rects) all = PixelRect::Union(all, r);
        for (int band = 16; band < all.h; band *= 2)
            if (std::vector<PixelRect> cover = CoverByBands(rects, all, band); cover.size() <= maxRects) return cover;
        return {all};
    }
    // Join pairs whose union costs little more than painting both; repeat until nothing joins.
    auto worthJoining = [](const PixelRect& a, const PixelRect& b) {
        const PixelRect grown{a.x - 2, a.y - 2, a.w + 4, a.h + 4};
        if (!grown.Intersects(b)) return false;
        return PixelRect::Union(a, b).Area() <= (a.Area() + b.Area()) * 5 / 4 + 1024;
    };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                if (worthJoining(rects[i], rects[j])) {
                    rects[i] = PixelRect::Union(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
    }
    // Too many left: join the pairs that add the least area.
    while (rects.size() > maxRects) {
        std::size_t bi = 0, bj = 1;
        long long best = -1;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long long added = PixelRect::Union(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                if (best < 0 || added < best) best = added, bi = i, bj = j;
            }
        rects[bi] = PixelRect::Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return rects;
}

std::vector<PixelRect> DiffFrames(const std::vector<OpSummary>& before, const std::vector<OpSummary>& after,
                                  bool& reordered) {
    reordered = false;
    std::unordered_map<std::uint64_t, std::size_t> index;
    index.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) index.emplace(before[i].key, i);
    std::vector<char> seen(before.size(), 0), kept(before.size(), 0);
    std::vector<PixelRect> rects;
    std::vector<std::size_t> keptInNewOrder;
    for (const OpSummary& now : after) {
        const auto it = index.find(now.key);
        if (it == index.end()) {
            rects.push_back(now.bounds);
            continue;
        }
        const OpSummary& was = before[it->second];
        seen[it->second] = 1;
        if (was.signature != now.signature || !(was.bounds == now.bounds)) {
            rects.push_back(was.bounds);
            rects.push_back(now.bounds);
        } else {
            kept[it->second] = 1;
            keptInNewOrder.push_back(it->second);
        }
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!seen[i]) rects.push_back(before[i].bounds);
    // Unchanged ops keep their order unless something was lifted above or sunk below another.
    std::size_t k = 0;
    for (std::size_t i = 0; i < before.size() && !reordered; ++i)
        if (kept[i]) reordered = keptInNewOrder[k++] != i;
    return MergeRects(std::move(rects));
}

// ---------------------------------------------------------------- drawing

namespace {
// The texel map of an upright blit: U = u0 + x du, V = v0 + y dv, in 16.16 fixed point.
struct UprightMap {
    std::int64_t u0, v0, du, dv, w, h;
};

#if defined(__SSE2__)
// Two or four premultiplied pixels in 16-bit lanes over the opaque pixels at `out`: src + dst (255 - a) / 255.
inline __m128i OverLanes(__m128i src, __m128i dst) {
    __m128i alpha = _mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(src, Mul8Lanes(dst, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}

// A tint's four factors in the 16-bit lanes of two pixels, as the lane helpers take them.
inline __m128i TintLanes(const Tint& t) {
    const auto a = static_cast<short>(t.a), r = static_cast<short>(t.r), g = static_cast<short>(t.g),
               b = static_cast<short>(t.b);
    return _mm_set_epi16(a, r, g, b, a, r, g, b);
}

// Four premultiplied pixels, low and high pairs in 16-bit lanes, blended over `out` and stored opaque.
inline void StoreOver(std::uint32_t* out, __m128i lo, __m128i hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i blended =
        _mm_packus_epi16(OverLanes(lo, _mm_unpacklo_epi8(dst, zero)), OverLanes(hi, _mm_unpackhi_epi8(dst, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(blended, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
}
inline __m128i Widen(std::uint64_t twoPixels) {
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(twoPixels)), _mm_setzero_si128());
}
inline std::uint64_t Load2(const std::uint32_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#endif

// One colour over a run of pixels, as BlendOver would put it on each.
void BlendRow(std::uint32_t* out, int n, std::uint32_t colour) {
    if (colour >> 24 == 0) return;
    if (colour >> 24 == 255) {
        std::fill_n(out, n, colour);
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    for (; x + 3 < n; x += 4) {
        StoreOver(out + x, src, src);
    }
#endif
    for (; x < n; ++x) BlendOver(out[x], colour);
}

// Pixels [first, last) of a row from two rows already mixed across: `fv` of 256 parts of the second.
void BlendMixedRows(std::uint32_t* out, int first, int last, const std::uint32_t* h0, const std::uint32_t* h1,
                    std::uint32_t fv, const Tint& tint) {
    int x = first;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), vf = _mm_set1_epi16(static_cast<short>(fv));
    const __m128i tintLanes = TintLanes(tint);
    for (; x + 3 < last; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), zero)) == 0xFFFF) continue;
        __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
        if (fv) {
            lo = LerpLanes(lo, _mm_unpacklo_epi8(b, zero), vf);
            hi = LerpLanes(hi, _mm_unpackhi_epi8(b, zero), vf);
        }
        if (!tint.identity) lo = Mul8Lanes(lo, tintLanes), hi = Mul8Lanes(hi, tintLanes);
        StoreOver(out + x, lo, hi);
    }
#endif
    for (; x < last; ++x)
        if ((h0[x] | h1[x]) != 0) BlendOver(out[x], tint.Apply(fv ? Lerp(h0[x], h1[x], fv) : h0[x]));
}

// One pixel of an upright picture, the reference every faster path must match bit for bit.
inline void UprightPixel(std::uint32_t& out, const std::uint32_t* r0, const std::uint32_t* r1, std::int32_t i0,
                         std::int32_t i1, std::uint32_t fu, std::uint32_t fv, const Tint& tint) {
    const std::uint32_t p00 = r0[i0], p10 = r0[i1];
    const std::uint32_t p01 = r1[i0], p11 = r1[i1];
    if ((p00 | p10 | p01 | p11) == 0) return;  // clear texels: nothing to blend
    const std::uint32_t top = fu ? Lerp(p00, p10, fu) : p00;
    const std::uint32_t bottom = fu ? Lerp(p01, p11, fu) : p01;
    BlendOver(out, tint.Apply(fv ? Lerp(top, bottom, fv) : top));
}

// Upright pictures: the texel columns are the same on every row, so they are worked out once.
// Inner columns read two neighbouring texels; the edge columns, where the sampling clamps, take
// the one-pixel path. A mix weight of 0 gives the first texel exactly, so rows and columns that
// fall on texel centres skip that mix, and a picture drawn at one texel per pixel is read four
// texels at a time.
void DrawUpright(PixelTarget t, PixelRect box, UprightMap m, const std::uint32_t* texels, std::int64_t stride,
                 const Tint& tint) {
    struct Column {
        std::int32_t i0, i1;
        std::uint32_t f;
    };
    thread_local std::vector<Column> columns;
    thread_local std::vector<std::uint64_t> weights;  // f in four 16-bit lanes, per column
    columns.clear();
    weights.clear();
    int first = box.Right(), last = box.x;
    for (int x = box.x; x < box.Right(); ++x) {
        const std::int64_t U = m.u0 + x * m.du;
        if (U < 0 || U >= m.w * ONE) {
            columns.push_back({0, 0, 0});
            weights.push_back(0);
            continue;
        }
        first = std::min(first, x);
        last = std::max(last, x + 1);
        const std::int64_t us = U - ONE / 2;
        const std::int64_t i = us >> 16;
        const auto f = static_cast<std::uint32_t>((us >> 8) & 0xFF);
        columns.push_back({static_cast<std::int32_t>(std::clamp<std::int64_t>(i, 0, m.w - 1)),
                           static_cast<std::int32_t>(std::clamp<std::int64_t>(i + 1, 0, m.w - 1)), f});
        weights.push_back(f * 0x0001000100010001ull);
    }
    if (first >= last) return;
    const Column* col = columns.data() - box.x;
    const std::uint64_t* weight = weights.data() - box.x;
    // The inner span, where each column reads texels i0 and i0 + 1.
    int inner0 = first, inner1 = last;
    while (inner0 < inner1 && col[inner0].i1 != col[inner0].i0 + 1) ++inner0;
    while (inner1 > inner0 && col[inner1 - 1].i1 != col[inner1 - 1].i0 + 1) --inner1;
    bool oneToOne = inner1 > inner0;
    for (int x = inner0; x < inner1 && oneToOne; ++x)
        oneToOne = col[x].f == 0 && col[x].i0 == col[inner0].i0 + (x - inner0);
    // The texels the row reads. A texel row that is one colour across them (a gradient's or a flat
    // slice's, or a clear one) gives one colour to the whole pixel row: the mix of equal texels is
    // that texel exactly.
    std::int32_t t0 = col[first].i0, t1 = col[first].i1;
    for (int x = first; x < last; ++x) t0 = std::min(t0, col[x].i0), t1 = std::max(t1, col[x].i1);
    // Worth knowing only where a few texels spread over many pixels.
    thread_local std::vector<signed char> flatRows;
    const signed char* flat = nullptr;
    if (last - first >= 8 && std::abs(m.du) <= ONE / 2) {
        flatRows.assign(static_cast<std::size_t>(m.h), 0);
        for (int y = box.y; y < box.Bottom(); ++y) {
            const std::int64_t V = m.v0 + y * m.dv;
            if (V < 0 || V >= m.h * ONE) continue;
            const std::int64_t j = (V - ONE / 2) >> 16;
            for (std::int64_t row : {std::clamp<std::int64_t>(j, 0, m.h - 1), std::clamp<std::int64_t>(j + 1, 0, m.h - 1)}) {
                signed char& known = flatRows[static_cast<std::size_t>(row)];
                if (known != 0) continue;
                const std::uint32_t* r = texels + row * stride;
                known = std::all_of(r + t0 + 1, r + t1 + 1, [v = r[t0]](std::uint32_t p) { return p == v; }) ? 1 : -1;
            }
        }
        flat = flatRows.data();
    }
    // A picture stretched upwards reads each pair of texel rows for several pixel rows: each texel
    // row's mix across the columns is made once and kept while rows use it.
    const bool mixRows = last - first >= 8 && std::abs(m.dv) <= ONE * 3 / 4;
    thread_local std::vector<std::uint32_t> mixed[2];
    std::int64_t mixedRow[2] = {-1, -1};
    auto MixedRow = [&](std::int64_t row, std::int64_t keep) -> const std::uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (mixedRow[k] == row) return mixed[k].data() - first;
        const int k = mixedRow[0] == keep ? 1 : 0;
        mixedRow[k] = row;
        mixed[k].resize(static_cast<std::size_t>(last - first));
        const std::uint32_t* r = texels + row * stride;
        for (int x = first; x < last; ++x) mixed[k][x - first] = Lerp(r[col[x].i0], r[col[x].i1], col[x].f);
        return mixed[k].data() - first;
    };
    for (int y = box.y; y < box.Bottom(); ++y) {
        const std::int64_t V = m.v0 + y * m.dv;
        if (V < 0 || V >= m.h * ONE) continue;
        const std::int64_t vs = V - ONE / 2;
        const std::int64_t j = vs >> 16;
        const std::uint32_t fv = static_cast<std::uint32_t>((vs >> 8) & 0xFF);
        const std::int64_t j0 = std::clamp<std::int64_t>(j, 0, m.h - 1), j1 = std::clamp<std::int64_t>(j + 1, 0, m.h - 1);
        const std::uint32_t* r0 = texels + j0 * stride;
        const std::uint32_t* r1 = texels + j1 * stride;
        std::uint32_t* out = t.pixels + static_cast<std::size_t>(y) * t.pitch;
        if (flat && flat[j0] > 0 && (fv == 0 || flat[j1] > 0)) {
            if ((r0[t0] | (fv ? r1[t0] : 0)) == 0) continue;
            BlendRow(out + first, last - first, tint.Apply(fv ? Lerp(r0[t0], r1[t0], fv) : r0[t0]));
            continue;
        }
        if (mixRows) {
            const std::uint32_t* h0 = MixedRow(j0, j1);
            BlendMixedRows(out, first, last, h0, fv ? MixedRow(j1, j0) : h0, fv, tint);
            continue;
        }
        for (int x = first; x < inner0; ++x) UprightPixel(out[x], r0, r1, col[x].i0, col[x].i1, col[x].f, fv, tint);
        int x = inner0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), vf = _mm_set1_epi16(static_cast<short>(fv));
        const __m128i tintLanes = TintLanes(tint);
        if (oneToOne && fv == 0) {
            // Four texels straight across, no mixing.
            const std::uint32_t* row = r0 + col[inner0].i0 - inner0;
            for (; x + 3 < inner1; x += 4) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(px, zero)) == 0xFFFF) continue;
                __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
                if (!tint.identity) lo = Mul8Lanes(lo, tintLanes), hi = Mul8Lanes(hi, tintLanes);
                StoreOver(out + x, lo, hi);
            }
        }
        // Two pixels at a time, with the one-pixel path's arithmetic lane by lane.
        for (; x + 1 < inner1; x += 2) {
            const std::uint64_t t0 = Load2(r0 + col[x].i0), t1 = Load2(r0 + col[x + 1].i0);
            const std::uint64_t b0 = fv ? Load2(r1 + col[x].i0) : 0, b1 = fv ? Load2(r1 + col[x + 1].i0) : 0;
            if ((t0 | t1 | b0 | b1) == 0) continue;
            const __m128i vu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + x));
            const __m128i w0 = Widen(t0), w1 = Widen(t1);
            __m128i src = LerpLanes(_mm_unpacklo_epi64(w0, w1), _mm_unpackhi_epi64(w0, w1), vu);
            if (fv) {
                const __m128i v0 = Widen(b0), v1 = Widen(b1);
                src = LerpLanes(src, LerpLanes(_mm_unpacklo_epi64(v0, v1), _mm_unpackhi_epi64(v0, v1), vu), vf);
            }
            if (!tint.identity) src = Mul8Lanes(src, tintLanes);
            const __m128i blended = OverLanes(src, Widen(Load2(out + x)));
            const __m128i packed = _mm_or_si128(_mm_packus_epi16(blended, blended), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packed);
        }
#endif
        for (; x < last; ++x) UprightPixel(out[x], r0, r1, col[x].i0, col[x].i1, col[x].f, fv, tint);
    }
}
}  // namespace

namespace {
// Where each pixel centre of a blit's target falls in its texels, in 16.16 fixed point:
// U(x, y) = U0 + x dUx + y dUy. Every pixel's value comes from these integers alone, so a clipped
// repaint matches a full one.
struct TexelMap {
    PixelRect src;
    std::int64_t U0, V0, dUx, dUy, dVx, dVy;
    bool Upright() const { return dUy == 0 && dVx == 0; }
};

std::optional<TexelMap> MapOf(const Blit& bl) {
    if (!bl.image || bl.src.Empty() || bl.image->Empty()) return std::nullopt;
    const PixelRect src = PixelRect::Intersect(bl.src, {0, 0, bl.image->width, bl.image->height});
    if (!(src == bl.src)) return std::nullopt;  // a frame outside its picture draws nothing rather than garbage
    const double det = static_cast<double>(bl.a) * bl.d - static_cast<double>(bl.b) * bl.c;
    if (std::fabs(det) < 1e-9) return std::nullopt;
    const double ia = bl.d / det, ib = -bl.b / det, ic = -bl.c / det, id = bl.a / det;
    TexelMap m;
    m.src = src;
    m.dUx = std::llround(ia * ONE), m.dUy = std::llround(ib * ONE);
    m.dVx = std::llround(ic * ONE), m.dVy = std::llround(id * ONE);
    m.U0 = std::llround((ia * (0.5 - bl.tx) + ib * (0.5 - bl.ty)) * ONE);
    m.V0 = std::llround((ic * (0.5 - bl.tx) + id * (0.5 - bl.ty)) * ONE);
    return m;
}

}  // namespace

void Compositor::Draw(PixelTarget t, const Blit& bl, PixelRect clip) {
    const std::optional<TexelMap> map = MapOf(bl);
    if (!map) return;
    const PixelRect box = PixelRect::Intersect(PixelRect::Intersect(bl.Bounds(), clip), t.Bounds());
    if (box.Empty()) return;
    const PixelRect src = map->src;
    const std::int64_t U0 = map->U0, V0 = map->V0, dUx = map->dUx, dUy = map->dUy, dVx = map->dVx, dVy = map->dVy;
    const std::int64_t W = src.w, H = src.h, WMAX = W * ONE, HMAX = H * ONE;
    const std::uint32_t* texels = bl.image->pixels.data();
    const std::int64_t stride = bl.image->width;
    const Tint tint(bl.tint);
    auto texel = [&](std::int64_t i, std::int64_t j) {
        i = std::clamp<std::int64_t>(i, 0, W - 1);
        j = std::clamp<std::int64_t>(j, 0, H - 1);
        return texels[(src.y + j) * stride + src.x + i];
    };
    auto sample = [&](std::int64_t U, std::int64_t V) {
        const std::int64_t us = U - ONE / 2, vs = V - ONE / 2;
        const std::int64_t i = us >> 16, j = vs >> 16;
        const auto fu = static_cast<std::uint32_t>((us >> 8) & 0xFF), fv = static_cast<std::uint32_t>((vs >> 8) & 0xFF);
        const std::uint32_t top = fu ? Lerp(texel(i, j), texel(i + 1, j), fu) : texel(i, j);
        if (!fv) return top;
        const std::uint32_t bottom = fu ? Lerp(texel(i, j + 1), texel(i + 1, j + 1), fu) : texel(i, j + 1);
        return Lerp(top, bottom, fv);
    };
    if (dUy == 0 && dVx == 0) {
        DrawUpright(t, box, {U0, V0, dUx, dVy, W, H}, texels + src.y * stride + src.x, stride, tint);
        return;
    }
    for (int y = box.y; y < box.Bottom(); ++y) {
        std::uint32_t* row = t.pixels + static_cast<std::size_t>(y) * t.pitch;
        std::int64_t U = U0 + box.x * dUx + y * dUy, V = V0 + box.x * dVx + y * dVy;
        for (int x = box.x; x < box.Right(); ++x, U += dUx, V += dVx) {
            if (U < 0 || U >= WMAX || V < 0 || V >= HMAX) continue;
            BlendOver(row[x], tint.Apply(sample(U, V)));
        }
    }
}

void Compositor::Paint(PixelTarget t, const std::vector<DrawOp>& ops, PixelRect area, std::uint32_t background,
                       PixelRect clip) {
    clip = PixelRect::Intersect(clip, t.Bounds());
    if (clip.Empty()) return;
    Fill(t, clip, 0xFF000000u);
    const PixelRect inside = PixelRect::Intersect(clip, area);
    Fill(t, inside, background);
    if (inside.Empty()) return;
    for (const DrawOp& op : ops) {
        if (!op.Bounds().Intersects(inside)) continue;
        for (const Blit& b : op.blits) Draw(t, b, inside);
    }
}

void Compositor::PaintOps(PixelTarget t, const std::vector<DrawOp>& ops, const std::vector<OpSummary>& summaries,
                          const std::vector<char>& pick, char want, PixelRect clip) {
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (pick[i] == want && summaries[i].bounds.Intersects(clip))
            for (const Blit& b : ops[i].blits) Draw(t, b, clip);
}

void Compositor::Under::Take(const std::uint32_t* basePixels, int pitch, PixelRect clip) {
    const PixelRect r = PixelRect::Intersect(clip, bounds);
    for (int y = r.y; y < r.Bottom(); ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y - bounds.y) * bounds.w + (r.x - bounds.x),
                    basePixels + static_cast<std::size_t>(y) * pitch + r.x, r.w * 4u);
}

void Compositor::Under::Put(std::uint32_t* basePixels, int pitch) const {
    for (int y = bounds.y; y < bounds.Bottom(); ++y)
        std::memcpy(basePixels + static_cast<std::size_t>(y) * pitch + bounds.x,
                    pixels.data() + static_cast<std::size_t>(y - bounds.y) * bounds.w, bounds.w * 4u);
}

void Compositor::KeepUnderJoiners(const std::vector<DrawOp>& ops, const std::vector<OpSummary>& now,
                                  const std::vector<char>& held, const std::vector<std::size_t>& joiners, PixelRect screen) {
    // Worth it for small things stacked on several held layers (blocks on a board, placed one by
    // one), whose place costs all those layers to repaint when they go. Not for what joins as the
    // screen is first built: that mostly stays.
    const bool first = !baseBuilt;
    baseBuilt = baseBuilt || !joiners.empty();
    if (first) return;
    const long long maxArea = screen.Area() / 64, budget = screen.Area() / 2;
    for (std::size_t i : joiners) {
        const PixelRect b = now[i].bounds;
        if (b.Empty() || b.Area() > maxArea || static_cast<long long>(underPixels) + b.Area() > budget) continue;
        std::size_t layers = 0;
        for (std::size_t j = 0; j < i && layers < UNDER_LAYERS; ++j)
            if (held[j] && now[j].bounds.Intersects(b)) layers += ops[j].blits.size();
        if (layers < UNDER_LAYERS) continue;
        Under& u = unders[now[i].key];
        u.bounds = b;
        u.pixels.resize(static_cast<std::size_t>(b.Area()));
        underPixels += static_cast<std::size_t>(b.Area());
    }
}

std::vector<PixelRect> Compositor::Update(PixelTarget target, const std::vector<DrawOp>& ops, PixelRect area,
                                          std::uint32_t background) {
    const std::size_t n = ops.size();
    const PixelRect screen = PixelRect::Intersect(area, target.Bounds());
    std::vector<OpSummary> now;
    now.reserve(n);
    for (const DrawOp& op : ops) now.push_back({op.key, op.Signature(), PixelRect::Intersect(op.Bounds(), screen)});

    std::vector<PixelRect> rects;
    bool full = !valid || target.width != shownWidth || target.height != shownHeight || !(area == shownArea);
    if (!full) {
        bool reordered = false;
        rects = DiffFrames(shown, now, reordered);
        full = reordered;
    }
    const std::size_t pixels = static_cast<std::size_t>(target.width) * target.height;
    if (full) {
        rects = {target.Bounds()};
        memory.clear();
        base.assign(pixels, 0xFF000000u);
        unders.clear();
        underPixels = 0;
        baseBuilt = false;
        const PixelTarget b{base.data(), target.width, target.width, target.height};
        Fill(b, screen, background);
    }
    const PixelTarget baseTarget{base.data(), target.width, target.width, target.height};

    // Which ops the base picture holds. An op that changed leaves it, and so does every held op
    // above something not held that it overlaps; an op unchanged for a while joins it when nothing
    // drawn on top of the base lies beneath it.
    std::vector<char> held(n, 0);
    std::vector<int> age(n, 0), oldOrder(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = memory.find(now[i].key);
        if (it == memory.end()) continue;
        Memory& m = it->second;
        m.now = static_cast<int>(i);
        oldOrder[i] = m.order;
        if (m.summary.signature == now[i].signature && m.summary.bounds == now[i].bounds) {
            age[i] = m.age + 1;
            held[i] = m.held;
        }
    }
    struct Leaver {
        std::uint64_t key;
        PixelRect bounds;
        int order;  // its place in the last frame
    };
    std::vector<Leaver> leavers;
    for (const auto& [key, m] : memory)
        if (m.held && (m.now < 0 || !held[static_cast<std::size_t>(m.now)])) leavers.push_back({key, m.summary.bounds, m.order});
    std::vector<std::size_t> joiners;
    std::vector<PixelRect> above;  // what is drawn over the base so far, in order
    auto overlapsAbove = [&above](PixelRect r) {
        return std::any_of(above.begin(), above.end(), [r](const PixelRect& a) { return a.Intersects(r); });
    };
    // Joining is never urgent: once the screen is built, a frame takes in only so many pixels of
    // joiners, fewer the more it repaints, and leaves the rest for the next frames, so their repaint
    // never piles onto a busy one.
    long long joinRoom = std::numeric_limits<long long>::max();
    if (baseBuilt) {
        long long repainted = 0;
        for (const PixelRect& r : rects) repainted += r.Area();
        joinRoom = std::max(screen.Area() / 48, screen.Area() / 4 - repainted);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (held[i] && overlapsAbove(now[i].bounds)) {
            held[i] = 0;
            leavers.push_back({now[i].key, now[i].bounds, oldOrder[i]});
        } else if (!held[i] && age[i] >= JOIN_AFTER_FRAMES && !overlapsAbove(now[i].bounds) &&
                   (joiners.empty() || now[i].bounds.Area() <= joinRoom)) {
            held[i] = 1;
            joiners.push_back(i);
            joinRoom -= now[i].bounds.Area();
        }
        if (!held[i] && !now[i].bounds.Empty()) above.push_back(now[i].bounds);
    }
    KeepUnderJoiners(ops, now, held, joiners, screen);
    std::vector<Under*> underOf(n, nullptr);
    if (!unders.empty())
        for (std::size_t i = 0; i < n; ++i)
            if (const auto it = unders.find(now[i].key); held[i] && it != unders.end()) underOf[i] = &it->second;

    // Paints the held ops inside `clip` of the base, in order, keeping what lies under each that
    // keeps it.
    auto paintHeld = [&](PixelRect clip, int aboveOrder) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!held[i] || !now[i].bounds.Intersects(clip) || (aboveOrder >= 0 && oldOrder[i] <= aboveOrder)) continue;
            if (underOf[i]) underOf[i]->Take(base.data(), target.width, clip);
            for (const Blit& b : ops[i].blits) Draw(baseTarget, b, clip);
        }
    };
    // A leaver that kept what lay under it, alone in its place this frame, is mended by putting
    // that back and painting what was above it; the others repaint their place from the bottom.
    std::vector<PixelRect> repair;
    for (std::size_t i : joiners) repair.push_back(now[i].bounds);
    for (const Leaver& l : leavers) {
        const auto kept = unders.find(l.key);
        const bool alone =
            kept != unders.end() && std::none_of(repair.begin(), repair.end(), [&](const PixelRect& r) { return r.Intersects(l.bounds); }) &&
            std::none_of(leavers.begin(), leavers.end(), [&](const Leaver& o) { return &o != &l && o.bounds.Intersects(l.bounds); });
        if (alone) {
            kept->second.Put(base.data(), target.width);
            paintHeld(kept->second.bounds, l.order);
        } else {
            repair.push_back(l.bounds);
        }
        if (kept != unders.end()) {
            underPixels -= static_cast<std::size_t>(kept->second.bounds.Area());
            unders.erase(kept);
        }
    }
    for (const PixelRect& r : MergeRects(std::move(repair))) {
        const PixelRect clip = PixelRect::Intersect(r, screen);
        if (clip.Empty()) continue;
        Fill(baseTarget, clip, background);
        paintHeld(clip, -1);
    }

    std::vector<PixelRect> painted;
    for (const PixelRect& r : rects) {
        const PixelRect clip = PixelRect::Intersect(r, target.Bounds());
        if (clip.Empty()) continue;
        for (int y = clip.y; y < clip.Bottom(); ++y)
            std::memcpy(target.pixels + static_cast<std::size_t>(y) * target.pitch + clip.x,
                        base.data() + static_cast<std::size_t>(y) * target.width + clip.x, clip.w * 4u);
        const PixelRect inside = PixelRect::Intersect(clip, screen);
        if (!inside.Empty()) PaintOps(target, ops, now, held, 0, inside);
        painted.push_back(clip);
    }

    memory.clear();
    for (std::size_t i = 0; i < n; ++i) memory[now[i].key] = {now[i], age[i], static_cast<int>(i), -1, held[i] != 0};
    shown = std::move(now);
    shownWidth = target.width;
    shownHeight = target.height;
    shownArea = area;
    valid = true;
    return painted;
}

}  // namespace engine
