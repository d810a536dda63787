// A picture made while the game runs (a downloaded photo, a flag read from a file), drawn like a
// sprite and tinted by its colour.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/render/Compositor.h"
#include "platform/render/Renderable.h"

namespace engine {

class Picture : public Renderable {
public:
    Kind DrawKind() const override { return Kind::Picture; }
    std::optional<Vec2> size;  // local units; the image's own pixels (as reference pixels) when absent
    void SetImage(std::shared_ptr<const Image> image);  // null: draws nothing
    const std::shared_ptr<const Image>& GetImage() const { return image; }
    Vec2 LocalSize() const override;
    // Changes with every SetImage, so a new picture at a reused address still repaints.
    std::uint64_t Content() const { return content; }

private:
    std::shared_ptr<const Image> image;
    std::uint64_t content = 0;
};

}  // namespace engine
