/*
 * Drives World through its calls and checks the ids, tables, stored values, checksums and error
 * texts that come back. An entity id is a slot index with a generation, and the entity's
 * components sit in one row of the table (archetype) kept for its set of types, rows being read in
 * index order. Structural changes may wait until a read settles them, so some tests run the same
 * steps on two worlds, one read after each step and one left alone, and compare the results.
 * Component ids follow the order of the register_ calls, so expected masks and checksums depend on
 * that order. Ownership is checked with Tracked, which counts releases in an int that the test
 * owns.
 */
#include "engine/ecs/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ecs/components_fixture_test.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_ecs {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoHint;
using engine_test_support::MessageThat;
using ::testing::AllOf;
using ::testing::StartsWith;

using namespace engine_ecs::testing;
using engine_core::ChecksumHasher;
using engine_core::ErrorCode;

// Starts from a new hasher at each call, so two results can be compared directly. The hash takes
// in ids and component values but no table numbers, which lets worlds that made their tables in
// another order agree.
std::uint64_t entity_fingerprint(const World& w) {
    ChecksumHasher h;
    w.write_entity_checksum(h);
    return h.finish();
}

TEST(World, SpawnDespawnAndStaleIds) {
    World w;
    // 0:0 is the first id a new world hands out, so it must not count as alive before the first
    // spawn.
    EXPECT_FALSE(w.is_alive({0, 0}));
    auto missing = w.location_of({0, 0});
    EXPECT_THAT(missing,
                AllOf(FailsWith(ErrorCode::ENTITY_NOT_FOUND,
                                "entity 0:0 is not alive: it was never created, it has been despawned, or "
                                "its slot has been reused since"),
                      HasHint("hold on to the id returned by spawn, and check is_alive after a despawn")));
    // An empty walk still writes its entity count, a u32 zero, so the expected hash comes from
    // that one write and not from an untouched hasher.
    ChecksumHasher h, want;
    EXPECT_EQ(w.write_entity_checksum(h), (WalkCounts{0, 0}));
    want.write_u32(0);
    EXPECT_EQ(h.finish(), want.finish());

    EntityId a = w.spawn();
    ASSERT_TRUE(w.despawn(a));
    EntityId b = w.spawn();
    // The freed slot 0 is used again at once, and the generation goes from 0 to 1. That is what
    // keeps the new id apart from `a`.
    EXPECT_EQ(b, (EntityId{0, 1}));
    EXPECT_FALSE(w.is_alive(a));
    auto again = w.despawn(a);
    ASSERT_THAT(again, MessageThat(StartsWith("entity 0:0 is not alive:")));
    EXPECT_EQ(w.live_entities(), std::vector<EntityId>{b});
}

// The world tells live ids from stale ones by the generation it placed, not by asking the
// allocator; an id whose slot now holds a newer entity must reach none of that entity's values.
TEST(World, StaleIdReachesNothingOfTheSlotsNextHolder) {
    World w;
    ASSERT_TRUE(w.register_<Pos>());
    ASSERT_TRUE(w.register_<Vel>());
    const EntityId old = w.spawn();
    ASSERT_TRUE(w.insert(old, Pos{1, 1}));
    ASSERT_TRUE(w.despawn(old));
    const EntityId now = w.spawn();
    // Without the shared index the two ids would name different slots, and the checks below would
    // prove nothing.
    ASSERT_EQ(now.index, old.index);
    ASSERT_TRUE(w.insert(now, Pos{2, 2}));

    EXPECT_EQ(w.get<Pos>(old), nullptr);
    EXPECT_EQ(w.get_mut<Pos>(old), nullptr);
    // A stale id gives an empty optional here, not an empty mask, which would be the answer for a
    // live entity without components.
    EXPECT_FALSE(w.entity_mask(old));
    // Vel is a type the new holder lacks, so a write that slipped through would show up as a row
    // in the Vel collection at the end.
    EXPECT_THAT(w.insert(old, Vel{3, 3}), MessageThat(StartsWith("entity 0:0 is not alive:")));
    EXPECT_THAT(w.remove<Pos>(old), MessageThat(StartsWith("entity 0:0 is not alive:")));
    EXPECT_THAT(w.despawn(old), MessageThat(StartsWith("entity 0:0 is not alive:")));
    EXPECT_EQ(w.collect1<Pos>(), (std::vector<std::tuple<EntityId, Pos>>{{now, Pos{2, 2}}}));
    EXPECT_EQ(w.collect1<Vel>().size(), 0u);
}

TEST(World, RowsShiftAndEveryEntityKeepsReadingItsOwnValues) {
    World w;
    // Hp is registered before Pos and gets bit 0, Pos bit 1. The mask of 3 expected at the end
    // stands for both.
    w.register_<Hp>();
    w.register_<Pos>();
    std::vector<EntityId> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(w.spawn());
        ASSERT_TRUE(w.insert(ids.back(), Hp{i}));
    }
    // Checks the link in both directions: the location stored for an id must lead to a row that
    // names the same id. A shift that moved values but not locations, or the reverse, fails here.
    auto check_all = [&] {
        for (EntityId id : w.live_entities()) {
            auto loc = w.location_of(id);
            ASSERT_TRUE(loc);
            EXPECT_EQ(w.archetypes()[loc->archetype].entities()[loc->row], id);
            // The entity spawned later into the reused slot has no Hp, so a null pointer is a
            // valid answer and is skipped.
            if (const Hp* hp = w.get<Hp>(id)) {
                // Ids come from a new world in order, so entity i has index i and was given Hp{i}.
                // The index alone tells which value belongs to the row.
                EXPECT_EQ(hp->value, static_cast<int>(id.index));
            }
        }
    };
    // Out of the middle, into the middle of another table, back, despawn from the middle, and an
    // index reused in the empty archetype.
    ASSERT_TRUE(w.insert(ids[2], Pos{2, 2}));
    ASSERT_TRUE(w.insert(ids[4], Pos{4, 4}));
    ASSERT_TRUE(w.insert(ids[3], Pos{3, 3}));
    // The table with Hp and Pos held indices 2 and 4 in rows 0 and 1. Index 3 belongs between
    // them, so it takes row 1 and pushes 4 to row 2.
    EXPECT_EQ(w.location_of(ids[3])->row, 1u);
    EXPECT_EQ(w.location_of(ids[4])->row, 2u);
    check_all();
    auto back = w.remove<Pos>(ids[3]);
    ASSERT_TRUE(back);
    // The value handed back must be the entity's own, although its row lay between two others when
    // it was taken out.
    EXPECT_EQ(*back, (Pos{3, 3}));
    check_all();
    ASSERT_TRUE(w.despawn(ids[1]));
    check_all();
    EntityId plain = w.spawn();  // reuses index 1 in archetype 0
    EXPECT_EQ(plain, (EntityId{1, 1}));
    check_all();
    EXPECT_EQ(w.get<Hp>(plain), nullptr);
    // The old id with index 1 now shares its slot with `plain`, which has generation 1, so the
    // lookup has to compare generations and not just indices.
    EXPECT_EQ(w.get<Hp>(ids[1]), nullptr);
    EXPECT_EQ(w.entity_mask(ids[2])->bits, 3u);
    EXPECT_EQ(w.entity_mask(ids[1]), std::nullopt);
}

