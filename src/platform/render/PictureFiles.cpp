/*
 * Reads small PNG files from disk, scales them and remembers the outcome. Get looks for a finished
 * picture first, then for an earlier failure, and only then reads, decodes and scales. Either
 * result is stored, so asking again for the same picture does no disk work until Clear empties
 * both stores.
 */
#include "platform/render/PictureFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/render/PngDecode.h"
#include "platform/services/Log.h"

namespace engine {

namespace {
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    if (bytes > PictureFiles::MAX_FILE_BYTES) {
        error = std::to_string(bytes) + " bytes, more than a picture file may have";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        error = "cannot be read";
        return std::nullopt;
    }
    return data;
}
}  // namespace

std::shared_ptr<const Image> PictureFiles::Get(const std::filesystem::path& file, int w, int h) {
    const std::string path = file.string();
    // One side at 0 or less turns both to 0, so (64, 0) and (-1, 50) share the single key for the
    // file's own size.
    if (w <= 0 || h <= 0) w = h = 0;
    w = std::min(w, MAX_SIDE);
    h = std::min(h, MAX_SIDE);
    const auto key = std::make_tuple(path, w, h);
    if (auto it = pictures.find(key); it != pictures.end()) return it->second;
    // Failures are kept by path alone, since reading and decoding do not depend on the size asked
    // for.
    if (failed.count(path)) return nullptr;
    std::string error;
    std::optional<Image> image;
    if (auto bytes = ReadSmallFile(file, error)) image = DecodePng(*bytes, MAX_SIDE, error);
    if (!image) {
        failed.insert(path);
        Log::Warn("Picture " + path + ": " + error);
        return nullptr;
    }
    auto picture = std::make_shared<const Image>(w > 0 ? ScaleImage(*image, w, h) : std::move(*image));
    pictures.emplace(key, picture);
    return picture;
}

void PictureFiles::Clear() {
    pictures.clear();
    failed.clear();
}

}  // namespace engine
