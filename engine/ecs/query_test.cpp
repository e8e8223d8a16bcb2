/*
 * Checks the order and contents of the world's bulk reads and its entity checksum. Short cases fix
 * the mask order, the copying of results and the empty answers. A seeded random script then
 * applies the same operations to a World and to a plain Model, and compares the two at every 50th
 * step. Component ids follow the order of registration and decide the mask bits, so the order of
 * the register_ calls is part of each expected result.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/ecs/components_fixture_test.hpp"
#include "engine/ecs/world.hpp"

namespace engine_ecs {
namespace {

using namespace engine_ecs::testing;
using engine_core::ChecksumHasher;

// Element 0 of a collected row is its entity id. The generation is dropped, so two holders of one
// slot look alike here.
template <class Tuple>
std::vector<std::uint32_t> indices_of(const std::vector<Tuple>& rows) {
    std::vector<std::uint32_t> out;
    for (const auto& row : rows) out.push_back(std::get<0>(row).index);
    return out;
}
std::vector<std::uint32_t> indices_of(const std::vector<EntityId>& ids) {
    std::vector<std::uint32_t> out;
    for (EntityId id : ids) out.push_back(id.index);
    return out;
}

TEST(Query, NewWorldAndUnregisteredTypesGiveEmptyLists) {
    World w;
    EXPECT_TRUE(w.collect1<Pos>().empty());
    EntityId a = w.spawn(), b = w.spawn();
    EXPECT_EQ(w.live_entities(), (std::vector<EntityId>{a, b}));
    // The empty mask is contained in every archetype's mask, so entities without components are
    // listed too.
    EXPECT_EQ(w.entities_with(ComponentMask{}), (std::vector<EntityId>{a, b}));
    w.register_<Pos>();
    ASSERT_TRUE(w.insert(a, Pos{}));
    EXPECT_TRUE((w.collect2<Pos, Vel>().empty()));
    EXPECT_TRUE(w.collect1<Vel>().empty());
    w.register_<Vel>();
    EXPECT_TRUE(w.collect1<Vel>().empty());
}

TEST(Query, OrderIsByArchetypeMaskThenEntityIndex) {
    World w;
    w.register_<Pos>();  // mask 1
    w.register_<Vel>();  // mask 2
    std::vector<EntityId> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(w.spawn());
    ASSERT_TRUE(w.insert(ids[7], Pos{7, 0}));
    ASSERT_TRUE(w.insert(ids[2], Vel{2, 0}));
    ASSERT_TRUE(w.insert(ids[2], Pos{2, 0}));
    // Entity 7 has mask 1 and entity 2 has mask 1 + 2 = 3, so 7 comes first despite its higher
    // index.
    EXPECT_EQ(indices_of(w.collect1<Pos>()), (std::vector<std::uint32_t>{7, 2}));
    EXPECT_EQ(indices_of(w.entities_with(*w.mask_of<Pos>())), (std::vector<std::uint32_t>{7, 2}));
    EXPECT_EQ(indices_of(w.live_entities()), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    auto both = w.collect2<Vel, Pos>();
    ASSERT_EQ(both.size(), 1u);
    // The tuple follows the order of the template arguments, not of registration: Vel is element
    // 1.
    EXPECT_EQ(std::get<1>(both[0]), (Vel{2, 0}));
    EXPECT_EQ(std::get<2>(both[0]), (Pos{2, 0}));

    ASSERT_TRUE(w.remove<Vel>(ids[2]));
    // Without Vel, entity 2 joins entity 7 under mask 1, where rows go by index.
    EXPECT_EQ(indices_of(w.collect1<Pos>()), (std::vector<std::uint32_t>{2, 7}));

    // Results are copies both ways.
    auto list = w.collect1<Pos>();
    std::get<1>(list[0]).x = 100;
    ASSERT_TRUE(w.despawn(ids[7]));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(w.get<Pos>(ids[2])->x, 2.f);

    // A reused index appears at its own place, never under the old id.
    EntityId reused = w.spawn();
    EXPECT_EQ(reused, (EntityId{7, 1}));
    EXPECT_EQ(w.live_entities().back(), reused);
}

// The comma fold runs left to right, so in a new world Filler<N> gets component id N.
template <int... N>
void register_world_fillers(World& w, std::integer_sequence<int, N...>) {
    (w.register_<Filler<N>>(), ...);
}

TEST(Query, TheHighestMaskBitSortsLast) {
    World w;
    register_world_fillers(w, std::make_integer_sequence<int, 63>{});
    w.register_<Pos>();  // id 63
    // Ids 0 to 63 use up the 64 mask bits, so one more type is refused.
    EXPECT_FALSE(w.register_<Hp>());
    EntityId high = w.spawn(), low = w.spawn();
    ASSERT_TRUE(w.insert(high, Pos{}));
    ASSERT_TRUE(w.insert(low, Filler<0>{}));
    ASSERT_TRUE(w.insert(low, Filler<62>{}));
    // The mask of high is bit 63 alone, and low has bits 0 and 62. Compared as signed numbers, bit
    // 63 would be negative and high would come first.
    EXPECT_EQ(w.entities_with(ComponentMask{}), (std::vector<EntityId>{low, high}));
    EXPECT_EQ(w.archetypes()[w.mask_order().back()].mask().bits, 1ull << 63);
}

// A plain model of the store: per id, its components by id. It gives the expected fingerprint
// and the expected query order straight from their definitions.
struct Model {
    std::map<EntityId, std::map<int, int>> entities;  // component id -> value seed

    // Both maps iterate in ascending key order, which is the order the checksum needs. One entity
    // {0, 0} holding only Hp mixes 1, 0, 0, 1, 2 and then the Hp value.
    std::uint64_t fingerprint() const {
        ChecksumHasher h;
        h.write_u32(static_cast<std::uint32_t>(entities.size()));
        for (const auto& [id, comps] : entities) {
            h.write_u32(id.index);
            h.write_u32(id.generation);
            h.write_u16(static_cast<std::uint16_t>(comps.size()));
            for (auto [cid, v] : comps) {
                h.write_u16(static_cast<std::uint16_t>(cid));
                // The seed must expand to the same values run_script inserts: 7 stands for Pos{7,
                // -7}, Vel{7, 1} or Hp{7}.
                if (cid == 0) Pos{float(v), float(-v)}.write_checksum(h);
                if (cid == 1) Vel{float(v), 1}.write_checksum(h);
                if (cid == 2) Hp{v}.write_checksum(h);
            }
        }
        return h.finish();
    }
    std::vector<EntityId> holders(std::uint64_t query) const {
        std::vector<std::pair<std::uint64_t, EntityId>> keyed;
        for (const auto& [id, comps] : entities) {
            std::uint64_t mask = 0;
            for (auto [cid, v] : comps) mask |= 1ull << cid;
            if ((mask & query) == query) keyed.emplace_back(mask, id);
        }
        // Sorting stably by the whole mask keeps the map's id order among entities of equal mask.
        std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<EntityId> out;
        for (auto& [m, id] : keyed) out.push_back(id);
        return out;
    }
};

// One entry of each list per checkpoint: 3000 steps give 60.
struct Trace {
    std::vector<std::uint64_t> fingerprints;
    std::vector<std::vector<EntityId>> orders;
};

Trace run_script(std::uint32_t seed) {
    World w;
    w.register_<Pos>();
    w.register_<Vel>();
    w.register_<Hp>();
    Model m;
    std::mt19937 rng(seed);
    std::vector<EntityId> known;  // live and dead ids alike
    Trace trace;
    for (int step = 0; step < 3000; ++step) {
        // The standard fixes the output of mt19937, and plain remainders avoid the library's
        // distributions, whose results may differ between implementations.
        const int op = static_cast<int>(rng() % 10);
        // Dead ids stay in the list, so later steps also try operations that must be refused.
        EntityId id = known.empty() ? EntityId{} : known[rng() % known.size()];
        const int value = static_cast<int>(rng() % 1000);
        const int cid = static_cast<int>(rng() % 3);
        const bool alive = m.entities.contains(id);
        // The first step has no id to act on and spawns whatever op says.
        if (op < 2 || known.empty()) {
            EntityId e = w.spawn();
            EXPECT_FALSE(m.entities.contains(e));
            // Indexing alone adds the entity, with no components.
            m.entities[e];
            known.push_back(e);
        } else if (op == 2) {
            EXPECT_EQ(w.despawn(id).has_value(), alive);
            m.entities.erase(id);
        } else if (op < 7) {
            engine_core::Result<void> r = cid == 0   ? w.insert(id, Pos{float(value), float(-value)})
                                          : cid == 1 ? w.insert(id, Vel{float(value), 1})
                                                     : w.insert(id, Hp{value});
            EXPECT_EQ(r.has_value(), alive);
            if (alive) m.entities[id][cid] = value;
        } else {
            bool had = false;
            // value_or turns a failed call into the same empty optional as a component that was
            // not held.
            if (cid == 0) had = w.remove<Pos>(id).value_or(std::nullopt).has_value();
            if (cid == 1) had = w.remove<Vel>(id).value_or(std::nullopt).has_value();
            if (cid == 2) had = w.remove<Hp>(id).value_or(std::nullopt).has_value();
            // alive is tested first, because indexing with a dead id would add it to the model.
            EXPECT_EQ(had, alive && m.entities[id].contains(cid));
            if (alive) m.entities[id].erase(cid);
        }
        if (step % 50 == 0) {
            ChecksumHasher h;
            w.write_entity_checksum(h);
            EXPECT_EQ(h.finish(), m.fingerprint()) << "step " << step;
            trace.fingerprints.push_back(h.finish());
            std::vector<EntityId> pos_vel, hp;
            for (auto& [e, p, v] : w.collect2<Pos, Vel>()) pos_vel.push_back(e);
            for (auto& [e, v] : w.collect1<Hp>()) hp.push_back(e);
            // Pos is bit 0 and Vel bit 1, so 3 asks for both; Hp is bit 2, hence 4.
            EXPECT_EQ(pos_vel, m.holders(3));
            EXPECT_EQ(hp, m.holders(4));
            std::vector<EntityId> each;
            w.for_each<Pos, Vel>([&](EntityId e, Pos&, Vel&) { each.push_back(e); });
            EXPECT_EQ(each, pos_vel);
            // Moved only here, after the last comparison that reads it.
            trace.orders.push_back(std::move(pos_vel));
        }
    }
    return trace;
}

// Each run already checks itself against the model; comparing the two traces adds that the same
// seed gives the same results again within one process.
TEST(Query, SeededScriptMatchesTheModelAndRepeatsExactly) {
    Trace first = run_script(1234);
    Trace second = run_script(1234);
    EXPECT_EQ(first.fingerprints, second.fingerprints);
    EXPECT_EQ(first.orders, second.orders);
}

}  // namespace
}  // namespace engine_ecs