TEST(World, InsertOverwritesOrMovesAndRemoveHandsBack) {
    World w;
    EntityId e = w.spawn();
    auto unregistered = w.insert(e, Pos{});
    EXPECT_THAT(unregistered,
                AllOf(FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED,
                                "component type test::parts::Pos was never registered in this world; call "
                                "World::register before the first insert or query that uses it"),
                      HasHint("register every component type once, before it is first used")));
    // Pos is still unregistered at this point, so both faults apply; the dead entity is the one
    // reported.
    EXPECT_THAT(w.insert(EntityId{5, 0}, Pos{}), FailsWith(ErrorCode::ENTITY_NOT_FOUND));
    // Removing a type the world has never heard of is no error for a live entity: the call
    // succeeds with an empty optional. Insert is stricter and refuses the type.
    EXPECT_EQ(w.remove<Pos>(e).value(), std::nullopt);
    EXPECT_THAT(w.remove<Pos>(EntityId{5, 0}), FailsWith(ErrorCode::ENTITY_NOT_FOUND));

    w.register_<Pos>();
    w.register_<Vel>();
    w.register_<Marker>();
    ASSERT_TRUE(w.insert(e, Vel{1, 1}));
    ASSERT_TRUE(w.insert(e, Pos{2, 2}));  // a lower id than the one already held
    // Three tables exist by now: the empty one, {Vel} and {Pos, Vel}. {Pos} alone has not been
    // needed, since Vel went in first.
    const auto archetypes = w.archetypes().size();
    const Location loc = *w.location_of(e);
    // An overwrite changes the value in place, so neither the number of tables nor the entity's
    // row may change.
    ASSERT_TRUE(w.insert(e, Pos{3, 3}));
    EXPECT_EQ(w.archetypes().size(), archetypes);
    EXPECT_EQ(*w.location_of(e), loc);
    EXPECT_EQ(*w.get<Pos>(e), (Pos{3, 3}));
    EXPECT_EQ(*w.get<Vel>(e), (Vel{1, 1}));
    // Writes through the pointer so that the removal below can show that it hands back the current
    // value, {9, 1}, and not the one first inserted.
    w.get_mut<Vel>(e)->dx = 9;

    // Removing and inserting again returns to the same archetype index.
    auto vel = w.remove<Vel>(e);
    // Two layers are checked: the outer result says the call was accepted, the inner optional says
    // the entity held the component.
    ASSERT_TRUE(vel && *vel);
    EXPECT_EQ(**vel, (Vel{9, 1}));
    EXPECT_EQ(w.remove<Marker>(e).value(), std::nullopt);
    // Taking Vel off needed the table for {Pos}, the one new table. Asking for the Marker that was
    // never held added none.
    EXPECT_EQ(w.archetypes().size(), archetypes + 1);
    ASSERT_TRUE(w.insert(e, **vel));
    EXPECT_EQ(w.location_of(e)->archetype, loc.archetype);

    ASSERT_TRUE(w.insert(e, Marker{}));
    // Inserting a Marker the entity already holds must leave the content as it was, and the
    // fingerprint would show an extra or lost component.
    const std::uint64_t before = entity_fingerprint(w);
    ASSERT_TRUE(w.insert(e, Marker{}));
    EXPECT_EQ(entity_fingerprint(w), before);
    EXPECT_NE(w.get<Marker>(e), nullptr);
    EXPECT_TRUE(w.remove<Marker>(e).value().has_value());
    EXPECT_EQ(w.get<Marker>(e), nullptr);
}

TEST(World, OwnedValuesAreReleasedExactlyOnce) {
    // Lives outside the block so that the releases made by the world's own destruction can still
    // be counted after it.
    int releases = 0;
    {
        World w;
        w.register_<Pos>();
        w.register_<Tracked>();
        EntityId a = w.spawn(), b = w.spawn(), c = w.spawn();
        for (EntityId id : {a, b, c})
            ASSERT_TRUE(w.insert(id, Tracked(static_cast<int>(id.index), &releases)));
        // The temporaries passed to insert are gone by now and have not counted, so a value that
        // was moved from does not report a release.
        EXPECT_EQ(releases, 0);
        ASSERT_TRUE(w.insert(a, Tracked(10, &releases)));  // overwrite
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(w.get<Tracked>(a)->tag(), 10);
        // Adding Pos moves the entity to another table, and the Tracked value is moved with it.
        // The count must stay at 1.
        ASSERT_TRUE(w.insert(a, Pos{}));  // moves are not releases
        ASSERT_TRUE(w.insert(b, Pos{}));
        EXPECT_EQ(releases, 1);
        {
            auto copies = w.collect1<Tracked>();  // copies own their own resources
            EXPECT_EQ(copies.size(), 3u);
        }
        // The three copies from the collection add their own releases to the 1 from the overwrite,
        // while the originals stay in the world.
        EXPECT_EQ(releases, 4);
        {
            // The value now belongs to `taken`, so the world must not release it as well; the
            // count goes from 4 to 5 when `taken` leaves its scope.
            auto taken = w.remove<Tracked>(b);
            EXPECT_EQ(releases, 4);
            EXPECT_EQ((*taken)->tag(), 1);
        }
        EXPECT_EQ(releases, 5);
        ASSERT_TRUE(w.despawn(c));
        // The despawn releases the value of `c` without waiting for a read.
        EXPECT_EQ(releases, 6);
        EXPECT_FALSE(w.insert(c, Tracked(99, &releases)));  // refused values are released too
        EXPECT_EQ(releases, 7);
    }
    EXPECT_EQ(releases, 8);  // the world's last value goes with it
}

