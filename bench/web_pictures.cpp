// The browser build's memory for large pictures: the wasm heap after 10 and after 100 pictures of
// a phone's screen made and dropped (the size a resize or a new screen asks for). Flat when none
// leaks.   node build-web/game/grainfit_web_pictures.js
#include <emscripten/heap.h>

#include <cstdio>

#include "platform/render/Compositor.h"

namespace {

// Makes and drops `count` pictures of w x h, each written so its pages are really used.
void Churn(int count, int w, int h) {
    for (int i = 0; i < count; ++i) {
        engine::Image image;
        image.width = w;
        image.height = h;
        image.pixels.resize(static_cast<std::size_t>(w) * h);
        for (std::size_t p = 0; p < image.pixels.size(); p += 1024)
            image.pixels[p] = static_cast<std::uint32_t>(i);
    }
}

double HeapMb() {
    return static_cast<double>(emscripten_get_heap_size()) / (1 << 20);
}

}  // namespace

int main() {
    const double start = HeapMb();
    Churn(10, 1080, 2340);
    const double after10 = HeapMb();
    Churn(90, 1080, 2340);
    std::printf(
        "1080x2340 pictures: wasm heap %.1f MB at the start, %.1f MB after 10, %.1f MB after 100\n",
        start, after10, HeapMb());
    return 0;
}
