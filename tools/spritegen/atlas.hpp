// Packs rendered frames into one RGBA sheet and writes it with its JSON index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster.hpp"

namespace sg {

struct RenderedFrame {
    std::string name;
    int w = 0, h = 0, ppu = 200;
    std::array<int, 4> border{};
    std::vector<RGBA> pixels;  // premultiplied, w*h
};

struct SheetEntry {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0, ppu = 200;
    std::array<int, 4> border{};
};

struct Sheet {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;        // straight alpha, R,G,B,A bytes
    std::vector<SheetEntry> entries;  // same order as the input frames
};

// Each frame gets a 1 px extruded edge and 2 px of transparency to its neighbours.
constexpr int kExtrude = 1;
constexpr int kGap = 2;
constexpr int kMaxSheet = 2048;

// Throws std::runtime_error if the frames do not fit in kMaxSheet x kMaxSheet.
Sheet buildSheet(const std::vector<RenderedFrame>& frames);

// Returns an empty string if every frame, with its extruded edge and half the gap,
// lies inside the sheet without touching another; otherwise a description of the fault.
std::string validateSheet(const Sheet& s);

std::string sheetJson(const Sheet& s, const std::string& imageName);

bool savePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

}  // namespace sg
