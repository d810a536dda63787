/*
 * Writes and reads whole PNG files with libpng's simplified API, always with four bytes per pixel
 * in memory. Both functions report failure through their return value and put the reason in
 * `error`.
 */
#include "platform/render/sdl/PngFile.h"

#include <png.h>

#include <cstring>

namespace engine {

namespace {
// Bounds the memory a file can ask for: 16384 x 16384 pixels of 4 bytes are 1 GiB.
constexpr png_uint_32 MAX_SIDE = 16384;
}

bool WritePng(const std::string& file, int width, int height, const unsigned char* rgba, int pitch,
              std::string& error) {
    // Rows may be padded but not overlap: a width of 100 needs a pitch of at least 400.
    if (width <= 0 || height <= 0 || pitch < width * 4) {
        error = "no pixels to write";
        return false;
    }
    png_image image;
    // libpng expects the structure zeroed, with the version set, before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    image.flags = PNG_IMAGE_FLAG_FAST;  // screenshots are looked at, not shipped: speed over size
    // The stride counts components, which are bytes here.
    if (!png_image_write_to_file(&image, file.c_str(), 0, rgba, pitch, nullptr)) {
        error = "cannot write " + file + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::optional<PngImage> ReadPng(const std::string& file, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = "cannot read " + file + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || image.width > MAX_SIDE ||
        image.height > MAX_SIDE) {
        error = file + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                ", too big";
        png_image_free(&image);
        return std::nullopt;
    }
    // Set after the header is read, because that step fills in the file's own format; this one
    // asks libpng to convert. PNG_IMAGE_SIZE below depends on it too.
    image.format = PNG_FORMAT_RGBA;
    PngImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means tightly packed rows, matching the buffer's size.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = "cannot decode " + file + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace engine
