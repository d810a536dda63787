#include "platform/render/SpriteSheet.h"

#include <nlohmann/json.hpp>

#include "platform/services/Log.h"

namespace engine {

bool SpriteSheet::Parse(std::string_view json) {
    frames.clear();
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object() || !doc.contains("frames") || !doc["frames"].is_object()) {
        Log::Error("Sprite sheet description is not valid; no sprites will show");
        return false;
    }
    image = doc.value("image", std::string("sheet.png"));
    for (const auto& [name, f] : doc["frames"].items()) {
        if (!f.is_object()) continue;
        SpriteFrame frame;
        frame.x = f.value("x", 0);
        frame.y = f.value("y", 0);
        frame.w = f.value("w", 0);
        frame.h = f.value("h", 0);
        frame.ppu = f.value("ppu", 100.0f);
        if (frame.ppu <= 0) frame.ppu = 100;
        if (f.contains("border") && f["border"].is_array() && f["border"].size() == 4)
            for (int i = 0; i < 4; ++i) frame.border[i] = f["border"][i].is_number() ? f["border"][i].get<int>() : 0;
        frames[name] = frame;
    }
    return true;
}

const SpriteFrame* SpriteSheet::Frame(std::string_view name) const {
    auto it = frames.find(name);
    if (it != frames.end()) return &it->second;
    if (!name.empty() && !reportedMissing[std::string(name)]) {
        reportedMissing[std::string(name)] = true;
        Log::Warn("Sprite \"" + std::string(name) + "\" is not in the sprite sheet");
    }
    return nullptr;
}

}  // namespace engine
