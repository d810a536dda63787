/*
 * Flattens the scene into a list of items ordered back to front, and finds the touchable one under
 * a point. Build walks down from the objects without a parent, collects keyed items, sorts them by
 * layer, order, depth and visit number, then copies them out without their keys. HitTest reads
 * that list from the end, so what draws last is asked first, and its answer reflects the latest
 * Build. Items hold plain pointers to components, frames and images, so they are good only while
 * those live.
 */
#include "platform/render/RenderList.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Compositor.h"
#include "platform/render/Picture.h"
#include "platform/render/Renderable.h"
#include "platform/render/ScrollView.h"
#include "platform/render/SpriteSheet.h"

namespace engine {

// Puts the camera's centre in the middle of the reference screen and flips y. At 100 pixels per
// unit with the centre at (2, 1), world point (3, 2) lands 100 pixels right of the middle and 100
// above it.
Affine RenderList::WorldToScreen(const Camera& camera) {
    const float ppu = camera.PixelsPerUnit();
    Affine a;
    a.m[0][0] = ppu;
    a.m[0][3] = REFERENCE_WIDTH / 2 - camera.Center().x * ppu;
    a.m[1][1] = -ppu;
    a.m[1][3] = REFERENCE_HEIGHT / 2 + camera.Center().y * ppu;
    return a;
}

// All four corners are mapped, because under a turn or a flip any of them can become the smallest
// or largest.
Rect RenderList::ScreenRect(const Affine& m, Rect r) {
    const Vec3 corners[4] = {m.Apply({r.x, r.y, 0}), m.Apply({r.x + r.w, r.y, 0}),
                             m.Apply({r.x, r.y + r.h, 0}), m.Apply({r.x + r.w, r.y + r.h, 0})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec3& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect RenderList::Intersect(Rect a, Rect b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Touching edges do not count as meeting: spans 0 to 10 and 10 to 20 give x0 = x1 = 10 and so
    // a zero size.
    if (!(x1 > x0 && y1 > y0)) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {
using Keyed = RenderList::Keyed;

// One walk down the active hierarchy, parents before children, carrying each parent's map to the
// world and its canvas, so no object climbs its parent chain again.
struct Walker {
    const SpriteSheet* sheet;
    Affine worldToScreen;
    std::vector<Keyed>& keyed;
    std::size_t seq = 0;
    int untouchable = 0;  // closing panels above the object being visited

    void Visit(const GameObject& o, const Affine& parentToWorld, const Canvas* canvas, const std::optional<Rect>& clip) {
        if (o.IsDestroyed() || !o.ActiveSelf()) return;
        const Affine toWorld = parentToWorld * o.LocalMatrix();
        // The outermost canvas wins: once one is found on the way down, a canvas nested below it
        // is not looked up.
        if (!canvas) canvas = o.GetComponent<Canvas>();
        // The world draws first, by order and then far to near; each canvas after it in hierarchy order.
        const int layer = canvas ? 1 + canvas->sortOrder + 1000 : 0;
        // Negated so that ascending order puts larger z first: z 10 becomes -10 and sorts before z
        // 2 at -2. Under a canvas the depths tie at 0.
        const float depth = canvas ? 0.0f : -toWorld.m[2][3];
        const Affine toScreen = worldToScreen * toWorld;
        // Numbered before the children are visited, so on a tie a parent draws beneath its
        // descendants. Components of one object share the number, and the stable sort keeps them
        // in their own order.
        const std::size_t here = seq++;
        std::optional<Rect> childClip = clip;
        bool shut = false;  // a closing panel: nothing from here down takes a touch
        for (const auto& c : o.Components()) {
            if (!c->IsRenderable()) continue;  // the walk only reaches active, living objects
            const auto* r = static_cast<const Renderable*>(c.get());
            DrawItem item;
            item.source = r;
            item.toScreen = toScreen;
            item.local = r->LocalRect();
            // Takes the clip from above and not childClip, so a scroll view does not clip the
            // object it sits on.
            if (clip) item.clipped = true, item.clip = *clip;
            switch (r->DrawKind()) {
                case Renderable::Kind::Sprite: {
                    const auto* s = static_cast<const Sprite*>(r);
                    item.frame = sheet ? sheet->Frame(s->spriteName) : nullptr;
                    item.drawable = item.frame != nullptr && s->color.a > 0;
                    // Independent of drawable, so a sprite with no frame or no alpha can still
                    // block touches.
                    item.touchable = s->raycastTarget;
                    break;
                }
                case Renderable::Kind::Text: {
                    const auto* t = static_cast<const Text*>(r);
                    item.drawable = !t->text.empty() && t->color.a > 0;
                    break;
                }
                case Renderable::Kind::Picture: {
                    const auto* p = static_cast<const Picture*>(r);
                    const Image* image = p->GetImage().get();
                    item.image = image && !image->Empty() ? image : nullptr;
                    item.drawable = item.image != nullptr && p->color.a > 0;
                    break;
                }
                case Renderable::Kind::ScrollArea: {
                    // What lies below the view shows, and takes touches, only inside it.
                    const Rect own = RenderList::ScreenRect(toScreen, item.local);
                    childClip = childClip ? RenderList::Intersect(*childClip, own) : own;
                    item.touchable = true;
                    break;
                }
                case Renderable::Kind::Area: {  // buttons, panels, text fields
                    const auto* panel = dynamic_cast<const Panel*>(r);
                    // The flag limits an object to one increment however many closing panels it
                    // carries, matching the single decrement made after its children.
                    if (panel && !panel->touchable && !shut) shut = true, ++untouchable;
                    item.touchable = untouchable == 0;
                    break;
                }
            }
            if (untouchable) item.touchable = false;
            if (!item.drawable && !item.touchable) continue;
            keyed.push_back({layer, r->sortingOrder, depth, here, item});
        }
        for (const GameObject* child : o.Children()) Visit(*child, toWorld, canvas, childClip);
        if (shut) --untouchable;
    }
};
}  // namespace

void RenderList::Build(const Engine& engine, const SpriteSheet* sheet) {
    keyed.clear();
    Walker walker{sheet, WorldToScreen(engine.GetCamera()), keyed};
    // Objects with a parent are reached through it, so starting from them too would list them
    // twice.
    for (const GameObject* root : engine.Objects())
        if (!root->Parent()) walker.Visit(*root, Affine{}, nullptr, std::nullopt);
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.layer, a.order, a.depth, a.seq) < std::tie(b.layer, b.order, b.depth, b.seq);
    });
    items.clear();
    items.reserve(keyed.size());
    for (auto& k : keyed) items.push_back(k.item);
}

const DrawItem* RenderList::HitTest(Vec2 screen) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->touchable) continue;
        if (it->clipped && !(it->clip.w > 0 && it->clip.h > 0 && it->clip.Contains(screen))) continue;
        // The point is mapped back into local units, so a turned area is tested by its real shape
        // and not by its bounding box.
        const Vec3 local = it->toScreen.Inverse().Apply({screen.x, screen.y, 0});
        if (it->local.Contains({local.x, local.y})) return &*it;
    }
    return nullptr;
}

}  // namespace engine
