/*
 * Checks how a World is written to bytes, loaded back and merged into another World. Small
 * component types supply known values, and Stage pairs a World with the SnapshotRegistry its types
 * were registered in. A test registers types first, since registration order fixes the component
 * ids, then spawns and fills entities, then serialises, loads or merges. Many refusals are matched
 * on their exact message, while serialised bytes and the checksum fingerprint stand in for
 * comparing whole worlds, so a failed merge can be shown to leave its target as it was.
 */
#include "engine/ecs/snapshot.hpp"

#include <gtest/gtest.h>

#include "engine/ecs/entity_codec.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_ecs {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::MessageThat;
using ::testing::AllOf;
using ::testing::StartsWith;

using engine_core::ChecksumHasher;
using engine_core::ErrorCode;
using transform::Parent;
using ByteVector = std::vector<std::uint8_t>;

// A marker with no fields: holding it is the whole value. write_binary emits nothing and
// read_binary ignores its reader, so an empty block and a block of stray bytes both decode to
// Held. The checksum still takes one bool, so the type puts something into the hash.
struct Held {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Held";
    void write_checksum(ChecksumHasher& h) const { h.write_bool(true); }
    void write_binary(BinaryWriter&) const {}
    static Result<Held, DecodeError> read_binary(BinaryReader&) { return Held{}; }
};

// REGISTRY_NAME, "test::Pos", is what the manifest lists, while the name passed to
// register_serializable, "test.pos", labels the blocks. Tests below build snapshots that need
// both, so the two must not be mixed up.
struct MixedPos {
    static constexpr std::string_view REGISTRY_NAME = "test::Pos";
    float x = 0;
    std::int32_t y = 0;
    void write_checksum(ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_i32(y);
    }
    void write_binary(BinaryWriter& out) const {
        out.f32(x);
        out.i32(y);
    }
    // Reads x then y, the order write_binary uses; a swap in just one of them would decode wrong
    // values. A failed read hands its DecodeError back before a MixedPos exists.
    static Result<MixedPos, DecodeError> read_binary(BinaryReader& in) {
        auto x = ENGINE_TRY(in.f32());
        auto y = ENGINE_TRY(in.i32());
        return MixedPos{x, y};
    }
    bool operator==(const MixedPos&) const = default;
};

// Stored but never registered for snapshots.
struct Secret {
    // With no write_binary or read_binary, the type can live in a World through register_ but
    // offers nothing a snapshot could encode. Error messages quote this name.
    static constexpr std::string_view REGISTRY_NAME = "test::Secret";
    void write_checksum(ChecksumHasher&) const {}
};

// Condenses what World::write_checksum covers into one number, so a test can compare a world
// before and after an operation that must not change it.
std::uint64_t fingerprint(const World& w) {
    ChecksumHasher h;
    w.write_checksum(h);
    return h.finish();
}

// Pins the layout itself, which a round trip cannot do: a change made to writer and reader alike
// would still round-trip.
TEST(WorldSnapshot, EncodesTheDocumentedBytes) {
    World empty;
    SnapshotRegistry none;
    // Six zero bytes: an empty manifest, the allocator's three empty lists and its live count of
    // 0, then an entity count of 0.
    EXPECT_EQ(none.serialize_world(empty).value(), ByteVector(6, 0));

    World w;
    SnapshotRegistry registry;
    ASSERT_TRUE(registry.register_serializable<Held>(w, "sim.held"));
    EntityId e = w.spawn();
    ASSERT_TRUE(w.insert(e, Held{}));
    // One manifest entry, then the length of its name: 0x16 is 22, the characters in
    // "engine_sim::demo::Held".
    ByteVector want{0x01, 0x16};
    for (char c : std::string_view("engine_sim::demo::Held")) want.push_back(static_cast<std::uint8_t>(c));
    // In order: one generation, 0; one alive flag, true; an empty free list; a live count of 1;
    // one entity; its index 0 and generation 0; one block; and 0x08, the length of "sim.held".
    for (std::uint8_t b : {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x08})
        want.push_back(b);
    for (char c : std::string_view("sim.held")) want.push_back(static_cast<std::uint8_t>(c));
    // The length of the marker's block, with no bytes after it.
    want.push_back(0x00);
    auto bytes = registry.serialize_world(w);
    ASSERT_TRUE(bytes);
    // 2 + 22 + 11 + 8 + 1 = 44.
    EXPECT_EQ(bytes->size(), 44u);
    EXPECT_EQ(*bytes, want);
}

