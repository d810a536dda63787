// PNG files through libpng: screenshots out, and pictures back in for the tests and tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct PngImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // R, G, B, A bytes, rows packed, top to bottom
};

// Writes `width` x `height` pixels of R, G, B, A bytes, rows `pitch` bytes apart; false, with
// the reason in `error`, when the file cannot be written.
bool WritePng(const std::string& file, int width, int height, const unsigned char* rgba, int pitch,
              std::string& error);

// Reads any PNG as 8-bit RGBA; nothing, with the reason, when it is not a readable picture.
std::optional<PngImage> ReadPng(const std::string& file, std::string& error);

}  // namespace engine
