/*
 * Spawns prefab records as world entities, either flat or as trees. In the tree path spawn_node
 * recurses depth-first and fills two lists: the pairs from local id to new id, and the new ids in
 * spawn order. Once the whole tree exists, spawn_tree_into builds a remap from the pairs and
 * rewrites the references held by the spawned entities. If any step fails, spawn_prefab_tree
 * despawns what the second list holds. The flat path uses neither list, and the scene loaders call
 * one of the two paths per prefab, stopping at the first error.
 */
#include "engine/app/prefab.hpp"

#include <fmt/format.h>

#include "engine/core/text.hpp"

namespace engine_app {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_ecs::EntityId;
using engine_ecs::EntityRemap;
using engine_ecs::SnapshotRegistry;
using engine_ecs::transform::LocalTransform;
using engine_ecs::transform::Parent;
using engine_scene::Prefab;

// Stops at the first component that fails and leaves the earlier ones on the entity; undoing that
// is up to the caller.
Result<void> insert_components(engine_ecs::World& world, const SnapshotRegistry& registry, EntityId entity,
                               const Prefab& prefab) {
    for (const engine_scene::PrefabComponent& c : prefab.components)
        ENGINE_TRY(registry.insert_from_ron(world, entity, c.name, c.value));
    return {};
}

LocalTransform local_of(const engine_scene::PrefabTransform& t) {
    return LocalTransform{t.translation, t.rotation, t.scale};
}

// Undoes a failed tree spawn, the last spawned first, so that the freed slots come back in the
// order they were first handed out.
void despawn_all(engine_ecs::World& world, const std::vector<EntityId>& spawned) {
    // With 1, 2, 3, 4 spawned, the order is 4, 3, 2, 1, and the next spawn gets slot 1 again.
    for (auto it = spawned.rbegin(); it != spawned.rend(); ++it)
        if (!world.despawn(*it)) engine_core::fault("an entity the spawner just made is no longer live");
}

// Spawns the node, appends (local id, new id) to `pairs` and the new id to `spawned`, inserts
// its components, then Parent (the parent's local id) and the transform when given, then its
// children.
Result<void> spawn_node(engine_ecs::World& world, const SnapshotRegistry& registry, const Prefab& prefab,
                        std::optional<EntityId> parent, std::optional<LocalTransform> local,
                        std::vector<EntityRemap::Pair>& pairs, std::vector<EntityId>& spawned) {
    // Must be read before the push below: the count of nodes spawned so far is this node's place
    // in pre-order, 0 for the root.
    const EntityId local_id{static_cast<std::uint32_t>(spawned.size()), 0};
    const EntityId entity = world.spawn();
    pairs.emplace_back(local_id, entity);
    // Recorded before the first step that can fail, so that a rollback reaches this entity as
    // well.
    spawned.push_back(entity);
    ENGINE_TRY(insert_components(world, registry, entity, prefab));
    // After the component list, so the tree's own placement wins over one a child names itself.
    if (parent) ENGINE_TRY(world.insert(entity, Parent{*parent}));
    if (local) ENGINE_TRY(world.insert(entity, *local));
    // Children get the local id as parent, not the new entity id, because the later rewrite looks
    // up every reference as a local one.
    for (const engine_scene::ChildPrefab& child : prefab.children)
        if (auto r =
                spawn_node(world, registry, child.prefab, local_id, local_of(child.local), pairs, spawned);
            !r)
            return r;
    return {};
}

// The rewrite waits for the last node since a reference may point forward, such as a root naming
// local id 3. `spawned` belongs to the caller so that it survives an early return here.
Result<EntityId> spawn_tree_into(engine_ecs::World& world, const SnapshotRegistry& registry,
                                 const Prefab& prefab, std::vector<EntityId>& spawned) {
    std::vector<EntityRemap::Pair> pairs;
    ENGINE_TRY(spawn_node(world, registry, prefab, std::nullopt, std::nullopt, pairs, spawned));
    auto remap = ENGINE_TRY(EntityRemap::from_pairs(std::move(pairs)));
    ENGINE_TRY(registry.rewrite_entity_refs(world, spawned, remap));
    // The root is pushed first, so the list is never empty here.
    return spawned.front();
}

}  // namespace

Result<EntityId> spawn_prefab(engine_ecs::World& world, const SnapshotRegistry& registry,
                              const Prefab& prefab) {
    if (!prefab.children.empty())
        return std::unexpected(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("prefab {} has {} nested child prefab(s); spawn_prefab only spawns a flat prefab",
                            engine_core::quoted(prefab.name), prefab.children.size()))
                .with_hint("use spawn_prefab_tree to instantiate a prefab with children"));
    const EntityId entity = world.spawn();
    ENGINE_TRY(insert_components(world, registry, entity, prefab));
    return entity;
}

Result<EntityId> spawn_prefab_tree(engine_ecs::World& world, const SnapshotRegistry& registry,
                                   const Prefab& prefab) {
    std::vector<EntityId> spawned;
    // Kept as a result instead of using ENGINE_TRY, which would return before the rollback.
    auto root = spawn_tree_into(world, registry, prefab, spawned);
    if (!root) despawn_all(world, spawned);
    return root;
}

Result<std::vector<EntityId>> load_scene_additive(engine_ecs::World& world, const SnapshotRegistry& registry,
                                                  const engine_scene::EntityScene& scene) {
    std::vector<EntityId> ids;
    ids.reserve(scene.entities.size());
    for (const Prefab& prefab : scene.entities) {
        // On an error the ids gathered so far are not returned, though their entities stay in the
        // world.
        auto id = ENGINE_TRY(spawn_prefab(world, registry, prefab));
        ids.push_back(id);
    }
    return ids;
}

Result<std::vector<EntityId>> load_scene_tree_additive(engine_ecs::World& world,
                                                       const SnapshotRegistry& registry,
                                                       const engine_scene::EntityScene& scene) {
    std::vector<EntityId> roots;
    roots.reserve(scene.entities.size());
    for (const Prefab& prefab : scene.entities) {
        // Each call starts with an empty list, so a failure undoes its own tree and not the trees
        // before it.
        auto root = ENGINE_TRY(spawn_prefab_tree(world, registry, prefab));
        roots.push_back(root);
    }
    return roots;
}

}  // namespace engine_app
