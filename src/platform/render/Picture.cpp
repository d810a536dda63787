#include "platform/render/Picture.h"

namespace engine {

namespace {
// Apart from the text raster's numbers, which count up from 1.
std::uint64_t nextContent = std::uint64_t{1} << 62;
}  // namespace

void Picture::SetImage(std::shared_ptr<const Image> newImage) {
    image = std::move(newImage);
    content = image ? nextContent++ : 0;
}

Vec2 Picture::LocalSize() const {
    if (size) return *size;
    if (!image) return {0, 0};
    const float u = UnitsPerPixel();
    return {static_cast<float>(image->width) * u, static_cast<float>(image->height) * u};
}

}  // namespace engine
