// A box in the object's local units; a plain shape other components read.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

class BoxCollider : public Component {
public:
    Vec3 center{};
    Vec3 size{1, 1, 1};
};

}  // namespace engine
