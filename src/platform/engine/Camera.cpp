/*
 * Converts between world units and reference pixels, flipping y: at 1280 / 12.8 = 100 pixels per
 * unit, world (1, 2) is screen (460, 440).
 */
#include "platform/engine/Camera.h"

namespace engine {

Vec2 Camera::WorldToScreen(Vec3 w) const {
    const float ppu = PixelsPerUnit();
    return {REFERENCE_WIDTH / 2 + (w.x - center.x) * ppu, REFERENCE_HEIGHT / 2 - (w.y - center.y) * ppu};
}

Vec3 Camera::ScreenToWorld(Vec2 s) const {
    const float ppu = PixelsPerUnit();
    return {center.x + (s.x - REFERENCE_WIDTH / 2) / ppu, center.y - (s.y - REFERENCE_HEIGHT / 2) / ppu, 0};
}

}  // namespace engine
