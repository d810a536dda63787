// Trims blits to a clip rectangle before they reach the compositor, which knows nothing of clips:
// an upright blit keeps only the texels of its pixels inside, a turned one is dropped when it lies
// wholly outside. What an upright blit draws after trimming never leaves the clip; drawn one texel
// per pixel (text, pictures at their own size) it is exactly the untrimmed blit's pixels inside the
// clip, and stretched it can lose the pixels within one texel of the clip's edges.
#pragma once

#include "platform/render/Compositor.h"

namespace engine {

// Trims `blit` to `clip` (target pixels); false when nothing of it is left to draw.
bool ClipBlit(Blit& blit, PixelRect clip);

}  // namespace engine