// Serialisers are tied to the component ids of the World they were registered with, so the two
// travel together. Two Stages are compatible only if their types were registered in the same
// order.
struct Stage {
    World world;
    SnapshotRegistry registry;
};

// The same registrations every time: MixedPos, then the transform types.
void setup(Stage& s) {
    // ASSERT_TRUE needs a function returning void, so this helper returns nothing. MixedPos gets
    // id 0 and the transform types 1 to 3, the manifest order that the mismatch test spells out.
    ASSERT_TRUE(s.registry.register_serializable<MixedPos>(s.world, "test.pos"));
    ASSERT_TRUE(transform::register_transform_hierarchy(s.world, s.registry));
}

// The source world has dead slots, a reference and an entity without components, so a load that
// renumbered entities or rebuilt the free list in another order would show up.
TEST(WorldSnapshot, RoundTripKeepsIdsFreeListValuesAndBytes) {
    Stage a;
    setup(a);
    std::vector<EntityId> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(a.world.spawn());
    // Entity i holds {i + 0.5, -i}, so number 5 holds {5.5, -5}, the value checked after loading.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(a.world.insert(ids[i], MixedPos{float(i) + 0.5f, -i}));
    ASSERT_TRUE(a.world.insert(ids[4], Parent{ids[1]}));
    // Freeing 2 before 0 gives the free list an order that must be kept. Entities 1, 3, 4 and 5
    // stay live, and 3 loses its only component below.
    ASSERT_TRUE(a.world.despawn(ids[2]));
    ASSERT_TRUE(a.world.despawn(ids[0]));
    (void)a.world.remove<MixedPos>(ids[3]);
    auto bytes = a.registry.serialize_world(a.world);
    ASSERT_TRUE(bytes);

    // The second Stage registers the same types before loading, because the snapshot's manifest is
    // compared with the target world's own.
    Stage b;
    setup(b);
    ByteVector padded = *bytes;
    padded.push_back(0xee);  // bytes after the snapshot are ignored
    ASSERT_TRUE(b.registry.deserialize_world(b.world, padded));
    EXPECT_EQ(b.world.live_entities(), a.world.live_entities());
    EXPECT_EQ(b.world.allocator_snapshot(), a.world.allocator_snapshot());
    EXPECT_EQ(*b.world.get<MixedPos>(ids[5]), (MixedPos{5.5f, -5}));
    EXPECT_EQ(b.world.get<Parent>(ids[4])->id, ids[1]);
    EXPECT_EQ(fingerprint(b.world), fingerprint(a.world));
    EXPECT_EQ(b.registry.serialize_world(b.world).value(), *bytes);
    // Both worlds must hand out the same next id, index and generation alike, or they would drift
    // apart at the first spawn after a load.
    EXPECT_EQ(b.world.spawn(), a.world.spawn());
}

