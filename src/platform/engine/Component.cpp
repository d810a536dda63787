/*
 * Forwards a component's requests to the engine of its owner object, passing the component's id so
 * that routines and delays are tied to it. The owner must be set first, because engine()
 * dereferences it.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"

namespace engine {

// Reads as false, rather than failing, while no owner is set.
bool Component::IsActive() const { return owner && !destroyed && owner->ActiveInHierarchy(); }

Engine& Component::engine() const { return owner->engine; }

bool Component::Alive(Engine& e, ComponentId id) { return e.ResolveComponent(id) != nullptr; }

float Component::DeltaTime() const { return static_cast<float>(engine().Time().DeltaTime()); }

RoutineId Component::StartRoutine(Routine routine) { return engine().StartRoutine(std::move(routine), id); }

void Component::StopRoutine(RoutineId routineId) { engine().StopRoutine(routineId); }

void Component::StopAllRoutines() { engine().StopRoutinesOf(id); }

void Component::Invoke(double seconds, std::function<void()> action) {
    engine().Invoke(seconds, std::move(action), id);
}

}  // namespace engine