// A value that owns memory travels beside plain ones: out of a table and back into its hole, onto
// a table's end, and across edges first crossed before later archetypes were made.
TEST(World, OwningValuesTravelWithTheirEntityBackAndForth) {
    World w;
    w.register_<Pos>();
    w.register_<Vel>();
    w.register_<Bytes>();
    w.register_<Hp>();
    std::vector<EntityId> ids;
    for (std::uint8_t i = 0; i < 12; ++i) {
        EntityId e = w.spawn();
        ASSERT_TRUE(w.insert(e, Pos{float(i)}));
        // The 40 bytes are all equal to the entity's number, so a buffer that ended up with the
        // wrong entity is seen at once.
        ASSERT_TRUE(w.insert(e, Bytes{std::vector<std::uint8_t>(40, i)}));
        ASSERT_TRUE(w.insert(e, Vel{float(i)}));
        ids.push_back(e);
    }
    // Entity 5 is cycled in each round and needs its Vel for that. It loses it for good only at
    // the end of round 2, after its last cycle; entities 3 and 4 lose theirs in rounds 0 and 1.
    for (int round = 0; round < 3; ++round) {
        // Takes rows from the middle, the front and the end of the table, so that both closing a
        // hole and adding at the end are covered.
        for (std::size_t k : {5u, 0u, 11u, 7u, 2u}) {
            auto vel = w.remove<Vel>(ids[k]);
            ASSERT_TRUE(vel && *vel);
            ASSERT_TRUE(w.insert(ids[k], **vel));
        }
        // Taken off and left off, then a new archetype after the edges above were first crossed.
        ASSERT_TRUE(w.remove<Vel>(ids[3 + round]));
        // In round 0 this makes the table that also holds Hp; later rounds find it again. The
        // entity comes straight back, so in the end it differs in nothing.
        ASSERT_TRUE(w.insert(ids[9], Hp{round}));
        ASSERT_TRUE(w.remove<Hp>(ids[9]));
    }
    for (std::uint8_t i = 0; i < 12; ++i) {
        ASSERT_NE(w.get<Bytes>(ids[i]), nullptr);
        EXPECT_EQ(*w.get<Bytes>(ids[i]), (Bytes{std::vector<std::uint8_t>(40, i)}));
        EXPECT_EQ(w.get<Pos>(ids[i])->x, float(i));
        // Entities 3, 4 and 5 are the ones whose Vel was taken off and left off, one in each
        // round.
        EXPECT_EQ(w.get<Vel>(ids[i]) != nullptr, i < 3 || i > 5);
    }
    std::vector<EntityId> carried;
    // The tuple follows the order of the types asked for, Bytes before Pos, although Pos has the
    // lower component id.
    for (const auto& [id, bytes, pos] : w.collect<Bytes, Pos>()) {
        // Each value was filled from the same number, so equal bytes and x show that the two
        // columns still line up row by row.
        EXPECT_EQ(bytes.data.front(), static_cast<std::uint8_t>(pos.x));
        carried.push_back(id);
    }
    // The three without Vel first (their table's mask is lower), each table by index.
    EXPECT_EQ(carried, (std::vector<EntityId>{ids[3], ids[4], ids[5], ids[0], ids[1], ids[2], ids[6], ids[7],
                                              ids[8], ids[9], ids[10], ids[11]}));
}

TEST(World, ArchetypesAreOrderedByMaskAndFingerprintsIgnoreCreationOrder) {
    World w;
    // The columns are given by hand because this world has registered no types. The id must match
    // the mask: bit 2, value 4, goes with ComponentId 2.
    w.ensure_archetype(ComponentMask{4}, [] {
        ColumnList c;
        c.emplace_back(ComponentId{2}, std::make_unique<TypedColumn<Hp>>());
        return c;
    }());
    w.ensure_archetype(ComponentMask{1}, [] {
        ColumnList c;
        c.emplace_back(ComponentId{0}, std::make_unique<TypedColumn<Pos>>());
        return c;
    }());
    // Table numbers follow creation: 0 is the empty table, 1 has mask 4 and 2 has mask 1. Sorted
    // by the masks 0, 1, 4 that gives 0, 2, 1.
    EXPECT_EQ(w.mask_order(), (std::vector<std::uint32_t>{0, 2, 1}));
    // The mask already has a table, so its number comes back and the empty column list does not
    // replace the columns it has.
    EXPECT_EQ(w.ensure_archetype(ComponentMask{4}, {}), 1u);

    // Both orders end with the same content but leave different tables behind. With Pos first, the
    // tables {Pos}, {Vel} and {Pos, Vel} are made; otherwise {Pos} is never needed.
    auto build = [](bool pos_first) {
        World x;
        x.register_<Pos>();
        x.register_<Vel>();
        EntityId a = x.spawn(), b = x.spawn();
        if (pos_first) {
            (void)x.insert(a, Pos{1, 2});
            (void)x.insert(b, Vel{3, 4});
            (void)x.insert(a, Vel{5, 6});
        } else {
            (void)x.insert(a, Vel{5, 6});
            (void)x.insert(b, Vel{3, 4});
            (void)x.insert(a, Pos{1, 2});
        }
        return x;
    };
    World one = build(true), two = build(false);
    EXPECT_NE(one.mask_order(), two.mask_order());
    EXPECT_EQ(entity_fingerprint(one), entity_fingerprint(two));

    ChecksumHasher got, want;
    EXPECT_EQ(one.write_entity_checksum(got), (WalkCounts{3, 2}));
    // Spells out the byte layout by hand: the number of entities, then for each one its index, its
    // generation, a u16 count of components, and for each component its u16 id and value, in order
    // of id. A change to this layout changes the checksums.
    want.write_u32(2);
    // Entity 0 comes first although its table has the higher mask, 3 against 2. The walk goes by
    // entity index and not by table, which is why the table order cannot leak into the hash.
    for (auto [index, n] : {std::pair{0u, 2}, std::pair{1u, 1}}) {
        want.write_u32(index);
        want.write_u32(0);
        want.write_u16(static_cast<std::uint16_t>(n));
        if (n == 2) {
            want.write_u16(0);
            Pos{1, 2}.write_checksum(want);
            want.write_u16(1);
            Vel{5, 6}.write_checksum(want);
        } else {
            want.write_u16(1);
            Vel{3, 4}.write_checksum(want);
        }
    }
    EXPECT_EQ(got.finish(), want.finish());
}

TEST(World, RestoreAllocatorAndPlaceReconstructed) {
    World w;
    EntityId e = w.spawn();
    auto refused = w.restore_allocator(EntityAllocator());
    EXPECT_THAT(
        refused,
        AllOf(HasMessage("a world snapshot loads into a fresh world; this one already holds live entities"),
              HasHint("build a new World, register the same components, then load into it")));
    // With no live entity left the world accepts an allocator, even though it has used a slot
    // before.
    ASSERT_TRUE(w.despawn(e));

    // The parts are the generations, the live flags, the list of free slots and the number of live
    // entities. Here slot 0 is free at generation 1, and slots 1 and 2 are live at generation 0.
    auto allocator = EntityAllocator::from_snapshot({{1, 0, 0}, {false, true, true}, {0}, 2});
    ASSERT_TRUE(allocator);
    ASSERT_TRUE(w.restore_allocator(std::move(*allocator)));
    // The generation matches the slot, but the slot is free, so matching numbers alone are not
    // enough to place an entity.
    EXPECT_THAT(w.place_reconstructed({0, 1}),
                HasMessage("cannot place entity 0:1: the restored allocator does not hold it as live"));
    // Slot 1 is left without a place on purpose; the location error and the checksum count below
    // depend on it.
    ASSERT_TRUE(w.place_reconstructed({2, 0}));
    auto twice = w.place_reconstructed({2, 0});
    EXPECT_THAT(twice,
                AllOf(HasMessage("entity 2:0 already has a location; a snapshot must not place it twice"),
                      HasNoHint()));
    // The allocator holds this id as live, so the answer must be the bookkeeping error and not the
    // "not alive" one a stale id gets.
    auto unplaced = w.location_of({1, 0});
    EXPECT_THAT(unplaced, HasMessage("entity 1:0 is alive but has no stored location; this is a bug in the "
                                     "world's bookkeeping, not in the call"));
    ChecksumHasher h;
    // The allocator holds two live entities, but just one has been placed, and the walk counts
    // that one.
    EXPECT_EQ(w.write_entity_checksum(h).entities, 1u);
    // The free slot 0 is handed out at its restored generation, 1, so the restored free list is in
    // use.
    EXPECT_EQ(w.spawn(), (EntityId{0, 1}));
}

