/*
 * Keeps the parent links, world transforms and active state of scene objects. World values are
 * worked out on demand by walking up the parent chain, while each object caches its active state
 * under the engine's hierarchy generation. Changing a parent or an active flag raises that
 * generation, so the caches refresh when next asked, and the engine is told only if the object's
 * effective state flipped.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace engine {

// Asks the root, because SetParent copies the scene to the moved object alone and not to its
// descendants.
bool GameObject::IsPersistent() const {
    const GameObject* root = this;
    while (root->parent) root = root->parent;
    return root->scene == kPersistentScene;
}

void GameObject::SetParent(GameObject* newParent, bool keepWorldPosition) {
    if (newParent == parent) return;
    for (GameObject* p = newParent; p; p = p->parent)
        if (p == this) return;  // would make a cycle
    // Both are read before the links change, since they depend on the old parent chain.
    const bool wasActive = ActiveInHierarchy();
    const Vec3 world = Position();
    if (parent) std::erase(parent->children, this);
    parent = newParent;
    // Has to precede the second ActiveInHierarchy call, which would otherwise return the answer
    // cached under the old parent.
    ++engine.hierarchyGeneration;
    if (parent) {
        parent->children.push_back(this);
        scene = parent->scene;
    }
    // Converts through the new parent, so the link must already be in place: world x 5 under an
    // unrotated, unscaled parent at x 3 becomes local x 2.
    if (keepWorldPosition) SetPosition(world);
    const bool nowActive = ActiveInHierarchy();
    if (wasActive != nowActive) engine.ActiveChanged(*this, nowActive);
}

GameObject* GameObject::FindChild(std::string_view childName) const {
    for (GameObject* c : children)
        if (!c->destroyed && c->name == childName) return c;
    // Goes deeper only after no direct child matched, so a direct child wins over a deeper one.
    for (GameObject* c : children)
        if (GameObject* found = c->FindChild(childName)) return found;
    return nullptr;
}

bool GameObject::ActiveInHierarchy() const {
    // Asked for every object several times a frame; the answer only changes with the hierarchy.
    if (activeStamp == engine.hierarchyGeneration) return activeCached;
    activeCached = activeSelf && !destroyed && (!parent || parent->ActiveInHierarchy());
    activeStamp = engine.hierarchyGeneration;
    return activeCached;
}

void GameObject::SetActive(bool active) {
    if (activeSelf == active || destroyed) return;
    const bool wasActive = ActiveInHierarchy();
    activeSelf = active;
    ++engine.hierarchyGeneration;
    const bool nowActive = ActiveInHierarchy();
    if (wasActive != nowActive) engine.ActiveChanged(*this, nowActive);
}

Affine GameObject::LocalToWorld() const {
    Affine m = LocalMatrix();
    // Parents multiply on the left, so a point passes through the nearest transform first.
    for (const GameObject* p = parent; p; p = p->parent) m = p->LocalMatrix() * m;
    return m;
}

Vec3 GameObject::Position() const { return parent ? parent->LocalToWorld().Apply(localPosition) : localPosition; }

void GameObject::SetPosition(Vec3 world) {
    localPosition = parent ? parent->LocalToWorld().Inverse().Apply(world) : world;
}

Vec3 GameObject::LossyScale() const {
    Vec3 s = localScale;
    for (const GameObject* p = parent; p; p = p->parent)
        s = {s.x * p->localScale.x, s.y * p->localScale.y, s.z * p->localScale.z};
    return s;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) { engine.AddComponentToObject(*this, std::move(c)); }

}  // namespace engine