// Three loads of one saved entity, each spoiled differently: by registration order, by what the
// target already holds and by the length of the input.
TEST(WorldSnapshot, RefusesSnapshotsThatDoNotFit) {
    Stage a;
    setup(a);
    EntityId e = a.world.spawn();
    ASSERT_TRUE(a.world.insert(e, MixedPos{1, 1}));
    const ByteVector bytes = a.registry.serialize_world(a.world).value();

    {  // same types, another order
        World w;
        SnapshotRegistry r;
        // The transform types now take ids 0 to 2 and MixedPos id 3, while the snapshot lists
        // MixedPos first.
        ASSERT_TRUE(transform::register_transform_hierarchy(w, r));
        ASSERT_TRUE(r.register_serializable<MixedPos>(w, "test.pos"));
        auto result = r.deserialize_world(w, bytes);
        EXPECT_THAT(
            result,
            AllOf(FailsWith(ErrorCode::SNAPSHOT_SCHEMA_MISMATCH,
                            "the snapshot's component manifest [\"test::Pos\", "
                            "\"engine_ecs::transform::LocalTransform\", \"engine_ecs::transform::Parent\", "
                            "\"engine_ecs::transform::WorldTransform\"] does not match this world's "
                            "[\"engine_ecs::transform::LocalTransform\", \"engine_ecs::transform::Parent\", "
                            "\"engine_ecs::transform::WorldTransform\", \"test::Pos\"]; component ids come "
                            "from registration order and reach the checksum"),
                  HasHint("register the same component types in the same order before loading")));
        // No slot was allocated, so the manifest is compared before any allocator state is loaded.
        EXPECT_EQ(w.allocator().slot_count(), 0u);
    }
    {  // a world that already holds a live entity
        Stage b;
        setup(b);
        EntityId mine = b.world.spawn();
        auto result = b.registry.deserialize_world(b.world, bytes);
        EXPECT_THAT(
            result,
            HasMessage("a world snapshot loads into a fresh world; this one already holds live entities"));
        EXPECT_EQ(b.world.live_entities(), std::vector<EntityId>{mine});
    }
    {  // truncated
        Stage b;
        setup(b);
        // The entity's only block is its MixedPos, so dropping the final byte cuts into that
        // value.
        auto result = b.registry.deserialize_world(b.world, std::span(bytes).first(bytes.size() - 1));
        EXPECT_THAT(
            result,
            FailsWith(ErrorCode::INVALID_ARGUMENT,
                      "a world snapshot is not valid binary: Hit the end of buffer, expected more data"));
    }
}

// Builds snapshot bytes by hand for the manifest ["test::Pos"].
ByteVector hand_snapshot(const AllocatorSnapshot& allocator,
                         const std::vector<std::pair<EntityId, std::string>>& entities) {
    // Follows the layout serialize_world produces: manifest, allocator, entity count, then for
    // each entity its id, block count and blocks. Nothing is cross-checked here, so a caller can
    // pass an allocator and entities that contradict each other.
    ByteVector out;
    BinaryWriter w(out);
    w.length(1);
    w.text("test::Pos");
    write_binary(w, allocator);
    w.length(entities.size());
    for (const auto& [id, block_name] : entities) {
        write_binary(w, id);
        // An empty name stands for an entity with no blocks; otherwise it gets exactly one, under
        // whatever name was given.
        w.length(block_name.empty() ? 0 : 1);
        if (block_name.empty()) continue;
        w.text(block_name);
        // The value goes into its own buffer first because a block's length is stored ahead of its
        // bytes.
        ByteVector block;
        BinaryWriter bw(block);
        MixedPos{2, 3}.write_binary(bw);
        w.bytes(block);
    }
    return out;
}

TEST(WorldSnapshot, RefusesInconsistentContents) {
    // Each call loads into a new world and registry, so one refused load cannot affect the next
    // case.
    auto load = [](const ByteVector& bytes) {
        World w;
        SnapshotRegistry r;
        (void)r.register_serializable<MixedPos>(w, "test.pos");
        return r.deserialize_world(w, bytes);
    };
    // Three live slots, but the list below places just 0 and 2, which would leave 1:0 live without
    // a location.
    const AllocatorSnapshot three{{0, 0, 0}, {true, true, true}, {}, 3};
    auto short_count = load(hand_snapshot(three, {{{0, 0}, "test.pos"}, {{2, 0}, ""}}));
    EXPECT_THAT(
        short_count,
        AllOf(FailsWith(ErrorCode::SNAPSHOT_SCHEMA_MISMATCH,
                        "the snapshot places 2 entities, but its allocator accounts for 3 as live; the two "
                        "must agree or the loaded world would hold live ids without a location and mix a "
                        "checksum over only part of itself"),
              HasHint("an allocator snapshot and its entity blocks must come from one unaltered save")));

    // Blocks are looked up by the name given at registration, "test.pos", and "test.MixedPos" does
    // not match it.
    auto unknown = load(hand_snapshot({{0}, {true}, {}, 1}, {{{0, 0}, "test.MixedPos"}}));
    EXPECT_THAT(
        unknown,
        HasMessage("the snapshot holds a component named \"test.MixedPos\" that no serialiser covers"));

    // Two placements also exceed the live count of 1, yet the repeated id is what gets reported,
    // so it is caught before the totals are compared.
    auto twice = load(hand_snapshot({{0}, {true}, {}, 1}, {{{0, 0}, ""}, {{0, 0}, ""}}));
    EXPECT_THAT(twice, HasMessage("entity 0:0 already has a location; a snapshot must not place it twice"));

    // Both slots are dead but the free list holds just 1, so slot 0 would be neither in use nor
    // available for reuse.
    auto bad_allocator = load(hand_snapshot({{0, 0}, {false, false}, {1}, 0}, {}));
    ASSERT_THAT(bad_allocator, MessageThat(StartsWith("an allocator snapshot leaves slot 0 dea")));
}

