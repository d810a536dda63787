// A named scene object: a node of the transform hierarchy that carries components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

using ObjectId = std::uint64_t;

class GameObject {
public:
    const std::string& Name() const { return name; }
    void SetName(std::string n) { name = std::move(n); }
    ObjectId Id() const { return id; }
    bool IsDestroyed() const { return destroyed; }
    bool IsPersistent() const;  // kept across scene loads

    // Hierarchy
    GameObject* Parent() const { return parent; }
    const std::vector<GameObject*>& Children() const { return children; }
    // Re-parents; the local transform is kept unless `keepWorldPosition` is set.
    void SetParent(GameObject* newParent, bool keepWorldPosition = false);
    GameObject* FindChild(std::string_view childName) const;  // direct or deeper, first match

    // Active state
    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Transform: local values relative to the parent; world values through the parent chain.
    Vec3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vec3 p) { localPosition = p; }
    Vec3 LocalScale() const { return localScale; }
    void SetLocalScale(Vec3 s) { localScale = s; }
    Vec3 LocalEuler() const { return localEuler; }  // degrees
    void SetLocalEuler(Vec3 e) { localEuler = e; }
    Vec3 Position() const;  // world
    void SetPosition(Vec3 world);
    Vec3 LossyScale() const;  // product of the scales up the chain
    Affine LocalToWorld() const;
    Affine LocalMatrix() const { return Affine::Trs(localPosition, localEuler, localScale); }

    // Components
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

private:
    friend class Engine;
    friend class Component;
    GameObject(Engine& e, ObjectId i, std::string n) : engine(e), id(i), name(std::move(n)) {}
    void AttachComponent(std::unique_ptr<Component> c);

    Engine& engine;
    ObjectId id;
    std::string name;
    GameObject* parent = nullptr;
    std::vector<GameObject*> children;
    std::vector<std::unique_ptr<Component>> components;
    Vec3 localPosition{}, localScale = Vec3::One(), localEuler{};
    bool activeSelf = true;
    bool destroyed = false;
    mutable bool activeCached = false;
    mutable std::uint64_t activeStamp = 0;  // the hierarchy generation activeCached was worked out in
    int scene = 0;  // generation of the scene that owns it; kPersistentScene when kept across loads
};

constexpr int kPersistentScene = -1;

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    AttachComponent(std::move(c));
    return ref;
}

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* child : children)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent)
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace engine
