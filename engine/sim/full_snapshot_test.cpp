/*
 * Tests the binary form of the navigation grid and the saving, loading and restoring of whole
 * worlds. The grid tests pin exact bytes and the error for each malformed shape. The world tests
 * compare checksums, saved bytes and single fields, stepping a loaded world beside its source or
 * replaying a restored one. Failure tests observe a world before and after a refused load and
 * expect no difference.
 */
#include "engine/sim/full_snapshot.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ecs/binary.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/sim_scenario.hpp"

namespace engine_sim {
namespace {

using engine_test_support::FailsWith;

using engine_core::ErrorCode;
using engine_ecs::DecodeError;
using engine_ecs::SnapshotRegistry;
using Bytes = std::vector<std::uint8_t>;
using namespace engine_sim::testing;

// Reads one grid from the front and does not look at bytes left over behind it.
engine_core::Result<NavGrid, engine_ecs::DecodeError> decode_grid(const Bytes& bytes) {
    engine_ecs::BinaryReader reader(bytes);
    return NavGrid::read_binary(reader);
}

TEST(NavGridBinary, ExampleRoundTripsWithVersionAndTiers) {
    // Starts at version 0. Each of the three edits below changes a byte, so the version ends at 3
    // although cell (0, 0) is back at its first cost.
    NavGrid g = *NavGrid::filled(2, 1, 1);
    g.set_cost(1, 0, 0);
    g.set_cost(0, 0, 2);
    g.set_cost(0, 0, 1);
    Bytes out;
    engine_ecs::BinaryWriter w(out);
    g.write_binary(w);
    // Width 2, height 1, two costs (1 and 0), version 3, then tag 0 for no tiers.
    EXPECT_EQ(out, (Bytes{0x02, 0x01, 0x02, 0x01, 0x00, 0x03, 0x00}));
    const auto back = decode_grid(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, g);
    // Grid equality leaves the version out, so it needs a check of its own.
    EXPECT_EQ(back->version(), 3u);

    // Both lists match the two cells, so the tiers are accepted and the version rises to 4. The
    // levels include a negative one and the highest an int8 can hold.
    ASSERT_TRUE(g.set_tiers({-1, 127}, {0, 3}));
    Bytes tiered;
    engine_ecs::BinaryWriter tw(tiered);
    g.write_binary(tw);
    // After version 4 come tag 1, two levels (0xff is -1, 0x7f is 127) and two ramp codes (0 and
    // 3), each list behind its length.
    EXPECT_EQ(tiered, (Bytes{0x02, 0x01, 0x02, 0x01, 0x00, 0x04, 0x01, 0x02, 0xff, 0x7f, 0x02, 0x00, 0x03}));
    const auto tiered_back = decode_grid(tiered);
    ASSERT_TRUE(tiered_back);
    EXPECT_EQ(*tiered_back, g);
    EXPECT_EQ(tiered_back->tiers()->levels, (std::vector<std::int8_t>{-1, 127}));
}

TEST(NavGridBinary, RefusesGridsThatBreakTheirShape) {
    struct Case {
        const char* what;
        Bytes bytes;
        DecodeError error;
    };
    // Each entry reads as width, height, cost list, version, tiers tag and, with tag 1, levels and
    // ramps. The first three fail while a field is being read. The others read through to the end
    // and fail on the length checks in from_parts, which is why they give Value. In "one level for
    // two cells" the costs and ramps fit and the level list alone is short.
    const Case cases[] = {
        {"tiers byte 2", {0x02, 0x01, 0x02, 0x01, 0x00, 0x03, 0x02}, DecodeError::BadOptionTag},
        {"ends early", {0x02, 0x01, 0x02, 0x01}, DecodeError::UnexpectedEnd},
        {"long varint", {0x80, 0x80, 0x80, 0x80, 0x80}, DecodeError::BadVarint},
        {"three costs for two cells", {0x02, 0x01, 0x03, 0x01, 0x00, 0x05, 0x00, 0x00}, DecodeError::Value},
        {"one cost for two cells", {0x02, 0x01, 0x01, 0x01, 0x00, 0x00}, DecodeError::Value},
        // 65536 x 65536 wraps to 0 in 32 bits and would pass as the empty cost list.
        {"cell count wraps", {0x80, 0x80, 0x04, 0x80, 0x80, 0x04, 0x00, 0x00, 0x00}, DecodeError::Value},
        {"cell count past 32 bits",
         {0xff, 0xff, 0xff, 0xff, 0x0f, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00, 0x00, 0x00},
         DecodeError::Value},
        {"one level for two cells",
         {0x02, 0x01, 0x02, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00},
         DecodeError::Value},
        {"ramps short",
         {0x02, 0x01, 0x02, 0x01, 0x01, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00},
         DecodeError::Value},
    };
    for (const Case& c : cases) {
        const auto g = decode_grid(c.bytes);
        // Must stop the test on failure, because error() may only be asked of a result that holds
        // no value.
        ASSERT_FALSE(g) << c.what;
        EXPECT_EQ(g.error(), c.error) << c.what;
    }
}

// The world of the load command: the registrations only, at another rate and seed.
World bare_world(SnapshotRegistry& registry, std::uint32_t hz = 30) {
    // Rate and seed differ from the saved world's, so matching values after a load can only have
    // come from the bytes.
    World w(*engine_core::TickRate::new_(hz), 0);
    (void)registry.register_serializable<Walker>(w.ecs, "test.walker");
    (void)registry.register_serializable<Heading>(w.ecs, "test.heading");
    return w;
}

TEST(FullSnapshot, RestoredRunContinuesChecksumForChecksum) {
    SnapshotRegistry reg_a;
    World a = scenario_world(8, &reg_a);
    const Schedule s = scenario_schedule();
    EventLog log_a;
    for (int i = 0; i < 500; ++i) step(a, s, {}, log_a);
    // Guards against an empty comparison: the saved state must hold several entities and an edited
    // grid before the round trip proves much.
    ASSERT_GT(a.ecs.live_entities().size(), 3u);
    ASSERT_GT(a.nav().version(), 0u);
    const auto bytes = save_full(a, reg_a);
    ASSERT_TRUE(bytes) << bytes.error().to_text();

    // The fixed tables a world was built with are no part of its state: the bytes and the
    // checksum leave them out, and a load keeps the loading world's own.
    const auto table = std::make_shared<const std::vector<int>>(std::vector<int>{7});
    // Set after the first save, so equal bytes from the second save show that the table does not
    // reach them.
    a.resources().set(table);
    EXPECT_EQ(save_full(a, reg_a), bytes);

    SnapshotRegistry reg_b;
    World b = bare_world(reg_b);
    const auto own = std::make_shared<const std::vector<int>>(std::vector<int>{9});
    b.resources().set(own);
    const auto loaded = load_full(b, reg_b, *bytes);
    ASSERT_TRUE(loaded) << loaded.error().to_text();
    // Compares addresses: the loading world must still hold its own table with 9, neither dropped
    // nor swapped for the other world's 7.
    EXPECT_EQ(b.resources().find<std::vector<int>>(), own.get());
    EXPECT_EQ(b.tick, 500u);
    EXPECT_EQ(b.seed(), 8u);
    EXPECT_EQ(b.tick_rate().hz(), 60u);
    EXPECT_EQ(b.nav(), a.nav());
    // The grid comparison above would pass with a different version, and so would the checksum,
    // since the grid hashes no version.
    EXPECT_EQ(b.nav().version(), a.nav().version());
    EXPECT_EQ(b.flow_cache().lookups(), 0u);
    EXPECT_EQ(b.path_scratch().searches, 0u);
    EXPECT_EQ(checksum(b), checksum(a));
    // Saving the loaded world must give the same bytes again, so no saved field was lost or
    // altered on the way in.
    EXPECT_EQ(save_full(b, reg_b), bytes);

    EventLog log_b;
    // Both worlds take the same steps from tick 500 to 600. Comparing after every step names the
    // first tick at which they part.
    for (int i = 0; i < 100; ++i) {
        step(a, s, {}, log_a);
        step(b, s, {}, log_b);
        ASSERT_EQ(checksum(b), checksum(a)) << "tick " << a.tick;
    }
    EXPECT_EQ(save_full(b, reg_b), save_full(a, reg_a));
}

TEST(FullSnapshot, FreshWorldBytesAndTheirReload) {
    World fresh(*engine_core::TickRate::new_(60), 0);
    SnapshotRegistry none;
    const auto bytes = save_full(fresh, none);
    ASSERT_TRUE(bytes);
    // 0x06 is the length of the store bytes, the six zeros are those bytes, and the last zero is
    // the tick.
    Bytes want{0x06, 0, 0, 0, 0, 0, 0, 0x00};  // six-byte empty store, tick 0
    engine_ecs::BinaryWriter w(want);
    w.u64(fresh.rng_state());
    w.u64(fresh.rng_increment());
    // The empty grid takes five zeros: width, height, cost length, version and tiers tag. The
    // sixth is the seed, and 0x3c is 60.
    want.insert(want.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3c});  // empty grid, seed 0, 60 hz
    EXPECT_EQ(*bytes, want);