TEST(WorldSnapshot, SavingAnUncoveredComponentFailsNamingTheLowestId) {
    World w;
    SnapshotRegistry r;
    ASSERT_TRUE(w.register_<Secret>());                             // id 0
    ASSERT_TRUE(r.register_serializable<MixedPos>(w, "test.pos"));  // id 1
    ASSERT_TRUE(w.register_<Held>());                               // id 2
    EntityId plain = w.spawn();
    EntityId hidden = w.spawn();
    // Held (id 2) goes in before Secret (id 0), yet the error names id 0: the report follows
    // component ids, not insertion order.
    ASSERT_TRUE(w.insert(hidden, Held{}));
    ASSERT_TRUE(w.insert(hidden, Secret{}));
    ASSERT_TRUE(w.insert(hidden, MixedPos{}));
    auto result = r.serialize_world(w);
    EXPECT_THAT(result,
                AllOf(FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED,
                                "entity 1:0 holds component id 0 (test::Secret), which no serialiser covers; "
                                "serialising would lose it silently"),
                      HasHint("call register_serializable for every component a saved world may hold")));
    // With its only holder gone, nothing uncovered would be lost, so the world saves even though
    // Secret and Held are still registered without a serialiser.
    ASSERT_TRUE(w.despawn(hidden));
    EXPECT_TRUE(r.serialize_world(w));
    (void)plain;
}