// The world keeps the allocator's state in its own records, so a despawn there must retire a slot
// at its last generation as the allocator does, and free the slot one generation before.
TEST(World, DespawnRetiresASlotAtTheLastGeneration) {
    // `generation` is where the slot starts, `after` is what the allocator reports once the entity
    // is despawned, and `next` is the id the following spawn must return.
    struct Case {
        std::uint32_t generation;
        std::uint32_t after;
        EntityId next;
    };
    // In the first case the slot can serve once more, so the next spawn reuses index 0. In the
    // second it is retired and does not return to the free list, so the next spawn has to open
    // slot 1 at generation 0.
    const Case cases[] = {
        {0xfffffffdu, 0xfffffffeu, {0, 0xfffffffeu}},
        {0xfffffffeu, RETIRED_GENERATION, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generation);
        World w;
        auto allocator = EntityAllocator::from_snapshot({{c.generation}, {true}, {}, 1});
        ASSERT_TRUE(allocator);
        ASSERT_TRUE(w.restore_allocator(std::move(*allocator)));
        // Restoring the allocator brings back the id but no row. The entity needs a place before
        // it can be despawned like any other.
        ASSERT_TRUE(w.place_reconstructed({0, c.generation}));
        ASSERT_TRUE(w.despawn({0, c.generation}));
        EXPECT_EQ(w.allocator().generations()[0], c.after);
        EXPECT_EQ(w.spawn(), c.next);
    }
}

// A world that once held more slots than the state it takes in keeps no trace of the extra ones:
// neither in the fingerprint nor in the ids it hands out next.
TEST(World, RestoredAllocatorWithFewerSlotsReplacesTheWorldsSlots) {
    World w;
    const EntityId a = w.spawn(), b = w.spawn(), c = w.spawn();
    // Leaves three free slots, each at generation 1, in an order unlike that of the restored list,
    // so leftovers from the old list would change the ids below.
    for (EntityId e : {b, a, c}) ASSERT_TRUE(w.despawn(e));
    auto allocator = EntityAllocator::from_snapshot({{2, 4}, {false, false}, {0, 1}, 0});
    ASSERT_TRUE(allocator);
    // A copy taken before the move, since the original must not be compared once it has been moved
    // from.
    const EntityAllocator restored = *allocator;
    ASSERT_TRUE(w.restore_allocator(std::move(*allocator)));
    EXPECT_EQ(w.allocator(), restored);
    ChecksumHasher got, want;
    w.write_allocator_checksum(got);
    restored.write_checksum(want);
    EXPECT_EQ(got.finish(), want.finish());
    // 2:1 is the id slot 2 would have handed out next in the old state. The restored state has no
    // slot 2 at all.
    EXPECT_FALSE(w.is_alive({2, 1}));
    // Free slots are taken from the end of the list {0, 1}: slot 1 at generation 4, then slot 0 at
    // generation 2. The third spawn opens slot 2 at generation 0; a kept trace of the old slot
    // would have given generation 1.
    EXPECT_EQ(w.spawn(), (EntityId{1, 4}));
    EXPECT_EQ(w.spawn(), (EntityId{0, 2}));
    EXPECT_EQ(w.spawn(), (EntityId{2, 0}));
}

TEST(World, RewindAllocatorOnlyOverTheSameLiveEntities) {
    World w;
    const EntityId keep = w.spawn();
    ASSERT_TRUE(w.despawn(w.spawn()));
    // In this state `keep` is live in slot 0, and slot 1 is free at generation 1.
    const EntityAllocator before = w.allocator();
    const EntityId extra = w.spawn();
    EXPECT_FALSE(w.rewind_allocator(before));  // `extra` is still live
    ASSERT_TRUE(w.despawn(extra));
    // With both gone, the next spawn brings the number of live entities back to 1. A check that
    // compared just the counts would wrongly let the rewind through.
    ASSERT_TRUE(w.despawn(keep));
    (void)w.spawn();
    EXPECT_FALSE(w.rewind_allocator(before));  // the same count, but not `keep`

    World v;
    const EntityId held = v.spawn();
    const EntityAllocator earlier = v.allocator();
    ASSERT_TRUE(v.despawn(v.spawn()));
    // The entity spawned in between is dead again, so both states hold the same live entity and
    // the rewind is accepted.
    ASSERT_TRUE(v.rewind_allocator(earlier));
    EXPECT_EQ(v.allocator(), earlier);
    EXPECT_TRUE(v.is_alive(held));
    // The slot opened in between is forgotten along with its generation; without the rewind this
    // spawn would return 1:1.
    EXPECT_EQ(v.spawn(), (EntityId{1, 0}));
}

TEST(WorldDeathTest, StructuralChangeInsideForEachStops) {
    // In this style the child process runs the test again from its start instead of going on from
    // a bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    World w;
    w.register_<Hp>();
    EntityId e = w.spawn();
    (void)w.insert(e, Hp{1});
    w.for_each<Hp>(
        [&](EntityId id, Hp&) { EXPECT_TRUE(w.insert(id, Hp{2})); });  // an overwrite is no change of rows
    EXPECT_EQ(w.get<Hp>(e)->value, 2);
    w.register_<Pos>();
    // Adding a type the entity lacks would move its row out of the table being walked.
    EXPECT_DEATH(w.for_each<Hp>([&](EntityId id, Hp&) { (void)w.insert(id, Pos{}); }),
                 "the world's rows cannot change while for_each walks them");
    // A spawned entity goes to the empty table and not to the one being walked, yet it stops too:
    // the rule covers the rows of the whole world.
    EXPECT_DEATH(w.for_each<Hp>([&](EntityId, Hp&) { w.spawn(); }),
                 "the world's rows cannot change while for_each walks them");
}

// Re-recording works on the rows a reader sees, also while a despawn has left a row to settle:
// every entity is found where the table holds it, and a first row past the end is a fault.
TEST(WorldDeathTest, RefreshLocationsRecordsTheRowsReadersSee) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    World w;
    w.register_<Hp>();
    std::vector<EntityId> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(w.spawn());
        ASSERT_TRUE(w.insert(ids.back(), Hp{i}));
    }
    const auto archetype = w.location_of(ids[0])->archetype;
    // No read follows the despawn before the refresh, so the refresh itself has to cope with the
    // row left behind.
    ASSERT_TRUE(w.despawn(ids[1]));
    w.refresh_locations(archetype, 0);
    const auto entities = w.archetypes()[archetype].entities();
    ASSERT_EQ(entities.size(), 3u);
    for (std::uint32_t row = 0; row < entities.size(); ++row)
        EXPECT_EQ(w.location_of(entities[row]), (Location{archetype, row}));
    // A first row equal to the number of rows is allowed and means there is nothing to record; the
    // last entity must still be found afterwards.
    w.refresh_locations(archetype, 3);
    EXPECT_EQ(w.get<Hp>(ids[3])->value, 3);

    ASSERT_TRUE(w.despawn(ids[2]));
    // Two entities are left, so row 3 is now past the end. The "of 2" in the message shows that
    // the count is of rows a reader sees, without those the despawns left.
    EXPECT_DEATH(w.refresh_locations(archetype, 3), "index out of range: row 3 of 2");
    EXPECT_DEATH(w.refresh_locations(99, 0), "index out of range: archetype 99 of");
}

