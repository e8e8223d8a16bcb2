#pragma once
// The prefab spawner: turns prefab records into entities of a world. Component values go
// through the caller's snapshot registry by their snapshot names. A prefab with children
// becomes a tree: every child gets a Parent and the LocalTransform of its `local`, and
// references inside the tree are written against prefab-local ids (the node's place in
// depth-first pre-order, generation 0) and rewritten to the new ids once the tree exists.
//
// A world that spawns trees with children needs LocalTransform and Parent registered, and the
// registry needs Parent's reference rewriter: register_transform_hierarchy gives both.
//
// A tree spawn is all or nothing: when it fails, the entities it spawned are despawned again,
// since their references would still hold local ids that name unrelated entities of the world.
// A flat spawn that fails leaves its entity with the components inserted so far; the additive
// loaders leave the prefabs spawned before the failing one.

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/remap.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/ecs/world.hpp"
#include "engine/scene/prefab.hpp"

namespace engine_app {

// One entity for a prefab without children; INVALID_ARGUMENT before anything is spawned when it
// has children. References in the values are inserted as written.
engine_core::Result<engine_ecs::EntityId> spawn_prefab(engine_ecs::World& world,
                                                       const engine_ecs::SnapshotRegistry& registry,
                                                       const engine_scene::Prefab& prefab);
// The whole tree; returns the root.
engine_core::Result<engine_ecs::EntityId> spawn_prefab_tree(engine_ecs::World& world,
                                                            const engine_ecs::SnapshotRegistry& registry,
                                                            const engine_scene::Prefab& prefab);
// Every prefab of the scene in list order, into the world as it is; the new ids in list order.
engine_core::Result<std::vector<engine_ecs::EntityId>> load_scene_additive(
    engine_ecs::World& world, const engine_ecs::SnapshotRegistry& registry,
    const engine_scene::EntityScene& scene);
// The same with each prefab spawned as its own tree (local ids start at 0 in each); the roots.
engine_core::Result<std::vector<engine_ecs::EntityId>> load_scene_tree_additive(
    engine_ecs::World& world, const engine_ecs::SnapshotRegistry& registry,
    const engine_scene::EntityScene& scene);

}  // namespace engine_app
