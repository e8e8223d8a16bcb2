/*
 * Tests the prefab spawner against a real world and snapshot registry, for trees, failed trees,
 * flat prefabs and whole scenes. Most cases build prefabs with leaf and tower and compare exact
 * entity ids, so they depend on the order in which slots are handed out. A bystander entity is
 * often spawned first: it shifts world ids away from local ids and shows that foreign entities are
 * left alone.
 */
#include "engine/app/prefab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/test_support/error_matchers.hpp"

namespace engine_app {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using ::testing::AllOf;

using engine_core::ErrorCode;
using engine_ecs::EntityId;
using engine_ecs::SnapshotRegistry;
using engine_ecs::transform::LocalTransform;
using engine_ecs::transform::Parent;
using engine_ecs::transform::WorldTransform;
using engine_scene::ChildPrefab;
using engine_scene::EntityScene;
using engine_scene::Prefab;
using engine_scene::PrefabComponent;
using engine_scene::PrefabTransform;

// A world and registry with the transform hierarchy registered, which tree spawns with children
// need. Each test or case makes its own, so ids start again at slot 0.
struct Stage {
    engine_ecs::World world;
    SnapshotRegistry registry;
    Stage() {
        auto r = engine_ecs::transform::register_transform_hierarchy(world, registry);
        EXPECT_TRUE(r.has_value()) << r.error().to_text();
    }
};

// Builds the text form of a Parent value that the registry parses; parent_text(3, 0) gives
// "Parent((index: 3, generation: 0))".
std::string parent_text(std::uint32_t index, std::uint32_t generation) {
    return "Parent((index: " + std::to_string(index) + ", generation: " + std::to_string(generation) + "))";
}

// The translation 7, 7, 7 occurs in no tree placement used here, so a check can tell which
// transform won.
const std::string OWN_LOCAL = "(translation: (7, 7, 7), rotation: (0, 0, 0, 1), scale: (1, 1, 1))";

Prefab leaf(std::string name, std::vector<PrefabComponent> components = {}) {
    return Prefab{std::move(name), std::move(components), {}};
}

// Root with two children; the first has a child of its own. Local ids: root 0, first 1, its
// child 2, second 3. The root's own component list names a parent by local id.
Prefab tower(std::uint32_t ref_index, std::uint32_t ref_generation) {
    PrefabTransform shifted;
    shifted.translation = {1, 2, 3};
    PrefabTransform scaled;
    scaled.scale = {2, 2, 2};
    Prefab first = leaf("first");
    // Has to come before `first` is moved into the root below.
    first.children.push_back(ChildPrefab{shifted, leaf("vane")});
    Prefab root = leaf("tower", {{"parent", parent_text(ref_index, ref_generation)}});
    root.children.push_back(ChildPrefab{PrefabTransform{}, std::move(first)});
    // The second child names a transform of its own and also gets one from the tree, which sets up
    // the conflict the tree must win.
    root.children.push_back(ChildPrefab{scaled, leaf("second", {{"local_transform", OWN_LOCAL}})});
    return root;
}

TEST(PrefabSpawner, TreeGetsParentsTransformsAndRemappedReferences) {
    Stage s;
    // Takes slot 0, so local id n becomes world index n + 1. Without it both would be equal and a
    // reference left unrewritten would go unnoticed.
    const EntityId bystander = s.world.spawn();
    // Local id 3 is the last node spawned, so the root's reference points forward and can be
    // resolved only after the whole tree exists.
    auto root = spawn_prefab_tree(s.world, s.registry, tower(3, 0));
    ASSERT_TRUE(root.has_value()) << root.error().to_text();
    // Spawned in depth-first pre-order after the bystander.
    const EntityId first{root->index + 1, root->generation}, vane{root->index + 2, 0},
        second{root->index + 3, 0};
    EXPECT_EQ(*root, (EntityId{bystander.index + 1, 0}));
    for (EntityId e : {*root, first, vane, second}) EXPECT_TRUE(s.world.is_alive(e));

    ASSERT_NE(s.world.get<Parent>(first), nullptr);
    EXPECT_EQ(s.world.get<Parent>(first)->id, *root);
    ASSERT_NE(s.world.get<Parent>(second), nullptr);
    EXPECT_EQ(s.world.get<Parent>(second)->id, *root);
    ASSERT_NE(s.world.get<Parent>(vane), nullptr);
    // The parent is the direct one: local id 1 was rewritten to the first child, not to the root.
    EXPECT_EQ(s.world.get<Parent>(vane)->id, first);
    // The root's own reference to local id 3 now names the second child.
    ASSERT_NE(s.world.get<Parent>(*root), nullptr);
    EXPECT_EQ(s.world.get<Parent>(*root)->id, second);

    const LocalTransform identity{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    // The root is spawned without a placement and names none, so it has no transform at all.
    EXPECT_EQ(s.world.get<LocalTransform>(*root), nullptr);
    EXPECT_EQ(*s.world.get<LocalTransform>(first), identity);
    EXPECT_EQ(*s.world.get<LocalTransform>(vane), (LocalTransform{{1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}}));
    // The tree's placement wins over the one the child names itself.
    EXPECT_EQ(*s.world.get<LocalTransform>(second), (LocalTransform{{0, 0, 0}, {0, 0, 0, 1}, {2, 2, 2}}));
    // A fresh entity has no components, so equal masks show that the bystander gained none.
    EXPECT_EQ(s.world.entity_mask(bystander), s.world.entity_mask(s.world.spawn()));

    // A root that names its own transform keeps it.
    auto placed = spawn_prefab_tree(s.world, s.registry, leaf("placed", {{"local_transform", OWN_LOCAL}}));
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(s.world.get<LocalTransform>(*placed)->translation, (std::array<float, 3>{7, 7, 7}));
    // A root gets a Parent only when its own component list names one.
    EXPECT_EQ(s.world.get<Parent>(*placed), nullptr);
}

// Covers failures at different depths: the two bad references are found in the rewrite, after all
// four nodes are spawned, while the unknown component stops the recursion midway.
TEST(PrefabSpawner, AFailedTreeLeavesNothingBehind) {
    struct Case {
        std::string what;
        Prefab prefab;
        ErrorCode code;
        std::string message;
    };
    Prefab late = tower(3, 0);
    // This is the vane, third in pre-order, so the root and the first child are already complete
    // when its insert fails.
    late.children[0].prefab.children[0].prefab.components.push_back({"nope", "()"});
    // The tree has local ids 0 to 3, each with generation 0. So 4:0 is the first index past the
    // end, and 3:1 has a known index but still matches no pair, as the generation counts too.
    const std::vector<Case> cases = {
        {"reference past the tree", tower(4, 0), ErrorCode::INVALID_ARGUMENT,
         "a merged reference points at source entity 4:0, which the merge did not carry over; leaving it "
         "would be "
         "a silent pointer into a foreign entity"},
        {"reference with a generation", tower(3, 1), ErrorCode::INVALID_ARGUMENT,
         "a merged reference points at source entity 3:1, which the merge did not carry over; leaving it "
         "would be "
         "a silent pointer into a foreign entity"},
        {"unknown component in the third node", late, ErrorCode::COMPONENT_NOT_REGISTERED,
         "a prefab names a component \"nope\" that no serialiser covers"},
    };
    for (const Case& c : cases) {
        Stage s;
        const EntityId bystander = s.world.spawn();
        auto root = spawn_prefab_tree(s.world, s.registry, c.prefab);
        EXPECT_THAT(root, FailsWith(c.code, c.message)) << c.what;
        // Every node was spawned, then undone: the slots come back with a raised generation.
        EXPECT_EQ(s.world.live_entities(), std::vector<EntityId>{bystander}) << c.what;
        // Slot 1 was the root's. It comes back first because the rollback despawns it last, and
        // generation 1 shows that it had been used.
        EXPECT_EQ(s.world.spawn(), (EntityId{1, 1})) << c.what;
    }

    // A world without the transform types cannot place children.
    engine_ecs::World bare;
    // With no serialisers, the root's own "parent" component already fails in the registry.
    SnapshotRegistry none;
    auto child = spawn_prefab_tree(bare, none, tower(0, 0));
    ASSERT_THAT(child, FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED));
    // No node names a component, so the empty registry is not what fails; the error comes from the
    // world when the child's Parent is inserted.
    Prefab plain_tree = leaf("root");
    plain_tree.children.push_back(ChildPrefab{PrefabTransform{}, leaf("child")});
    auto unregistered = spawn_prefab_tree(bare, none, plain_tree);
    EXPECT_THAT(unregistered,
                AllOf(HasMessage("component type engine_ecs::transform::Parent was never registered in this "
                                 "world; call World::register before the first insert or query that uses it"),
                      HasHint("register every component type once, before it is first used")));
    // Holds for both failed trees, since they share this world.
    EXPECT_TRUE(bare.live_entities().empty());
}

// Flat spawns check for children first, then insert each value without rewriting references and
// without rollback.
TEST(PrefabSpawner, FlatSpawnsInsertValuesAsWritten) {
    Stage s;
    auto refused = spawn_prefab(s.world, s.registry, tower(0, 0));
    EXPECT_THAT(refused, FailsWith(ErrorCode::INVALID_ARGUMENT));
    // The quotes in the name check that the message escapes them.
    Prefab one_child = leaf("a \"b\"");
    one_child.children.push_back(ChildPrefab{PrefabTransform{}, leaf("c")});
    auto counted = spawn_prefab(s.world, s.registry, one_child);
    EXPECT_THAT(counted, AllOf(HasMessage("prefab \"a \\\"b\\\"\" has 1 nested child prefab(s); spawn_prefab "
                                          "only spawns a flat prefab"),
                               HasHint("use spawn_prefab_tree to instantiate a prefab with children")));
    // Both refusals came before any spawn, so not even an empty entity is left.
    EXPECT_TRUE(s.world.live_entities().empty());

    auto empty = spawn_prefab(s.world, s.registry, leaf("empty"));
    ASSERT_TRUE(empty.has_value());
    // A prefab without components still makes a live entity, with an empty mask.
    EXPECT_EQ(s.world.entity_mask(*empty), engine_ecs::ComponentMask{});

    // No remapping: the reference stays as written.
    auto linked = spawn_prefab(s.world, s.registry, leaf("linked", {{"parent", parent_text(9, 4)}}));
    ASSERT_TRUE(linked.has_value());
    // No entity 9:4 exists in this world; a flat spawn does not check that.
    EXPECT_EQ(s.world.get<Parent>(*linked)->id, (EntityId{9, 4}));

    // A failure in the third component leaves the entity with the first two.
    const std::string matrix = "WorldTransform((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1))";
    auto partial = spawn_prefab(
        s.world, s.registry,
        leaf("partial", {{"local_transform", OWN_LOCAL}, {"world_transform", matrix}, {"nope", "()"}}));
    EXPECT_THAT(partial, FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED));
    // The failed spawn returns no id, so the entity is found as the last live one, being the
    // newest.
    const EntityId left = s.world.live_entities().back();
    EXPECT_NE(s.world.get<LocalTransform>(left), nullptr);
    EXPECT_NE(s.world.get<WorldTransform>(left), nullptr);
    EXPECT_EQ(s.world.get<Parent>(left), nullptr);
}

