// Draws the desktop icon: one frame of the sprite sheet, scaled to a square PNG.
//   grainfit_appicon SHEET.json FRAME SIZE OUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: grainfit_appicon SHEET.json FRAME SIZE OUT.png\n";
        return 2;
    }
    const std::filesystem::path sheetJson = argv[1];
    const std::string frameName = argv[2];
    int size = 0;
    try {
        size = std::stoi(argv[3]);
    } catch (const std::exception&) {
    }
    if (size < 16 || size > 1024) {
        std::cerr << "error: SIZE must be 16 to 1024\n";
        return 2;
    }
    std::ifstream in(sheetJson);
    const auto sheet = nlohmann::json::parse(in, nullptr, false);
    if (!sheet.is_object() || !sheet.contains("frames") || !sheet["frames"].contains(frameName) ||
        !sheet.contains("image")) {
        std::cerr << "error: " << sheetJson << " has no frame " << frameName << "\n";
        return 1;
    }
    const auto& f = sheet["frames"][frameName];
    const SDL_Rect from{f.value("x", 0), f.value("y", 0), f.value("w", 0), f.value("h", 0)};
    const std::string image = (sheetJson.parent_path() / sheet["image"].get<std::string>()).string();
    SDL_Surface* loaded = IMG_Load(image.c_str());
    if (!loaded) {
        std::cerr << "error: cannot read " << image << ": " << IMG_GetError() << "\n";
        return 1;
    }
    SDL_Surface* atlas = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    SDL_Surface* crop = SDL_CreateRGBSurfaceWithFormat(0, from.w, from.h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    int rc = 1;
    if (atlas && crop && icon) {
        SDL_SetSurfaceBlendMode(atlas, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(atlas, &from, crop, nullptr);
        if (SDL_SoftStretchLinear(crop, nullptr, icon, nullptr) == 0 && IMG_SavePNG(icon, argv[4]) == 0)
            rc = 0;
        else
            std::cerr << "error: " << SDL_GetError() << "\n";
    }
    SDL_FreeSurface(icon);
    SDL_FreeSurface(crop);
    SDL_FreeSurface(atlas);
    return rc;
}
