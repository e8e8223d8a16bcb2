#pragma once
// Store writes of the demo's systems, where a failure can only mean a broken invariant.

#include <utility>

#include "engine/core/fault.hpp"
#include "engine/ecs/world.hpp"
#include "engine/sim/demo/skirmish.hpp"

namespace engine_sim::demo::detail {

template <engine_ecs::Component T>
void put(engine_ecs::World& store, engine_ecs::EntityId entity, T value) {
    if (!store.insert(entity, std::move(value))) engine_core::fault(INSERT_FAULT);
}

template <engine_ecs::Component T>
void take(engine_ecs::World& store, engine_ecs::EntityId entity) {
    if (!store.remove<T>(entity)) engine_core::fault(REMOVE_FAULT);
}

}  // namespace engine_sim::demo::detail
