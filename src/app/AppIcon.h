// The game's icon for the window and the desktop: the sprite sheet's logo as a square of
// straight-alpha RGBA pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class SpriteSheet;
}

struct AppIcon {
    static constexpr const char* FRAME = "logo_block";
    int size = 0;
    std::vector<unsigned char> rgba;  // R, G, B, A bytes, rows packed, top to bottom

    // Reads the frame from the sheet in `resources`/sprites and scales it to `size` pixels a side;
    // nothing, with the reason, when the sheet cannot be read.
    static std::optional<AppIcon> FromSheet(const std::filesystem::path& resources, int size,
                                            std::string& error);
    // The same from a sheet already in memory (premultiplied 0xAARRGGBB words), decoding nothing.
    static std::optional<AppIcon> FromAtlas(const std::uint32_t* argb, int width, int height,
                                            const engine::SpriteSheet& sheet, int size, std::string& error);
};
