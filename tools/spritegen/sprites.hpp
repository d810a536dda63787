// Catalogue of every sprite the game uses, each drawn procedurally.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "raster.hpp"

namespace sg {

struct FrameDef {
    std::string name;
    int w = 0, h = 0;             // sheet pixels
    int ppu = 200;                // sheet pixels per world unit
    std::array<int, 4> border{};  // 9-slice insets: left, top, right, bottom
    std::function<void(Canvas&)> draw;
};

std::vector<FrameDef> allFrames();

// Icons share one design grid (64 x 64 reference pixels).
void addIcons(std::vector<FrameDef>& out);

}  // namespace sg
