/*
 * Turns the sheet's JSON description into a map from name to frame and answers lookups in it.
 * Parse gives up only when there is no usable "frames" object; a bad value inside a frame is
 * logged and replaced by a fallback, and the rest of the frame is kept. Frame hands out pointers
 * into the map, so they must not be used after another Parse, which clears it.
 */
#include "platform/render/SpriteSheet.h"

#include <nlohmann/json.hpp>

#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"

namespace engine {

namespace {
// Whatever the file says, a frame stays inside a picture SDL can hold, so no sum overflows.
constexpr long long MAX_ATLAS_PIXELS = 16384;
// `ppu` is a divisor in the reference sizes, so the lower bound keeps it away from zero.
constexpr double MIN_PPU = 0.01, MAX_PPU = 100000;
constexpr const char* DEFAULT_IMAGE = "sheet.pix";

void Complain(const std::string& frame, const char* member, const std::string& fallback) {
    Log::Warn("Sprite sheet frame \"" + frame + "\": \"" + member + "\" is not usable; using " + fallback);
}

// A missing member is quietly 0; one that is present but not an integer from 0 to `max` is also 0,
// but logged.
int ReadPixels(const nlohmann::json& f, const std::string& name, const char* member, long long max) {
    auto it = f.find(member);
    if (it == f.end()) return 0;
    if (auto v = JsonRead::Integer(*it, 0, max)) return static_cast<int>(*v);
    Complain(name, member, "0");
    return 0;
}

SpriteFrame ReadFrame(const nlohmann::json& f, const std::string& name) {
    SpriteFrame frame;
    frame.x = ReadPixels(f, name, "x", MAX_ATLAS_PIXELS);
    frame.y = ReadPixels(f, name, "y", MAX_ATLAS_PIXELS);
    // The position must be read before the size because it limits it: x = 16000 leaves at most 384
    // for w, so x + w stays within 16384.
    frame.w = ReadPixels(f, name, "w", MAX_ATLAS_PIXELS - frame.x);
    frame.h = ReadPixels(f, name, "h", MAX_ATLAS_PIXELS - frame.y);
    if (auto it = f.find("ppu"); it != f.end()) {
        if (auto ppu = JsonRead::Number(*it, MIN_PPU, MAX_PPU))
            frame.ppu = static_cast<float>(*ppu);
        else
            Complain(name, "ppu", "100");
    }
    if (auto it = f.find("border"); it != f.end()) {
        if (!it->is_array() || it->size() != 4) {
            Complain(name, "border", "no border");
            return frame;
        }
        // In the order of `border`: left and right are limited by the width, top and bottom by the
        // height. A 64 x 32 frame accepts a left inset of 40 but turns a top inset of 40 into 0.
        // Hence w and h are read first.
        const int limits[4] = {frame.w, frame.h, frame.w, frame.h};
        for (int i = 0; i < 4; ++i) {
            const auto v = JsonRead::Integer((*it)[i], 0, limits[i]);
            if (!v) Complain(name, "border", "0 for that side");
            frame.border[i] = v ? static_cast<int>(*v) : 0;
        }
    }
    return frame;
}
}  // namespace

bool SpriteSheet::Parse(std::string_view json) {
    // Cleared before anything can fail, so a bad description leaves no frames of an earlier one
    // behind.
    frames.clear();
    // The `false` turns exceptions off: malformed JSON gives a discarded value, which fails the
    // is_object test below.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object() || !doc.contains("frames") || !doc["frames"].is_object()) {
        Log::Error("Sprite sheet description is not valid; no sprites will show");
        return false;
    }
    image = DEFAULT_IMAGE;
    if (auto it = doc.find("image"); it != doc.end()) {
        // A plain file name beside the description, never a path out of the sprites folder.
        const auto name = JsonRead::Text(*it);
        if (name && !name->empty() && name->find_first_of("/\\") == std::string::npos && *name != "..")
            image = *name;
        else
            Log::Warn(std::string("Sprite sheet \"image\" is not a file name; using ") + DEFAULT_IMAGE);
    }
    for (const auto& [name, f] : doc["frames"].items()) {
        if (!f.is_object()) {
            Log::Warn("Sprite sheet frame \"" + name + "\" is not an object; skipped");
            continue;
        }
        frames[name] = ReadFrame(f, name);
    }
    return true;
}

const SpriteFrame* SpriteSheet::Frame(std::string_view name) const {
    auto it = frames.find(name);
    if (it != frames.end()) return &it->second;
    // Only a miss builds a string for the key. An empty name returns null without a log line.
    if (!name.empty() && !reportedMissing[std::string(name)]) {
        reportedMissing[std::string(name)] = true;
        Log::Warn("Sprite \"" + std::string(name) + "\" is not in the sprite sheet");
    }
    return nullptr;
}

}  // namespace engine
