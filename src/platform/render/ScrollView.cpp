#include "platform/render/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/RenderList.h"

namespace engine {

namespace {
constexpr double SPEED_WINDOW = 0.1;  // seconds of finger motion a fling's speed is taken over
constexpr double STALE_SAMPLE = 0.25;  // older than this before the release: the finger had stopped
constexpr float MIN_FLING = 60;       // reference pixels per second; slower releases just stop
constexpr float MAX_FLING = 6000;
constexpr float FLING_SECONDS = 0.6f;  // a fling that meets no end glides this long
constexpr float MIN_GLIDE_SECONDS = 0.08f;
constexpr float WHEEL_STEP = 90;  // reference pixels per notch
constexpr float WHEEL_SECONDS = 0.18f;

// Starts at the finger's speed (three times the distance over the duration) and settles softly.
float EaseOutCubic(float t) {
    const float u = 1 - t;
    return 1 - u * u * u;
}
}  // namespace

float ScrollView::MaxOffset() const { return std::max(0.0f, contentHeight - size.y); }

void ScrollView::ScrollTo(float to) {
    gliding = false;
    offset = std::clamp(to, 0.0f, MaxOffset());
    Place();
}

GameObject* ScrollView::Content() {
    if (!content) return nullptr;
    if (content != contentSeen) {
        contentSeen = content;
        contentId = content->Id();
    }
    if (!engine().Resolve(contentId)) {
        content = nullptr;  // destroyed under the view; it no longer moves anything
        contentSeen = nullptr;
        return nullptr;
    }
    return content;
}

void ScrollView::Place() {
    GameObject* c = Content();
    if (!c) return;
    const Vec3 p = c->LocalPosition();
    const float y = size.y * (1 - pivot.y) + offset;
    if (p.y != y) c->SetLocalPosition({p.x, y, p.z});
}

float ScrollView::LocalY(Vec2 screen) const {
    const Affine toScreen = RenderList::WorldToScreen(engine().GetCamera()) * gameObject().LocalToWorld();
    return toScreen.Inverse().Apply({screen.x, screen.y, 0}).y;
}

void ScrollView::AddSample(float y) {
    samples[sampleCount % samples.size()] = {engine().Time().RealTime(), y};
    ++sampleCount;
}

float ScrollView::ReleaseSpeed() const {
    const std::size_t n = std::min(sampleCount, samples.size());
    if (n < 2) return 0;
    auto at = [&](std::size_t back) { return samples[(sampleCount - 1 - back) % samples.size()]; };
    const Sample newest = at(0);
    // The oldest sample inside the window; one just before it when the window holds a single moment.
    std::size_t pick = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const double age = newest.time - at(k).time;
        if (age <= SPEED_WINDOW || (at(pick).time == newest.time && age <= STALE_SAMPLE)) pick = k;
        else break;
    }
    const double dt = newest.time - at(pick).time;
    if (dt <= 0) return 0;
    return static_cast<float>((newest.y - at(pick).y) / dt);
}

void ScrollView::DragStart(Vec2 screen) {
    gliding = false;
    dragging = true;
    lastY = LocalY(screen);
    sampleCount = 0;
    AddSample(lastY);
}

void ScrollView::DragMove(Vec2 screen) {
    if (!dragging) return;
    const float y = LocalY(screen);
    // Moved by what the finger moved, so after pressing against an end it answers a turn back at once.
    offset = std::clamp(offset + (y - lastY), 0.0f, MaxOffset());
    lastY = y;
    AddSample(y);
    Place();
}

void ScrollView::DragEnd(Vec2 screen) {
    if (!dragging) return;
    DragMove(screen);
    dragging = false;
    const float perPixel = UnitsPerPixel();
    float speed = ReleaseSpeed();
    if (std::fabs(speed) < MIN_FLING * perPixel) return;
    speed = std::clamp(speed, -MAX_FLING * perPixel, MAX_FLING * perPixel);
    const float reach = speed * FLING_SECONDS / 3;
    const float to = std::clamp(offset + reach, 0.0f, MaxOffset());
    // Cut short by an end: the same starting speed over a shorter glide, so it eases into the end.
    Glide(to, std::max(MIN_GLIDE_SECONDS, FLING_SECONDS * (to - offset) / reach));
}

void ScrollView::Wheel(float notches) {
    if (dragging || !std::isfinite(notches)) return;
    const float from = gliding ? glideTo : offset;
    const float step = std::clamp(notches, -20.0f, 20.0f) * WHEEL_STEP * UnitsPerPixel();
    Glide(std::clamp(from - step, 0.0f, MaxOffset()), WHEEL_SECONDS);
}

void ScrollView::Glide(float to, float seconds) {
    if (to == offset) {
        gliding = false;
        return;
    }
    glideFrom = offset;
    glideTo = to;
    glideTime = 0;
    glideDuration = std::max(seconds, 1e-3f);
    gliding = true;
}

void ScrollView::Update() {
    if (gliding) {
        glideTime += static_cast<float>(engine().Time().UnscaledDeltaTime());
        const float t = std::min(1.0f, glideTime / glideDuration);
        offset = t >= 1 ? glideTo : glideFrom + (glideTo - glideFrom) * EaseOutCubic(t);
        gliding = t < 1;
        if (gliding) engine().WakeIn(0);
    }
    // The content may have shrunk since (a list rebuilt shorter).
    offset = std::clamp(offset, 0.0f, MaxOffset());
    Place();
}

void ScrollView::OnDisable() {
    dragging = false;
    gliding = false;
}

}  // namespace engine
