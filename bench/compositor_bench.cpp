// The compositor's drawing on its own, per kind of picture the screens use: a block shrunk to half
// its texels, a swelling one, a text raster at one texel per pixel, a stretched slice with detail,
// a glow and the full-screen backdrop (a vertical gradient). Counters give pixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/render/Compositor.h"

namespace {

using engine::Blit;
using engine::Compositor;
using engine::Image;
using engine::PixelRect;
using engine::PixelTarget;

// A block-like picture: opaque inside, a soft rim, a shaded bevel.
Image Block(int size) {
    Image im;
    im.width = im.height = size;
    im.pixels.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int edge = std::min(std::min(x, size - 1 - x), std::min(y, size - 1 - y));
            const std::uint32_t a = edge == 0 ? 0 : edge < 3 ? 120 : 255;
            const std::uint32_t v = static_cast<std::uint32_t>(200 - (x + y) * 100 / (2 * size));
            im.pixels[static_cast<std::size_t>(y) * size + x] = a << 24 | v << 16 | (v - 20) << 8 | (v - 50);
        }
    Image::Premultiply(im.pixels.data(), im.pixels.size());
    return im;
}

// A vertical gradient, the backdrop's kind of picture: every row one colour.
Image Gradient(int w, int h) {
    Image im;
    im.width = w;
    im.height = h;
    im.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.pixels[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | static_cast<std::uint32_t>(40 + y * 60 / h) << 16 |
                                                              static_cast<std::uint32_t>(30 + y * 40 / h) << 8 | 0x60u;
    return im;
}

// A text-like raster: mostly clear, with solid strokes and soft edges.
Image Strokes(int w, int h) {
    Image im;
    im.width = w;
    im.height = h;
    im.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = (x * 7 + y * 3) % 23;
            const std::uint32_t a = d < 5 ? 255 : d < 7 ? 110 : 0;
            im.pixels[static_cast<std::size_t>(y) * w + x] = a << 24 | a << 16 | a << 8 | a;
        }
    return im;
}

struct Screen {
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(720u * 1280u, 0xFF202040u);
    PixelTarget Target() { return {px.data(), 720, 720, 1280}; }
};

void Run(benchmark::State& state, const Blit& blit) {
    Screen screen;
    const PixelRect box = PixelRect::Intersect(blit.Bounds(), screen.Target().Bounds());
    for (auto _ : state) {
        Compositor::Draw(screen.Target(), blit, screen.Target().Bounds());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(box.Area()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DrawBlockHalfSize(benchmark::State& state) {
    const Image im = Block(136);
    Run(state, Blit::Fit(im, {0, 0, 136, 136}, {100, 200, 68, 68}, 0xFFFFFFFFu));
}
BENCHMARK(BM_DrawBlockHalfSize);

void BM_DrawBlockSwelling(benchmark::State& state) {
    const Image im = Block(136);
    Run(state, Blit::Fit(im, {0, 0, 136, 136}, {100, 200, 71, 71}, 0xFFFFE0C0u));
}
BENCHMARK(BM_DrawBlockSwelling);

void BM_DrawTextOneToOne(benchmark::State& state) {
    const Image im = Strokes(418, 82);
    Run(state, Blit::Fit(im, {0, 0, 418, 82}, {150, 488, 418, 82}, 0xBF1F0838u));
}
BENCHMARK(BM_DrawTextOneToOne);

void BM_DrawStretchedSlice(benchmark::State& state) {
    const Image im = Block(136);
    Run(state, Blit::Fit(im, {60, 60, 16, 16}, {59, 237, 606, 606}, 0xF24E4696u));
}
BENCHMARK(BM_DrawStretchedSlice);

// A soft glow, a quarter of its size, spread over much of the screen in a faint tint.
void BM_DrawGlow(benchmark::State& state) {
    const Image im = Block(136);
    Run(state, Blit::Fit(im, {0, 0, 136, 136}, {0, 0, 575, 655}, 0x2E8C80FFu));
}
BENCHMARK(BM_DrawGlow);

void BM_DrawBackdrop(benchmark::State& state) {
    const Image im = Gradient(16, 256);
    Run(state, Blit::Fit(im, {0, 0, 16, 256}, {0, 0, 720, 1280}, 0xFFFFFFFFu));
}
BENCHMARK(BM_DrawBackdrop);

}  // namespace

BENCHMARK_MAIN();
