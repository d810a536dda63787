// Draws a frame's pictures into a pixel buffer on the CPU and tells which areas changed since the
// last frame, so a still screen costs nothing and a moving one repaints only what moved.
//
// Sections: pixel rectangles and images; blits and draw ops; the frame diff; the compositor.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <unordered_map>
#include <vector>

namespace engine {

// --- Pixel rectangles and images ---

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    constexpr bool Empty() const { return w <= 0 || h <= 0; }
    constexpr int Right() const { return x + w; }
    constexpr int Bottom() const { return y + h; }
    constexpr long long Area() const { return Empty() ? 0 : static_cast<long long>(w) * h; }
    constexpr bool operator==(const PixelRect&) const = default;
    static PixelRect Intersect(PixelRect a, PixelRect b);
    static PixelRect Union(PixelRect a, PixelRect b);  // an empty side is ignored
    bool Intersects(PixelRect o) const { return !Intersect(*this, o).Empty(); }
};

// Storage for pictures: leaves new elements unset (pixels are always written before they are
// read, and megabytes of zeros would cost start-up time for nothing), and asks for large pictures
// in huge pages, which the kernel hands over in a few faults instead of thousands.
void* AllocatePictureBytes(std::size_t bytes);
void FreePictureBytes(void* p, std::size_t bytes);

template <class T>
struct UninitializedAllocator {
    using value_type = T;
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePictureBytes(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { FreePictureBytes(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const UninitializedAllocator<U>&) const { return true; }
};

// A picture in premultiplied ARGB (0xAARRGGBB), row after row.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>> pixels;
    bool Empty() const { return width <= 0 || height <= 0; }
    // Turns straight-alpha ARGB pixels into premultiplied ones, in place.
    static void Premultiply(std::uint32_t* pixels, std::size_t count);
};

// Where a frame is drawn: opaque XRGB pixels; `pitch` counts pixels per row.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    int pitch = 0, width = 0, height = 0;
    PixelRect Bounds() const { return {0, 0, width, height}; }
};

// --- Blits and draw ops ---

// One textured quad: texels of `src` mapped onto the target by an affine map.
struct Blit {
    const Image* image = nullptr;
    PixelRect src;
    // Target pixel of texel point (u, v), measured from src's corner: (a u + b v + tx, c u + d v + ty).
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    std::uint32_t tint = 0xFFFFFFFF;  // straight ARGB multiplied into the texels
    std::uint64_t content = 0;        // tells apart pictures that may share an address over time

    // The map of `src` onto a whole-pixel rectangle.
    static Blit Fit(const Image& image, PixelRect src, PixelRect dst, std::uint32_t tint);
    PixelRect Bounds() const;  // pixels the quad may touch
};

// Everything one drawn thing paints this frame, with an identity that lasts across frames.
struct DrawOp {
    std::uint64_t key = 0;  // the same thing has the same key in every frame
    std::vector<Blit> blits;
    std::uint64_t Signature() const;
    PixelRect Bounds() const;
};

// --- The frame diff ---

struct OpSummary {
    std::uint64_t key = 0, signature = 0;
    PixelRect bounds;
};

// The areas that differ between two frames made of these ops, merged into a few rectangles; sets
// `reordered` when unchanged ops swapped places, which only a full repaint shows right.
std::vector<PixelRect> DiffFrames(const std::vector<OpSummary>& before, const std::vector<OpSummary>& after,
                                  bool& reordered);
// Joins rectangles that overlap or touch when the join adds little area; keeps at most `maxRects`.
std::vector<PixelRect> MergeRects(std::vector<PixelRect> rects, std::size_t maxRects = 24);

// --- The compositor ---

class Compositor {
public:
    // Paints `ops` in order over `background` inside `area`, black outside it, within `clip` only.
    static void Paint(PixelTarget target, const std::vector<DrawOp>& ops, PixelRect area, std::uint32_t background,
                      PixelRect clip);
    // Draws one blit, touching only pixels inside `clip`; a pixel's value never depends on the clip.
    static void Draw(PixelTarget target, const Blit& blit, PixelRect clip);

    // Repaints what changed since the last call (everything after Invalidate or a new target size)
    // and returns the repainted rectangles; none when the frame looks the same as the last.
    std::vector<PixelRect> Update(PixelTarget target, const std::vector<DrawOp>& ops, PixelRect area,
                                  std::uint32_t background);
    void Invalidate() { valid = false; }

    // Frames an op must stay the same before the base picture takes it in.
    static constexpr int JOIN_AFTER_FRAMES = 20;

private:
    struct Memory {
        OpSummary summary;
        int age = 0;        // frames it has looked the same
        int order = 0;      // its place among the frame's ops
        int now = -1;       // its place among the next frame's, while that one is worked out
        bool held = false;  // painted into the base
    };
    // What the base showed under a held op just before the op was painted, kept up to date as the
    // base is repainted, so the op's place is mended by a copy when it leaves.
    struct Under {
        PixelRect bounds;
        std::vector<std::uint32_t> pixels;
        void Take(const std::uint32_t* basePixels, int pitch, PixelRect clip);  // the part inside clip
        void Put(std::uint32_t* basePixels, int pitch) const;
    };
    // Gives the joiners that are worth it a place to keep what lies under them.
    void KeepUnderJoiners(const std::vector<DrawOp>& ops, const std::vector<OpSummary>& now, const std::vector<char>& held,
                          const std::vector<std::size_t>& joiners, PixelRect screen);
    static constexpr std::size_t UNDER_LAYERS = 3;  // held pictures beneath that make keeping worth it
    static void PaintOps(PixelTarget target, const std::vector<DrawOp>& ops, const std::vector<OpSummary>& summaries,
                         const std::vector<char>& pick, char want, PixelRect clip);

    // The still part of the screen, painted once: what lies under everything that moves.
    std::vector<std::uint32_t> base;
    std::unordered_map<std::uint64_t, Memory> memory;
    std::unordered_map<std::uint64_t, Under> unders;  // by op key, for held ops only
    std::size_t underPixels = 0;
    bool baseBuilt = false;  // some op has joined since the last full repaint
    std::vector<OpSummary> shown;
    int shownWidth = 0, shownHeight = 0;
    PixelRect shownArea;
    bool valid = false;
};

}  // namespace engine
