// Loads the sprite sheet's pixel file into a texture, decompressing into the texture itself so
// the pixels are held once.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

namespace engine {

// The sheet as a texture with alpha blending and linear filtering; nullptr, with the reason in
// `error`, when the file is missing, damaged or too big.
SDL_Texture* LoadSheetTexture(SDL_Renderer* renderer, const std::filesystem::path& file,
                              std::string& error);

}  // namespace engine