    // Starts at 30 hz with seed 5 so that the 60 hz and seed 0 expected below must come from the
    // load.
    World into(*engine_core::TickRate::new_(30), 5);
    Bytes padded = *bytes;
    padded.insert(padded.end(), {0xde, 0xad, 0xbe, 0xef});  // ignored after the last field
    ASSERT_TRUE(load_full(into, none, padded));
    EXPECT_EQ(into.tick, 0u);
    EXPECT_EQ(into.rng_state(), fresh.rng_state());
    EXPECT_EQ(into.rng_increment(), fresh.rng_increment());
    EXPECT_EQ(into.seed(), 0u);
    EXPECT_EQ(into.tick_rate().hz(), 60u);
    EXPECT_EQ(save_full(into, none), bytes);
}

TEST(FullSnapshot, EvenIncrementIsMadeOdd) {
    World fresh(*engine_core::TickRate::new_(60), 0);
    SnapshotRegistry none;
    auto snapshot = *FullSnapshot::decode(*save_full(fresh, none));
    // Ends in the hex digit e, so its lowest bit is clear. Encoding keeps it as it is; load_full
    // sets the bit, and the last digit becomes f.
    snapshot.rng_increment = 0x14057b7ef767814eull;
    World into(*engine_core::TickRate::new_(60), 0);
    ASSERT_TRUE(load_full(into, none, snapshot.encode()));
    EXPECT_EQ(into.rng_increment(), 0x14057b7ef767814full);
}

// Everything a failed load must leave as it was.
struct Observed {
    ChecksumReport report;
    // The version is kept apart from the grid because comparing two grids ignores it.
    std::uint64_t tick, seed, version, lookups;
    std::uint32_t hz;
    std::size_t live;
    NavGrid nav;
    bool operator==(const Observed&) const = default;
};
Observed observe(const World& w) {
    return {checksum(w),
            w.tick,
            w.seed(),
            w.nav().version(),
            w.flow_cache().lookups(),
            w.tick_rate().hz(),
            w.ecs.live_entities().size(),
            w.nav()};
}

TEST(FullSnapshot, FailedLoadsLeaveTheWorldUntouched) {
    SnapshotRegistry reg_a;
    World a = scenario_world(8, &reg_a);
    const Schedule s = scenario_schedule();
    EventLog log;
    for (int i = 0; i < 60; ++i) step(a, s, {}, log);
    const Bytes good = *save_full(a, reg_a);
    const FullSnapshot decoded = *FullSnapshot::decode(good);

    // Changes one decoded field and encodes again, so the bytes stay well formed and only that
    // value can cause the refusal.
    const auto with = [&](auto change) {
        FullSnapshot copy = decoded;
        change(copy);
        return copy.encode();
    };
    // The full snapshot's bytes with the grid's own bytes replaced.
    const auto with_grid_bytes = [&](const Bytes& grid) {
        // Written by hand in encode's order, because a NavGrid cannot hold the mismatched lists
        // these cases need.
        Bytes out;
        engine_ecs::BinaryWriter w(out);
        w.bytes(decoded.world);
        w.u64(decoded.tick), w.u64(decoded.rng_state), w.u64(decoded.rng_increment);
        out.insert(out.end(), grid.begin(), grid.end());
        w.u64(decoded.seed), w.u32(decoded.tick_rate_hz);
        return out;
    };
    const std::string not_valid = "a full world snapshot is not valid binary: ";

    struct Case {
        const char* what;
        Bytes bytes;
        // Gives the world a live entity before the load.
        bool spawn_first;
        // Registers the second component with the store but with no serialiser.
        bool partial_registry;
        ErrorCode code;
        std::string message;
    };
    // The cases reach successive stages of load_full: decoding, the tick rate, the store's
    // contents and live entities. In "costs short of the cells" a 3 x 3 grid brings two costs
    // instead of nine. The last two use good bytes, so the world or the registry is what makes
    // them fail.
    const Case cases[] = {
        {"empty",
         {},
         false,
         false,
         ErrorCode::INVALID_ARGUMENT,
         not_valid + "Hit the end of buffer, expected more data"},
        {"tiers byte 2", with_grid_bytes({0x01, 0x01, 0x01, 0x01, 0x00, 0x02}), false, false,
         ErrorCode::INVALID_ARGUMENT, not_valid + "Found an Option discriminant that wasn't 0 or 1"},
        {"costs short of the cells", with_grid_bytes({0x03, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00}), false,
         false, ErrorCode::INVALID_ARGUMENT,
         not_valid + std::string(engine_ecs::describe(DecodeError::Value))},
        {"tick rate 0", with([](FullSnapshot& f) { f.tick_rate_hz = 0; }), false, false,
         ErrorCode::INVALID_TICK_RATE, "a tick rate of 0 hz is outside the accepted range 1..=1000"},
        {"tick rate 1001", with([](FullSnapshot& f) { f.tick_rate_hz = 1001; }), false, false,
         ErrorCode::INVALID_TICK_RATE, "a tick rate of 1001 hz is outside the accepted range 1..=1000"},
        {"live entity", good, true, false, ErrorCode::INVALID_ARGUMENT,
         "a world snapshot loads into a fresh world; this one already holds live entities"},
        {"block no serialiser covers", good, false, true, ErrorCode::SNAPSHOT_SCHEMA_MISMATCH,
         "the snapshot holds a component named \"test.heading\" that no serialiser covers"},
    };
    for (const Case& c : cases) {
        SnapshotRegistry reg;
        World w(*engine_core::TickRate::new_(30), 99);
        (void)reg.register_serializable<Walker>(w.ecs, "test.walker");
        // The type is still known to the store here, so the missing serialiser is the only
        // difference from the other cases.
        if (c.partial_registry)
            (void)w.ecs.register_<Heading>();
        else
            (void)reg.register_serializable<Heading>(w.ecs, "test.heading");
        // The lines from here to the random draws move the world away from its newly built state,
        // so a load that reset or partly replaced it would have something to disturb.
        w.set_nav(*NavGrid::filled(4, 4, 2));
        w.set_nav_cost(1, 1, 0);
        w.tick = 7;
        w.next_u32();
        (void)w.next_cell(0, 15);
        if (c.spawn_first) (void)w.ecs.insert(w.ecs.spawn(), Walker{1, 2, 3});
        const Observed before = observe(w);

        const auto r = load_full(w, reg, c.bytes);
        EXPECT_THAT(r, FailsWith(c.code, c.message)) << c.what;
        EXPECT_EQ(observe(w), before) << c.what;
    }
}

TEST(FullSnapshot, ARunningWorldGoesBackToAnEarlierState) {
    SnapshotRegistry reg;
    World w = scenario_world(8, &reg);
    const auto table = std::make_shared<const std::vector<int>>(std::vector<int>{7});
    w.resources().set(table);
    const Schedule s = scenario_schedule();
    EventLog log;
    for (int i = 0; i < 60; ++i) step(w, s, {}, log);
    // The state to return to, taken at tick 60; the world then runs on to tick 120.
    const Bytes at_60 = *save_full(w, reg);
    const ChecksumReport sum_60 = checksum(w);
    for (int i = 0; i < 60; ++i) step(w, s, {}, log);
    ASSERT_GT(w.ecs.live_entities().size(), 0u);

    // Bytes that do not load leave the running world as it was.
    const Observed before = observe(w);
    // Nine bytes cut the snapshot off long before its last field, so decoding fails and the
    // running world is not replaced.
    EXPECT_THAT(
        restore_full(w, reg, Bytes(at_60.begin(), at_60.begin() + 9)),
        FailsWith(ErrorCode::INVALID_ARGUMENT,
                  "a full world snapshot is not valid binary: Hit the end of buffer, expected more data"));
    EXPECT_EQ(observe(w), before);

    ASSERT_TRUE(restore_full(w, reg, at_60));
    EXPECT_EQ(w.tick, 60u);
    EXPECT_EQ(checksum(w), sum_60);
    // The same address shows that the table was handed to the replacement world by its shared
    // pointer, not rebuilt.
    EXPECT_EQ(w.resources().find<std::vector<int>>(), table.get());
    // It steps on under the same component ids as the world it replaced.
    for (int i = 0; i < 60; ++i) step(w, s, {}, log);
    // Replaying ticks 60 to 120 from the restored state must end at the checksum the first run had
    // at tick 120.
    EXPECT_EQ(observe(w).report, before.report);
}

}  // namespace
}  // namespace engine_sim