// Structural changes leave holes and unsorted tails behind; whatever the mix, every read must see
// what shifting rows at once would have left. A plain model holds the expected content, and a
// second world that is read after every step (so it settles one change at a time) must end with
// the same fingerprint as one that settles whole batches.
TEST(World, SpawnWithLeavesWhatSpawnAndInsertsLeave) {
    // The same steps on two worlds: one spawns with its components at once, the other spawns
    // and inserts them one by one. Despawns leave holes that freed indices fill again.
    World together, apart;
    // Both worlds register in the same order, so the component ids agree and the checksums can be
    // compared.
    for (World* w : {&together, &apart}) {
        ASSERT_TRUE(w->register_<Pos>());
        ASSERT_TRUE(w->register_<Vel>());
        ASSERT_TRUE(w->register_<Bytes>());
    }
    std::vector<EntityId> live;
    // A fixed start value makes each run take the same steps, so a failure can be repeated.
    std::uint64_t state = 99;
    auto next = [&](std::uint64_t bound) {
        // The unsigned product is meant to wrap. The low bits of such a generator repeat quickly,
        // so the upper ones are used. A bound of 0 would divide by zero, and callers have to rule
        // it out.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    for (int step = 0; step < 400; ++step) {
        const auto i = static_cast<float>(step);
        const auto kind = next(4);
        // With nothing alive there is nothing to pick, so the step falls through to the last
        // branch and spawns instead.
        if (kind == 0 && !live.empty()) {
            const std::size_t at = next(live.size());
            ASSERT_TRUE(together.despawn(live[at]));
            // Both worlds despawn the same ids in the same order, so their free slots stay alike
            // and later spawns can be expected to return equal ids.
            ASSERT_TRUE(apart.despawn(live[at]));
            live.erase(live.begin() + static_cast<long>(at));
            continue;
        }
        EntityId a, b;
        if (kind == 1) {
            // The cast keeps the low eight bits of the step: step 300 stores 44. Both worlds get
            // the same value, so the wrap does no harm.
            a = *together.spawn_with(Pos{i, 1}, Vel{2, i}, Bytes{{1, 2, static_cast<std::uint8_t>(step)}});
            b = apart.spawn();
            ASSERT_TRUE(apart.insert(b, Pos{i, 1}));
            ASSERT_TRUE(apart.insert(b, Vel{2, i}));
            ASSERT_TRUE(apart.insert(b, Bytes{{1, 2, static_cast<std::uint8_t>(step)}}));
        } else {
            // The types are given in the opposite order to their ids, so each value must find its
            // column by type and not by its place in the call.
            a = *together.spawn_with(Vel{i, 3}, Pos{4, i});
            b = apart.spawn();
            ASSERT_TRUE(apart.insert(b, Vel{i, 3}));
            ASSERT_TRUE(apart.insert(b, Pos{4, i}));
        }
        ASSERT_EQ(a, b);
        live.push_back(a);
        // Reads are kept rare so that many changes pile up between them. A step that despawned has
        // already gone on to the next one and is not compared.
        if (step % 50 == 0) {
            ASSERT_EQ(together.collect<Pos>(), apart.collect<Pos>());
            ASSERT_EQ(together.collect<Bytes>(), apart.collect<Bytes>());
        }
    }
    EXPECT_EQ(together.live_entities(), apart.live_entities());
    EXPECT_EQ((together.collect<Pos, Vel>()), (apart.collect<Pos, Vel>()));
    EXPECT_EQ(together.collect<Bytes>(), apart.collect<Bytes>());
    ChecksumHasher h1, h2;
    EXPECT_EQ(together.write_checksum(h1), apart.write_checksum(h2));
    EXPECT_EQ(h1.finish(), h2.finish());
    // Just the rows are compared. The world that inserts one by one also makes tables for the sets
    // in between, such as {Pos} alone, so table numbers may differ.
    for (const EntityId id : live) EXPECT_EQ(together.location_of(id)->row, apart.location_of(id)->row);
}

TEST(World, SpawnWithRefusesUnknownAndRepeatedTypes) {
    World w;
    ASSERT_TRUE(w.register_<Pos>());
    // Pos is registered and comes first, so the refusal must come before anything is stored for
    // it.
    EXPECT_THAT(w.spawn_with(Pos{}, Hp{3}),
                FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED,
                          "component type test::parts::Hp was never registered in this world; call "
                          "World::register before the first insert or query that uses it"));
    EXPECT_THAT(w.spawn_with(Pos{}, Pos{}),
                FailsWith(ErrorCode::INVALID_ARGUMENT, "spawn_with was given the same component type twice"));
    // Nothing was spawned: the next id is the first.
    EXPECT_EQ(w.spawn(), (EntityId{0, 0}));
    const auto made = w.spawn_with(Pos{5, 6});
    ASSERT_TRUE(made);
    EXPECT_EQ(*w.get<Pos>(*made), (Pos{5, 6}));
    EXPECT_EQ(w.live_entities().size(), 2u);
}

// The world records the table and columns of its last kind of spawn; a move takes them along.
TEST(World, SpawnsGoOnInAWorldMovedToAnother) {
    World a;
    ASSERT_TRUE(a.register_<Pos>());
    ASSERT_TRUE(a.register_<Vel>());
    const EntityId first = *a.spawn_with(Pos{1, 2}, Vel{3, 4});
    World b = std::move(a);
    // The same types as before the move, so the recorded table and columns are the ones wanted.
    // They must be those that `b` now owns.
    const EntityId second = *b.spawn_with(Pos{5, 6}, Vel{7, 8});
    // The order of types differs from the recorded spawn. The expected row has Pos {11, 12} and
    // Vel {9, 10}, so the values may not be stored by position.
    const EntityId third = *b.spawn_with(Vel{9, 10}, Pos{11, 12});
    EXPECT_EQ((b.collect<Pos, Vel>()),
              (std::vector<std::tuple<EntityId, Pos, Vel>>{
                  {first, {1, 2}, {3, 4}}, {second, {5, 6}, {7, 8}}, {third, {11, 12}, {9, 10}}}));
    // The empty table and the one for {Pos, Vel}. Neither the move nor the changed order of types
    // may lead to a second table for the same set.
    EXPECT_EQ(b.archetypes().size(), 2u);
}

