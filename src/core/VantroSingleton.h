// How managers find each other: the live component of type T, else the first one in the loaded
// scenes. A manager nobody made is a programmer's error: the program stops and says what to create.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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
    // Kept in release builds too: going on would use a manager that does not exist.
    std::string name = engine::TypeName<T>();
    for (std::size_t dot; (dot = name.find('.')) != std::string::npos;) name.replace(dot, 1, "::");
    std::fprintf(
        stderr,
        "No %s exists: add one with AddComponent<%s>() where the game composes its managers "
        "(src/app/Composition.cpp), in the scene's builder, or in the test's fixture.\n",
        name.c_str(), name.c_str());
    std::abort();
}

template <class T>
bool VantroSingleton<T>::Exists() {
    auto& e = engine::Engine::Current();
    return Cached(e) != nullptr || e.FindObjectOfType<T>() != nullptr;
}

}  // namespace VantroGame
