// The game's sprite sheet: named frames of one atlas picture, read from sheet.json.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

struct SpriteFrame {
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels
    float ppu = 100;                 // atlas pixels per world unit
    int border[4] = {0, 0, 0, 0};    // nine-slice insets: left, top, right, bottom
    bool Sliced() const { return border[0] || border[1] || border[2] || border[3]; }
    float ReferenceWidth() const { return w * 100.0f / ppu; }   // reference pixels at scale 1
    float ReferenceHeight() const { return h * 100.0f / ppu; }
};

class SpriteSheet {
public:
    // Parses the sheet description; a bad one leaves the sheet empty and logs.
    bool Parse(std::string_view json);
    const SpriteFrame* Frame(std::string_view name) const;  // logs a missing name once
    const std::string& ImageFile() const { return image; }
    std::size_t Size() const { return frames.size(); }
    bool Has(std::string_view name) const { return frames.find(name) != frames.end(); }

private:
    // Looked up by every sprite every frame: hashed, and without building a string for the key.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::string image;
    std::unordered_map<std::string, SpriteFrame, NameHash, std::equal_to<>> frames;
    mutable std::map<std::string, bool, std::less<>> reportedMissing;
};

}  // namespace engine
