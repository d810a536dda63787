// The sprite-sheet description: every frame that loads lies inside a picture SDL can hold and has
// a size in reference pixels that is a finite number.
#include <cmath>

#include "FuzzSupport.h"
#include "platform/render/SpriteSheet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::SpriteSheet sheet;
    sheet.Parse(AsText(data, size));
    FUZZ_CHECK(sheet.ImageFile().find('/') == std::string::npos);
    for (const char* name : {"brick", "", "Empty"})
        if (const engine::SpriteFrame* f = sheet.Frame(name)) {
            FUZZ_CHECK(f->x >= 0 && f->y >= 0 && f->w >= 0 && f->h >= 0);
            FUZZ_CHECK(f->x + f->w <= 16384 && f->y + f->h <= 16384);
            FUZZ_CHECK(std::isfinite(f->ReferenceWidth()) && std::isfinite(f->ReferenceHeight()));
            for (int b : f->border) FUZZ_CHECK(b >= 0 && b <= 16384);
        }
    return 0;
}