// Covers an empty scene, a flat scene, one that fails partway and one of separate trees, all in
// the same world, so the expected ids build on the loads before.
TEST(PrefabSpawner, EntityScenesLoadIntoTheWorldAsItIs) {
    Stage s;
    const EntityId bystander = s.world.spawn();
    // The bystander refers to 0:0, which is itself. The check after the flat load shows that
    // loading does not touch references already in the world.
    ASSERT_TRUE(s.world.insert(bystander, Parent{{0, 0}}));

    auto nothing = load_scene_additive(s.world, s.registry, EntityScene{});
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->empty());

    auto flat = load_scene_additive(s.world, s.registry, EntityScene{{leaf("a"), leaf("b"), leaf("c")}});
    ASSERT_TRUE(flat.has_value());
    // Slot 0 is the bystander's, so the three prefabs get 1 to 3 in list order.
    EXPECT_EQ(*flat, (std::vector<EntityId>{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(s.world.get<Parent>(bystander)->id, (EntityId{0, 0}));

    auto with_tree = load_scene_additive(s.world, s.registry, EntityScene{{leaf("d"), tower(0, 0)}});
    EXPECT_THAT(with_tree, FailsWith(ErrorCode::INVALID_ARGUMENT));
    // "d" was spawned into slot 4 before the tower was refused, and it stays.
    EXPECT_TRUE(s.world.is_alive(EntityId{4, 0}));

    // Each prefab is its own tree: local id 0 names its own root.
    const Prefab self = leaf("self", {{"parent", parent_text(0, 0)}});
    auto trees = load_scene_tree_additive(s.world, s.registry, EntityScene{{self, self}});
    ASSERT_TRUE(trees.has_value()) << trees.error().to_text();
    ASSERT_EQ(trees->size(), 2u);
    // If local ids ran on through the scene, the second root's reference to 0 would name the first
    // root.
    for (EntityId r : *trees) EXPECT_EQ(s.world.get<Parent>(r)->id, r);
    EXPECT_LT((*trees)[0], (*trees)[1]);
}

}  // namespace
}  // namespace engine_app