// Secret takes id 0, so MixedPos has id 1, the number quoted in the second-name error. The calls
// share one world and registry, so a refusal that left something behind could upset the later
// checks.
TEST(SnapshotRegistry, RegistrationErrors) {
    World w;
    SnapshotRegistry r;
    ASSERT_TRUE(w.register_<Secret>());
    ASSERT_TRUE(r.register_serializable<MixedPos>(w, "test.pos"));
    auto name_taken = r.register_serializable<Held>(w, "test.pos");
    EXPECT_THAT(name_taken, AllOf(HasMessage("the snapshot name \"test.pos\" is already registered"),
                                  HasHint("give every serialisable component one stable, unique name")));
    // The taken name is refused before Held gets a component id; an id handed out here would shift
    // the types registered later.
    EXPECT_EQ(w.registry().id_of<Held>(), std::nullopt);

    auto second_name = r.register_serializable<MixedPos>(w, "test.pos2");
    EXPECT_THAT(second_name,
                HasMessage("component id 1 is already registered for snapshots under another name; "
                           "\"test.pos2\" would be a second serialiser for the same type"));

    using Rewrite = std::function<engine_core::Result<void>(Parent&, const EntityRemap&)>;
    auto unregistered = r.register_entity_refs<Parent>(w, Rewrite(&transform::rewrite_parent));
    EXPECT_THAT(unregistered,
                FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED,
                          "component type engine_ecs::transform::Parent is not registered in this world, so "
                          "it has no id an entity-ref rewriter could attach to"));
    using SecretRewrite = std::function<engine_core::Result<void>(Secret&, const EntityRemap&)>;
    // Secret does have a component id, so this gets past the check above and fails for want of a
    // serialiser entry. The lambda is there to fit the signature.
    auto no_serialiser = r.register_entity_refs<Secret>(
        w, SecretRewrite([](Secret&, const EntityRemap&) -> engine_core::Result<void> { return {}; }));
    EXPECT_THAT(no_serialiser, AllOf(HasMessage("component type test::Secret has no serialiser, so there is "
                                                "no snapshot entry to hold its entity-ref rewriter"),
                                     HasHint("register_serializable the type before register_entity_refs")));

    // Entries follow the world's ids, not the order of registration.
    ASSERT_TRUE(transform::register_transform_hierarchy(w, r));
    // The first name it tries is already taken, so the repeat stops there and adds nothing, as the
    // four entries below show.
    auto again = transform::register_transform_hierarchy(w, r);
    EXPECT_THAT(again, HasMessage("the snapshot name \"local_transform\" is already registered"));
    std::vector<std::string> names;
    for (const auto& e : r.entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"test.pos", "local_transform", "parent", "world_transform"}));
    // register_transform_hierarchy has already attached rewrite_parent, so this would be the
    // second rewriter.
    auto twice = r.register_entity_refs<Parent>(w, Rewrite(&transform::rewrite_parent));
    EXPECT_THAT(twice, HasMessage("component type engine_ecs::transform::Parent already has an entity-ref "
                                  "rewriter; a second one would be ambiguous"));

    // Names are case-sensitive: "Test.pos" does not find "test.pos".
    auto unknown = r.insert_from_ron(w, w.spawn(), "Test.pos", "(x: 1)");
    EXPECT_THAT(unknown, FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED,
                                   "a prefab names a component \"Test.pos\" that no serialiser covers"));
}

TEST(SnapshotRegistry, MarkersWriteEmptyBlocksAndReadAnyBlock) {
    World w;
    SnapshotRegistry r;
    ASSERT_TRUE(r.register_serializable<Held>(w, "sim.held"));
    const SerdeComponent& held = r.entries().front();
    EntityId a = w.spawn(), b = w.spawn();
    ByteVector block;
    // False means the entity does not hold the component. The return value is needed for this, as
    // a marker that is held also leaves the block empty.
    EXPECT_FALSE(held.serialize(w, a, block));
    ASSERT_TRUE(held.deserialize(w, a, {}, held.name));
    const ByteVector junk{1, 2, 3};
    // Held reads none of the three bytes, and the leftovers are not treated as an error.
    ASSERT_TRUE(held.deserialize(w, b, junk, held.name));
    EXPECT_NE(w.get<Held>(a), nullptr);
    EXPECT_NE(w.get<Held>(b), nullptr);
    EXPECT_TRUE(held.serialize(w, a, block));  // a block, though an empty one
    EXPECT_TRUE(block.empty());
    // An id this world never spawned also gives false.
    EXPECT_FALSE(held.serialize(w, EntityId{9, 9}, block));
}

