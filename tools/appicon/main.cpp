// Draws the desktop icon: the sprite sheet's logo as a square PNG.
//   grainfit_appicon RESOURCES SIZE OUT.png
#include <iostream>
#include <string>

#include "app/AppIcon.h"
#include "platform/render/sdl/PngFile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: grainfit_appicon RESOURCES SIZE OUT.png\n";
        return 2;
    }
    int size = 0;
    try {
        size = std::stoi(argv[2]);
    } catch (const std::exception&) {
    }
    std::string error;
    const auto icon = AppIcon::FromSheet(argv[1], size, error);
    if (!icon || !engine::WritePng(argv[3], icon->size, icon->size, icon->rgba.data(),
                                   icon->size * 4, error)) {
        std::cerr << "error: " << error << "\n";
        return 1;
    }
    return 0;
}
