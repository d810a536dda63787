/*
 * Works out the areas of sprites and text, fills labels from a text source, and runs a button's
 * press and release. Translate and the source's change signal both go through ShowFrom, while the
 * pressed flag pairs Press with Release, so repeating either does nothing.
 */
#include "platform/render/Renderable.h"

#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/SpriteSheet.h"
#include "platform/render/TextSource.h"
#include "platform/services/Services.h"

namespace engine {

// A 200 x 80 area with its pivot at (0.5, 0.5) starts at (-100, -40), which centres it on the
// origin.
Rect Renderable::LocalRect() const {
    const Vec2 s = LocalSize();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

bool Renderable::UnderCanvas() const { return gameObject().GetComponentInParent<Canvas>() != nullptr; }

Vec2 Sprite::LocalSize() const {
    if (size) return *size;
    const SpriteSheet* sheet = engine().HasServices() ? engine().GetServices().sprites : nullptr;
    const SpriteFrame* f = sheet ? sheet->Frame(spriteName) : nullptr;
    if (!f) return {0, 0};
    const float u = UnitsPerPixel();
    return {f->ReferenceWidth() * u, f->ReferenceHeight() * u};
}

Vec2 Text::LocalSize() const {
    if (box.x > 0 && box.y > 0) return box;
    // Without a box, a rough single-line estimate; the renderer measures the real glyphs.
    const float width = 0.55f * fontSize * static_cast<float>(text.size());
    return {box.x > 0 ? box.x : width, fontSize * 1.25f};
}

void Text::Translate(std::string key, TextSource& source, Format format) {
    key_ = std::move(key);
    format_ = std::move(format);
    // Only the signal calls back, so the source is alive whenever the listener runs.
    retranslate_ = source.Changed().Connect([this, &source] { ShowFrom(source); });
    ShowFrom(source);
}

void Text::SetText(std::string value) {
    retranslate_.Disconnect();
    key_.clear();
    format_ = nullptr;
    text = std::move(value);
}

void Text::ShowFrom(const TextSource& source) {
    std::string found = source.Lookup(key_);
    text = format_ ? format_(std::move(found)) : std::move(found);
}

void Button::Press() {
    if (pressed) return;
    pressed = true;
    // Saved only on a fresh press; a repeated one would store the shrunken scale as the one to
    // restore.
    restScale = gameObject().LocalScale();
    gameObject().SetLocalScale(restScale * 0.95f);
    if (onPress && interactable) onPress();
}

void Button::Release(bool click) {
    if (!pressed) return;
    // Cleared before the callbacks, so one that disables the button does not release it a second
    // time.
    pressed = false;
    gameObject().SetLocalScale(restScale);
    if (onRelease) onRelease();
    if (!click || !interactable) return;
    ++clicks;
    if (onClick) onClick();
}

// A press cut short this way gets its scale and onRelease back, but no click.
void Button::OnDisable() {
    if (pressed) Release(false);
}

}  // namespace engine