TEST(SnapshotRegistry, BlockCallbacksAndReferenceRewrites) {
    Stage s;
    setup(s);
    EntityId e = s.world.spawn();
    const SerdeComponent* local = s.registry.find("local_transform");
    ASSERT_NE(local, nullptr);
    ByteVector block;
    EXPECT_FALSE(local->serialize(s.world, e, block));
    EXPECT_TRUE(block.empty());
    // LocalTransform needs 40 bytes, so an empty block fails to decode, and the mask checked below
    // shows that nothing was inserted.
    auto empty = local->deserialize(s.world, e, {}, local->name);
    EXPECT_THAT(empty, HasMessage("a snapshot block for \"local_transform\" is not valid binary: Hit the end "
                                  "of buffer, expected more data"));
    EXPECT_EQ(s.world.entity_mask(e)->bits, 0u);

    // A bad block is reported even for a dead entity; a good one then gives ENTITY_NOT_FOUND.
    EntityId dead{77, 0};
    EXPECT_THAT(local->deserialize(s.world, dead, {}, local->name), FailsWith(ErrorCode::INVALID_ARGUMENT));
    const transform::LocalTransform value{{1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}};
    BinaryWriter w(block);
    value.write_binary(w);
    EXPECT_THAT(local->deserialize(s.world, dead, block, local->name),
                FailsWith(ErrorCode::ENTITY_NOT_FOUND));

    // Rewrites: an entity without a rewritable component is left alone; a despawned id is refused.
    EntityId child = s.world.spawn();
    // 9:0 plays the part of a source-world id. This world never spawned it, and the remap turns it
    // into e.
    ASSERT_TRUE(s.world.insert(child, Parent{{9, 0}}));
    auto remap = EntityRemap::from_pairs({{{9, 0}, e}});
    ASSERT_TRUE(remap);
    // An empty list rewrites nothing, so child still points at 9:0 for the next call.
    EXPECT_TRUE(s.registry.rewrite_entity_refs(s.world, {}, *remap));
    std::vector<EntityId> list{e, child};
    ASSERT_TRUE(s.registry.rewrite_entity_refs(s.world, list, *remap));
    EXPECT_EQ(s.world.get<Parent>(child)->id, e);
    // A rewrite cannot be repeated: child now points at 0:0, which the remap knows as a target but
    // not as a source. The failed lookup leaves the reference unchanged.
    auto missing = s.registry.rewrite_entity_refs(s.world, list, *remap);  // e is not in the remap
    ASSERT_THAT(missing, MessageThat(StartsWith("a merged reference points at source entity 0:0,")));
    EXPECT_EQ(s.world.get<Parent>(child)->id, e);
    ASSERT_TRUE(s.world.despawn(e));
    auto stale = s.registry.rewrite_entity_refs(s.world, list, *remap);
    EXPECT_THAT(
        stale,
        HasMessage(
            "rewrite_entity_refs was given entity 0:0, which is not live and has no components to rewrite"));
    const SerdeComponent* parent = s.registry.find("parent");
    // Calls the rewriter directly, without the skip that rewrite_entity_refs makes for entities
    // lacking the component. The spawn reuses e's slot with a raised generation, hence 0:1.
    auto not_held = parent->rewriter(s.world, s.world.spawn(), *remap);
    EXPECT_THAT(not_held, HasMessage("an entity-ref rewriter ran on entity 0:1, which does not hold the "
                                     "component it rewrites; this is a bug in merge_from's bookkeeping"));
}

TEST(WorldMerge, CopiesEntitiesAndRewritesParentsToTheCopies) {
    Stage source, target;
    setup(source);
    setup(target);
    // Takes 0:0 in the target, so source ids 0:0, 1:0 and 2:0 become 1:0, 2:0 and 3:0. Without the
    // rewrite, the child's copy would name 0:0, which here is this unrelated entity.
    EntityId keep = target.world.spawn();
    EntityId root = source.world.spawn();
    EntityId bare = source.world.spawn();
    EntityId child = source.world.spawn();
    ASSERT_TRUE(source.world.insert(root, MixedPos{1, 1}));
    ASSERT_TRUE(source.world.insert(child, Parent{root}));
    ASSERT_TRUE(source.world.insert(child, MixedPos{2, 2}));
    const std::uint64_t source_print = fingerprint(source.world);

    auto remap = target.world.merge_from(source.world, target.registry);
    ASSERT_TRUE(remap) << remap.error().message;
    EXPECT_EQ(fingerprint(source.world), source_print);
    ASSERT_EQ(remap->pairs().size(), 3u);
    EXPECT_EQ(remap->resolve(root), (EntityId{1, 0}));
    EXPECT_EQ(remap->resolve(bare), (EntityId{2, 0}));
    const EntityId child_copy = *remap->resolve(child);
    EXPECT_EQ(target.world.get<Parent>(child_copy)->id, *remap->resolve(root));
    EXPECT_EQ(*target.world.get<MixedPos>(child_copy), (MixedPos{2, 2}));
    // An entity without components is carried over too, and its copy stays empty.
    EXPECT_EQ(target.world.entity_mask(*remap->resolve(bare))->bits, 0u);

    auto self = target.world.merge_from(target.world, target.registry);
    EXPECT_THAT(self, FailsWith(ErrorCode::INVALID_ARGUMENT));
    (void)keep;
}

