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
    static T* Cached(engine::Engine& e) {
        return cachedEngine == e.Serial() ? dynamic_cast<T*>(e.ResolveComponent(cached)) : nullptr;
    }
    static void Cache(engine::Engine& e, T& t) {
        cachedEngine = e.Serial();
        cached = t.Id();
    }
    static inline engine::ComponentId cached = 0;
    static inline std::uint64_t cachedEngine = 0;
};

template <class T>
T& VantroSingleton<T>::Instance() {
    auto& e = engine::Engine::Current();
    if (T* live = Cached(e)) return *live;
    if (T* found = e.FindObjectOfType<T>()) {
        Cache(e, *found);
        return *found;
    }
    auto& holder = e.CreateObject("(singleton) " + engine::TypeName<T>());
    T& made = holder.template AddComponent<T>();
    Cache(e, made);
    return made;
}

template <class T>
bool VantroSingleton<T>::Exists() {
    auto& e = engine::Engine::Current();
    return Cached(e) != nullptr || e.FindObjectOfType<T>() != nullptr;
}

}  // namespace VantroGame
