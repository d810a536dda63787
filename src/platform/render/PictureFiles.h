// Pictures read from PNG files once and scaled to the size they are shown at: the same file at the
// same size is the same shared picture, and a file that cannot be read is logged once and gives null.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "platform/render/Compositor.h"

namespace engine {

class PictureFiles {
public:
    static constexpr std::uintmax_t MAX_FILE_BYTES = 4u << 20;
    static constexpr int MAX_SIDE = 4096;  // pixels, of the file and of the size asked for

    // `file` at w x h pixels (its own size when either is 0 or less); null when it is missing or
    // not a readable PNG.
    std::shared_ptr<const Image> Get(const std::filesystem::path& file, int w, int h);
    // Forgets every picture (those handed out stay alive with their holders) and every failure.
    void Clear();
    std::size_t Size() const { return pictures.size(); }

private:
    std::map<std::tuple<std::string, int, int>, std::shared_ptr<const Image>> pictures;
    std::set<std::string> failed;  // told once
};

}  // namespace engine
