#include "platform/render/Canvas.h"

#include "platform/engine/GameObject.h"

namespace engine {

void Canvas::Awake() {
    // One reference pixel is a hundredth of a world unit, so the canvas and the camera agree.
    gameObject().SetLocalScale({0.01f, 0.01f, 1});
    gameObject().SetLocalPosition({0, 0, 0});
}

}  // namespace engine
