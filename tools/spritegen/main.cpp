// grainfit_spritegen OUT_DIR [--preview FILE.png]
// Draws every game sprite procedurally and writes OUT_DIR/sheet.pix (the pixels, LZ4-packed) and
// OUT_DIR/sheet.json (the frames).
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "atlas.hpp"
#include "platform/render/SheetPixels.h"
#include "preview.hpp"
#include "sprites.hpp"

namespace {

constexpr int kSupersample = 3;
// Used only for the preview's labels; when it cannot be opened, `writePreview` fails but the sheet
// files are unaffected.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Exit code 2 marks bad arguments; failures during the work itself return 1.
int usage() {
    std::fprintf(stderr, "usage: grainfit_spritegen OUT_DIR [--preview FILE.png]\n");
    return 2;
}

}  // namespace

// Draws and checks everything in memory before opening an output file, so a duplicate name or a
// bad layout leaves existing files untouched. OUT_DIR must already exist, since nothing here
// creates it.
int main(int argc, char** argv) {
    std::string outDir, preview;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--preview") {
            // The next argument is taken as the file name whatever it looks like.
            if (++i >= argc) return usage();
            preview = argv[i];
        } else if (outDir.empty() && a.rfind("--", 0) != 0) {
            outDir = a;
        } else {
            return usage();
        }
    }
    if (outDir.empty()) return usage();

    std::vector<sg::RenderedFrame> frames;
    std::set<std::string> names;
    for (const sg::FrameDef& d : sg::allFrames()) {
        // Frames are looked up by name, so a second one with the same name could not be told
        // apart.
        if (!names.insert(d.name).second) {
            std::fprintf(stderr, "duplicate frame name %s\n", d.name.c_str());
            return 1;
        }
        sg::Canvas c(d.w, d.h, kSupersample);
        d.draw(c);
        frames.push_back({d.name, d.w, d.h, d.ppu, d.border, c.resolve()});
    }

    sg::Sheet sheet;
    try {
        sheet = sg::buildSheet(frames);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    if (std::string fault = sg::validateSheet(sheet); !fault.empty()) {
        std::fprintf(stderr, "bad sheet layout: %s\n", fault.c_str());
        return 1;
    }

    const std::string pix = outDir + "/sheet.pix", json = outDir + "/sheet.json";
    // Stored as the game draws it, premultiplied, so loading is one decompression.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(sheet.w) * sheet.h);
    // The sheet itself keeps its straight alpha, which the preview relies on later.
    engine::RgbaToPremultipliedArgb(sheet.rgba.data(), argb.data(), argb.size());
    const std::vector<unsigned char> packed =
        engine::EncodeSheetPixels(sheet.w, sheet.h, reinterpret_cast<const unsigned char*>(argb.data()),
                                  engine::SheetPixelLayout::PremultipliedArgb8);
    std::ofstream px(pix, std::ios::binary);
    px.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    // An empty result has to be tested separately, because writing zero bytes leaves the stream in
    // a good state.
    if (packed.empty() || !px) {
        std::fprintf(stderr, "cannot write %s\n", pix.c_str());
        return 1;
    }
    px.close();
    std::ofstream js(json, std::ios::binary);
    js << sg::sheetJson(sheet, "sheet.pix");
    if (!js) {
        std::fprintf(stderr, "cannot write %s\n", json.c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d, %zu frames, %zu bytes) and %s\n", pix.c_str(), sheet.w, sheet.h,
                frames.size(), packed.size(), json.c_str());

    // Runs last, so a failed preview returns 1 even though both sheet files have been written.
    if (!preview.empty()) {
        if (!sg::writePreview(sheet, preview, kFont)) {
            std::fprintf(stderr, "cannot write preview %s\n", preview.c_str());
            return 1;
        }
        std::printf("wrote preview %s\n", preview.c_str());
    }
    return 0;
}
