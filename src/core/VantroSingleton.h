// How managers find each other: the live component of type T, else the first one in the loaded
// scenes, else a new one on an object named "(singleton) " plus T's full name.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/TypeName.h"

namespace VantroGame {

template <class T>
class VantroSingleton : public engine::Component {
public:
    static T& Instance();
    // Whether a live instance exists, without creating one.
    static bool Exists();

private:
    static inline engine::ComponentId cached = 0;
};

template <class T>
T& VantroSingleton<T>::Instance() {
    auto& e = engine::Engine::Current();
    if (auto* live = dynamic_cast<T*>(e.ResolveComponent(cached))) return *live;
    if (T* found = e.FindObjectOfType<T>()) {
        cached = found->Id();
        return *found;
    }
    auto& holder = e.CreateObject("(singleton) " + engine::TypeName<T>());
    T& made = holder.template AddComponent<T>();
    cached = made.Id();
    return made;
}

template <class T>
bool VantroSingleton<T>::Exists() {
    auto& e = engine::Engine::Current();
    return dynamic_cast<T*>(e.ResolveComponent(cached)) != nullptr || e.FindObjectOfType<T>() != nullptr;
}

}  // namespace VantroGame