TEST(World, ReadsSeeOrderedRowsAfterAnyMixOfStructuralChanges) {
    struct Entry {
        EntityId id;
        std::optional<Pos> pos;
        std::optional<Vel> vel;
        std::optional<Hp> hp;
        // The bits follow the order of registration below: Pos 1, Vel 2, Hp 4. Changing one
        // without the other would break the expected table order.
        std::uint64_t mask() const { return (pos ? 1u : 0u) | (vel ? 2u : 0u) | (hp ? 4u : 0u); }
    };
    // `eager` is read after each change and so settles one at a time; `lazy` gets no ordered read
    // until `check` runs, so its changes settle in batches.
    World lazy, eager;
    for (World* w : {&lazy, &eager}) {
        ASSERT_TRUE(w->register_<Pos>());
        ASSERT_TRUE(w->register_<Vel>());
        ASSERT_TRUE(w->register_<Hp>());
    }
    // The map keeps the indices sorted, which is the order live_entities must return. A slot has
    // at most one live holder, so the index is enough as a key.
    std::map<std::uint32_t, Entry> model;  // by index
    std::uint64_t state = 12345;
    auto next = [&](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    // Needs a model that is not empty, as next(0) would divide by zero; the loop spawns first
    // whenever the model is empty. The reference lets the caller update the entry in place.
    auto pick = [&]() -> Entry& {
        auto it = model.begin();
        std::advance(it, static_cast<long>(next(model.size())));
        return it->second;
    };
    auto both = [&](auto&& step) {
        step(lazy);
        step(eager);
        (void)eager.live_entities();
    };
    auto check = [&] {
        std::vector<EntityId> live;
        // Sorting these pairs gives the expected reading order: tables by mask, and within a table
        // the entities by id.
        std::vector<std::pair<std::uint64_t, EntityId>> by_table;
        for (const auto& [index, e] : model) {
            live.push_back(e.id);
            by_table.emplace_back(e.mask(), e.id);
        }
        std::sort(by_table.begin(), by_table.end());
        ASSERT_EQ(lazy.live_entities(), live);
        std::vector<std::tuple<EntityId, Pos>> want_pos;
        for (const auto& [mask, id] : by_table)
            if (mask & 1u) want_pos.emplace_back(id, *model.at(id.index).pos);
        EXPECT_EQ(lazy.collect1<Pos>(), want_pos);
        // Counts the entities met so far for each mask, and a new mask starts at 0. In sorted
        // order the third entity with mask 5 must therefore sit in row 2 of its table.
        std::map<std::uint64_t, std::uint32_t> rank;
        for (const auto& [mask, id] : by_table) {
            const std::uint32_t row = rank[mask]++;
            auto loc = lazy.location_of(id);
            ASSERT_TRUE(loc);
            EXPECT_EQ(loc->row, row);
            EXPECT_EQ(lazy.archetypes()[loc->archetype].entities()[row], id);
            const Entry& e = model.at(id.index);
            const Hp* hp = lazy.get<Hp>(id);
            // Comparing optionals covers the value and its absence in one check, and no null
            // pointer is read.
            EXPECT_EQ(hp ? std::optional<Hp>(*hp) : std::nullopt, e.hp);
        }
        ChecksumHasher a, b;
        lazy.write_checksum(a);
        eager.write_checksum(b);
        EXPECT_EQ(a.finish(), b.finish());
    };
    for (int step = 0; step < 4000; ++step) {
        // The number picks the step: below 25 spawns, 25 to 39 despawns, and 40 to 99 changes one
        // component, each of the six changes having ten numbers. An empty model spawns whatever
        // the number is.
        const auto op = next(100);
        if (model.empty() || op < 25) {
            // Bursts of spawns reuse freed slots out of index order.
            const int count = op < 3 ? 40 : 1;
            for (int k = 0; k < count; ++k) {
                EntityId id = lazy.spawn();
                // Equal ids show that both worlds hand out freed slots in the same order, although
                // one still has changes to settle.
                ASSERT_EQ(eager.spawn(), id);
                (void)eager.live_entities();
                model[id.index] = Entry{id, {}, {}, {}};
            }
        } else if (op < 40) {
            // Now and then the lowest ids go all at once.
            const auto count = op < 27 ? std::min<std::size_t>(30, model.size()) : 1;
            // The count never exceeds the size of the model, so there is an entry to take on each
            // pass.
            for (std::size_t k = 0; k < count; ++k) {
                // The id is copied, because the entry it comes from is erased below.
                const EntityId id = (op < 27 ? model.begin()->second : pick()).id;
                both([&](World& w) { ASSERT_TRUE(w.despawn(id)); });
                model.erase(id.index);
            }
        } else {
            // A reference into the model, so the lines after each world change also update what
            // `check` expects.
            Entry& e = pick();
            const int v = static_cast<int>(next(1000));
            switch (op % 6) {
                case 0:
                    both([&](World& w) { ASSERT_TRUE(w.insert(e.id, Pos{float(v), 1})); });
                    e.pos = Pos{float(v), 1};
                    break;
                case 1:
                    both([&](World& w) { ASSERT_TRUE(w.insert(e.id, Vel{float(v), 2})); });
                    e.vel = Vel{float(v), 2};
                    break;
                case 2:
                    both([&](World& w) { ASSERT_TRUE(w.insert(e.id, Hp{v})); });
                    e.hp = Hp{v};
                    break;
                case 3:
                    // The entity may not hold the type. The model then has an empty optional, and
                    // the removal must return the same.
                    both([&](World& w) { EXPECT_EQ(w.remove<Pos>(e.id).value(), e.pos); });
                    e.pos.reset();
                    break;
                case 4:
                    both([&](World& w) { EXPECT_EQ(w.remove<Vel>(e.id).value(), e.vel); });
                    e.vel.reset();
                    break;
                default:
                    both([&](World& w) { EXPECT_EQ(w.remove<Hp>(e.id).value(), e.hp); });
                    e.hp.reset();
                    break;
            }
        }
        // Checks are far apart so that `lazy` collects hundreds of unsettled steps between them;
        // the one after the loop covers the rest.
        if (step % 397 == 0) check();
    }
    check();
}

// A component taken off and put back before any read leaves its row where it was; whatever else
// happens to the entity or its table in between, every read must see what moving the row at once
// would have left. The second world reads after every step, so each change settles on its own.
TEST(World, ComponentsTakenOffAndPutBackReadAsIfTheRowMovedAtOnce) {
    enum class Op {
        TakeVel,
        TakePos,
        TakeHp,
        PutVel,
        PutPos,
        PutHp,
        Despawn,
        Respawn,
        DespawnOthers,
        TakeOther
    };
    using enum Op;
    // Each list of steps runs on a new pair of worlds, and the name is what a failure prints.
    struct Case {
        const char* name;
        std::vector<Op> ops;
    };
    const Case cases[] = {
        {"taken off and put back", {TakeVel, PutVel}},
        {"twice over", {TakeVel, PutVel, TakeVel, PutVel}},
        {"taken off twice", {TakeVel, TakeVel, PutVel}},
        {"left off", {TakeVel}},
        {"another added in between", {TakeVel, PutHp, PutVel}},
        {"another taken off in between", {TakeVel, TakePos, PutVel, PutPos}},
        {"one held overwritten in between", {TakeVel, PutPos, PutVel}},
        {"one never held taken off in between", {PutHp, TakeVel, TakeHp, PutVel, TakeHp}},
        {"despawned while off", {TakeVel, Despawn}},
        {"index reused while listed", {TakeVel, Despawn, Respawn, TakeVel, PutVel, TakePos}},
        {"table compacted while off", {TakeVel, DespawnOthers, PutVel}},
        {"everything taken off", {TakeVel, TakePos, PutPos}},
        {"a neighbour's left off", {TakeOther, TakeVel, PutVel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World lazy, eager;
        std::vector<EntityId> ids;
        for (World* w : {&lazy, &eager}) {
            ASSERT_TRUE(w->register_<Pos>());
            ASSERT_TRUE(w->register_<Vel>());
            ASSERT_TRUE(w->register_<Hp>());
            // Both worlds hand out the same ids, so one list serves both; it is emptied so that
            // the second pass does not append them again.
            ids.clear();
            for (int i = 0; i < 8; ++i) {
                ids.push_back(w->spawn());
                ASSERT_TRUE(w->insert(ids.back(), Pos{float(i), 0}));
                ASSERT_TRUE(w->insert(ids.back(), Vel{float(i), 1}));
            }
        }
        // The fourth of eight entities, so there are rows on both sides of it that a late or wrong
        // shift would disturb.
        EntityId target = ids[3];
        // Goes up by one before each step, so the first value put in is 101. The starting values
        // run from 0 to 7, and a stale value cannot pass for a new one.
        float value = 100;
        // What a step hands back: the value taken off, as text, or nothing.
        auto apply = [&](World& w, Op op) -> std::string {
            switch (op) {
                case TakeVel: {
                    auto taken = w.remove<Vel>(target);
                    // A refused removal and a component that was not held both read as "none"; the
                    // comparison with the other world is what gives the text its meaning.
                    return taken && *taken ? std::to_string((*taken)->dx) : "none";
                }
                case TakePos: {
                    auto taken = w.remove<Pos>(target);
                    return taken && *taken ? std::to_string((*taken)->x) : "none";
                }
                case TakeHp: {
                    auto taken = w.remove<Hp>(target);
                    return taken && *taken ? std::to_string((*taken)->value) : "none";
                }
                case PutVel:
                    return w.insert(target, Vel{value, 2}) ? "" : "refused";
                case PutPos:
                    return w.insert(target, Pos{value, 2}) ? "" : "refused";
                case PutHp:
                    return w.insert(target, Hp{int(value)}) ? "" : "refused";
                case Despawn:
                    return w.despawn(target) ? "" : "refused";
                case Respawn: {
                    const EntityId again = w.spawn();
                    (void)w.insert(again, Pos{value, 3});
                    (void)w.insert(again, Vel{value, 3});
                    // Returning the new id as text lets the caller compare the two worlds' ids in
                    // the same way as removed values.
                    return to_text(again);
                }
                case TakeOther: {
                    // Index 5 has the same types as the target and lies behind it, so two rows of
                    // one table are waiting at the same time.
                    auto taken = w.remove<Vel>(ids[5]);
                    return taken && *taken ? std::to_string((*taken)->dx) : "none";
                }
                case DespawnOthers:
                    for (EntityId other : ids)
                        if (other != target && !w.despawn(other)) return "refused";
                    return "";
            }
            return "";
        };
        for (Op op : c.ops) {
            value += 1;
            const std::string got = apply(lazy, op);
            // Both calls use the same `target` and `value`, so these may change only after the
            // second call.
            EXPECT_EQ(got, apply(eager, op));
            // Two worlds that both refuse would agree with each other, so a refusal has to be
            // caught separately.
            EXPECT_NE(got, "refused");
            if (op == Respawn) {
                // The respawn must reuse the target's slot one generation later, 3:0 becoming 3:1;
                // the later steps then act on the new holder.
                ASSERT_EQ(got, to_text(EntityId{target.index, target.generation + 1}));
                target = EntityId{target.index, target.generation + 1};
                ids[3] = target;
            }
            (void)eager.live_entities();
            // Answers that settle nothing must already see the change.
            EXPECT_EQ(lazy.entity_mask(target), eager.entity_mask(target));
            for (EntityId id : ids) {
                // Values are compared and not addresses, since each world has its own columns. A
                // dead id gives null in both worlds and compares as nothing.
                const Vel* a = lazy.get<Vel>(id);
                const Vel* b = eager.get<Vel>(id);
                EXPECT_EQ(a ? std::optional<Vel>(*a) : std::nullopt,
                          b ? std::optional<Vel>(*b) : std::nullopt);
                // Uses get_mut so that the writable lookup is covered too while changes are still
                // waiting.
                const Pos* p = lazy.get_mut<Pos>(id);
                const Pos* q = eager.get_mut<Pos>(id);
                EXPECT_EQ(p ? std::optional<Pos>(*p) : std::nullopt,
                          q ? std::optional<Pos>(*q) : std::nullopt);
            }
        }
        // First, as it settles only the entity's own table.
        for (EntityId id : ids) {
            auto a = lazy.location_of(id);
            auto b = eager.location_of(id);
            ASSERT_EQ(a.has_value(), b.has_value());
            if (a) {
                // The table number is compared as well as the row, so both worlds must have made
                // their tables in the same order.
                EXPECT_EQ(*a, *b);
            }
        }
        EXPECT_EQ((lazy.collect<Pos, Vel>()), (eager.collect<Pos, Vel>()));
        EXPECT_EQ(lazy.collect1<Pos>(), eager.collect1<Pos>());
        EXPECT_EQ(lazy.entities_with(ComponentMask{}), eager.entities_with(ComponentMask{}));
        // Taking a component off has to make the table for the smaller set even if the row never
        // gets there, or the counts would differ.
        EXPECT_EQ(lazy.archetypes().size(), eager.archetypes().size());
        EXPECT_EQ(lazy.mask_order(), eager.mask_order());
        EXPECT_EQ(entity_fingerprint(lazy), entity_fingerprint(eager));
    }
}

// A value taken off leaves its row holding only what the move left behind: neither a read that
// settles the row, nor a despawn, nor the world's end may release what the handed-back value owns.
// The hot paths reach plain values through each table's copy of its columns' block addresses:
// it must follow a block that grows away and a table that moves when new tables are made.
TEST(World, ValuesTakenOffAndPutBackFollowGrowingColumnsAndMovingTables) {
    World w;
    ASSERT_TRUE(w.register_<Pos>());
    ASSERT_TRUE(w.register_<Vel>());
    ASSERT_TRUE(w.register_<Hp>());
    ASSERT_TRUE(w.register_<Marker>());
    ASSERT_TRUE(w.register_<Link>());
    std::vector<EntityId> ids;
    std::map<std::uint32_t, float> expected;
    for (int round = 0; round < 32; ++round) {
        // A new table of another set: the list of tables grows and moves every table in it.
        const EntityId other = w.spawn();
        // The five low bits of the round choose the components: round 5 gives Hp and Link, round
        // 24 gives Pos and Vel.
        if (round & 1) {
            ASSERT_TRUE(w.insert(other, Hp{round}));
        }
        if (round & 2) {
            ASSERT_TRUE(w.insert(other, Marker{}));
        }
        if (round & 4) {
            ASSERT_TRUE(w.insert(other, Link{}));
        }
        if (round & 8) {
            ASSERT_TRUE(w.insert(other, Pos{}));
        }
        if (round & 16) {
            ASSERT_TRUE(w.insert(other, Vel{}));
        }
        // More rows: the columns grow into new blocks.
        for (int k = 0; k < 40 * (round + 1); ++k) {
            const auto e = w.spawn_with(Pos{float(k), 0}, Vel{float(k), 0});
            ASSERT_TRUE(e);
            ids.push_back(*e);
            // None of these entities is despawned, so an index stays with one entity for the whole
            // test.
            expected[e->index] = float(k);
        }
        for (EntityId e : ids) {
            auto taken = w.remove<Vel>(e);
            ASSERT_TRUE(taken);
            ASSERT_TRUE(taken->has_value());
            // The list also holds the entities of earlier rounds, whose values were written when
            // the columns were smaller or the tables lay elsewhere.
            ASSERT_EQ((*taken)->dx, expected[e.index]);
            // Puts back one more than was taken. An entity spawned with 7 in round 30 must read 9
            // at the end, so a write that went to an abandoned block leaves a number that is too
            // low.
            expected[e.index] += 1;
            ASSERT_TRUE(w.insert(e, Vel{expected[e.index], 0}));
        }
        for (EntityId e : ids) {
            const Vel* vel = w.get<Vel>(e);
            ASSERT_NE(vel, nullptr);
            ASSERT_EQ(vel->dx, expected[e.index]);
        }
    }
    std::size_t seen = 0;
    for (const auto& [e, pos, vel] : w.collect2<Pos, Vel>()) {
        // In rounds 24 to 31 the `other` entity also gets Pos and Vel. Those eight have no
        // expected value and are passed over.
        if (!expected.contains(e.index)) continue;
        EXPECT_EQ(vel.dx, expected[e.index]);
        ++seen;
    }
    // Without the count, entities missing from the collection would go unnoticed, as the loop
    // checks just those that turn up.
    EXPECT_EQ(seen, ids.size());
}

TEST(World, ValuesTakenOffAndPutBackAreReleasedExactlyOnce) {
    int releases = 0;
    {
        World w;
        ASSERT_TRUE(w.register_<Pos>());
        ASSERT_TRUE(w.register_<Tracked>());
        std::vector<EntityId> ids;
        for (int i = 0; i < 4; ++i) {
            ids.push_back(w.spawn());
            ASSERT_TRUE(w.insert(ids.back(), Tracked(i, &releases)));
        }
        {
            auto taken = w.remove<Tracked>(ids[0]);
            ASSERT_TRUE(w.insert(ids[0], std::move(**taken)));  // put back: nothing released
        }
        // The value went back into the world, and what is left in `taken` was moved from, so its
        // end does not count.
        EXPECT_EQ(releases, 0);
        {
            auto taken = w.remove<Tracked>(ids[1]);
            ASSERT_TRUE(w.insert(ids[1], Tracked(10, &releases)));  // another put in its place
            EXPECT_EQ(releases, 0);
        }
        // The value first taken off is still owned by `taken`, and its end is the one release. The
        // new value with tag 10 stays in the world.
        EXPECT_EQ(releases, 1);
        {
            auto taken = w.remove<Tracked>(ids[2]);
            ASSERT_TRUE(w.despawn(ids[2]));
            // The value is already out of the world's hands, so the despawn adds nothing to the
            // count of 1, and the tag can still be read.
            EXPECT_EQ(releases, 1);
            EXPECT_EQ((*taken)->tag(), 2);
        }
        EXPECT_EQ(releases, 2);
        {
            auto taken = w.remove<Tracked>(ids[3]);
            // Entities 0 and 1 are the two found: 2 is dead and 3 has its value off. Their copies
            // bring the count from 2 to 4.
            EXPECT_EQ(w.collect1<Tracked>().size(), 2u);  // settles the row; the copies go at once
            EXPECT_EQ(releases, 4);
            ASSERT_TRUE(w.insert(ids[3], std::move(**taken)));
        }
        EXPECT_EQ(releases, 4);
        EXPECT_EQ(w.get<Tracked>(ids[0])->tag(), 0);
        EXPECT_EQ(w.get<Tracked>(ids[1])->tag(), 10);
        EXPECT_EQ(w.get<Tracked>(ids[3])->tag(), 3);
    }
    // The values of entities 0, 1 and 3 go with the world, three more than the 4 before.
    EXPECT_EQ(releases, 7);
}

// A despawn releases what the entity's values own at once, whether or not its table also holds
// plain values, and leaves the neighbours' values and ids as they were.
TEST(World, DespawnReleasesOwnedValuesAtOnce) {
    for (const bool with_pos : {false, true}) {
        SCOPED_TRACE(with_pos ? "Tracked and Pos" : "Tracked alone");
        // Declared before the world and so destroyed after it: the values released when the world
        // ends still have a counter to write to.
        int releases = 0;
        World w;
        ASSERT_TRUE(w.register_<Pos>());
        ASSERT_TRUE(w.register_<Tracked>());
        std::vector<EntityId> ids;
        for (int i = 0; i < 3; ++i) {
            auto id = with_pos ? w.spawn_with(Pos{float(i), 0}, Tracked(i, &releases))
                               : w.spawn_with(Tracked(i, &releases));
            ASSERT_TRUE(id);
            ids.push_back(*id);
        }
        // Sits in a table that holds nothing but Pos, so its despawn takes the case where there is
        // nothing to release.
        const EntityId plain = *w.spawn_with(Pos{9, 9});
        ASSERT_TRUE(w.despawn(ids[1]));
        // Checked before any read, so a release that waited for the table to settle would fail
        // here.
        EXPECT_EQ(releases, 1);
        ASSERT_TRUE(w.despawn(plain));
        EXPECT_EQ(releases, 1);
        EXPECT_FALSE(w.is_alive(ids[1]));
        EXPECT_EQ(w.get<Tracked>(ids[0])->tag(), 0);
        EXPECT_EQ(w.get<Tracked>(ids[2])->tag(), 2);
        // The rows on either side of the one that went must both still be found, each with its
        // value.
        EXPECT_EQ(w.collect1<Tracked>().size(), 2u);
    }
}

TEST(WorldDeathTest, TakingOffInsideForEachStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    World w;
    w.register_<Hp>();
    w.register_<Pos>();
    const EntityId e = w.spawn();
    (void)w.insert(e, Hp{1});
    (void)w.insert(e, Pos{});
    (void)w.remove<Hp>(e);
    (void)w.insert(e, Hp{1});  // leaves the edge crossed, so the inline path is the one tried
    // Takes off the type being walked, which would pull the current row out of the table.
    EXPECT_DEATH(w.for_each<Hp>([&](EntityId id, Hp&) { (void)w.remove<Hp>(id); }),
                 "the world's rows cannot change while for_each walks them");
    // The removal above ran in the child process, so here the entity still holds both types. Pos
    // is not the type being walked, but taking it off would move the row all the same.
    EXPECT_DEATH(w.for_each<Hp>([&](EntityId id, Hp&) { (void)w.remove<Pos>(id); }),
                 "the world's rows cannot change while for_each walks them");
}

}  // namespace
}  // namespace engine_ecs