TEST(WorldMerge, FailuresLeaveNoHalfCopiedGuests) {
    {  // different registration order: refused before anything changes
        Stage source;
        setup(source);
        World target;
        SnapshotRegistry r;
        ASSERT_TRUE(transform::register_transform_hierarchy(target, r));
        ASSERT_TRUE(r.register_serializable<MixedPos>(target, "test.pos"));
        (void)source.world.spawn();
        auto result = target.merge_from(source.world, r);
        ASSERT_THAT(result, FailsWith(ErrorCode::INVALID_ARGUMENT));
        EXPECT_THAT(result,
                    MessageThat(StartsWith("merge_from needs source and guest registered identically, but "
                                           "their component manifests differ: source")));
        EXPECT_THAT(result, HasHint("register the same component types in the same order in both worlds"));
        EXPECT_TRUE(target.live_entities().empty());
    }
    {  // a parent that was not carried over, found after every copy was made: the target is as before
        Stage source, target;
        setup(source);
        setup(target);
        // The source ids are gone 0:0, a 1:0 and b 2:0. Despawning gone leaves b's Parent as it
        // is, so a and b are copied but the reference has no entry in the remap.
        EntityId gone = source.world.spawn();
        EntityId a = source.world.spawn();
        EntityId b = source.world.spawn();
        ASSERT_TRUE(source.world.insert(a, MixedPos{}));
        ASSERT_TRUE(source.world.insert(b, Parent{gone}));
        ASSERT_TRUE(source.world.despawn(gone));
        EntityId keep = target.world.spawn();
        ASSERT_TRUE(target.world.insert(keep, MixedPos{3, 4}));
        // Leaves slot 1 free at generation 1, so the allocator has a history that the failed merge
        // must restore.
        ASSERT_TRUE(target.world.despawn(target.world.spawn()));
        const auto bytes_before = target.registry.serialize_world(target.world);
        ASSERT_TRUE(bytes_before);
        const std::uint64_t print_before = fingerprint(target.world);
        auto result = target.world.merge_from(source.world, target.registry);
        EXPECT_THAT(result,
                    HasMessage("a merged reference points at source entity 0:0, which the merge did not "
                               "carry over; leaving it would be a silent pointer into a foreign entity"));
        EXPECT_EQ(target.world.live_entities(), std::vector<EntityId>{keep});
        EXPECT_EQ(target.registry.serialize_world(target.world), bytes_before);
        EXPECT_EQ(fingerprint(target.world), print_before);
        // Slot 1 still offers generation 1. Undoing the copies with plain despawns would have
        // raised it further.
        EXPECT_EQ(target.world.spawn(), (EntityId{1, 1}));
    }
    {  // an uncovered component on the third source entity
        World source, target;
        SnapshotRegistry r, r2;
        ASSERT_TRUE(r.register_serializable<MixedPos>(source, "test.pos"));
        ASSERT_TRUE(source.register_<Secret>());
        ASSERT_TRUE(r2.register_serializable<MixedPos>(target, "test.pos"));
        // Both worlds register MixedPos and Secret in the same order, so the manifests agree and
        // the merge gets as far as the missing serialiser.
        ASSERT_TRUE(target.register_<Secret>());
        for (int i = 0; i < 3; ++i) (void)source.insert(source.spawn(), MixedPos{float(i), i});
        // Entities 0:0 and 1:0 are fully covered and only this one is not, yet none of the three
        // may remain in the target.
        ASSERT_TRUE(source.insert(EntityId{2, 0}, Secret{}));
        const std::uint64_t print_before = fingerprint(target);
        auto result = target.merge_from(source, r2);
        EXPECT_THAT(result, FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED,
                                      "source entity 2:0 holds component id 1 (test::Secret), which no "
                                      "serialiser covers; merging would lose it silently"));
        EXPECT_TRUE(target.live_entities().empty());
        EXPECT_EQ(fingerprint(target), print_before);
    }
}

}  // namespace
}  // namespace engine_ecs
