/*
 * Checks the state report at three levels: the values gathered from a ready-made skirmish world,
 * the exact JSON text of a small hand-built world, and the edge cases of an empty world and of
 * name shortening. Checksums and random state are compared with fresh calls or spliced in from the
 * report itself, so these tests pin their place and format, not their values. Everything else is
 * written out literally.
 */
#include "engine/sim/demo/state_report.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/demo/skirmish.hpp"

namespace engine_sim::demo {
namespace {

// The result of new_ is dereferenced unchecked, so hz must be a rate that it accepts, such as the
// 30 and 60 used here.
engine_core::TickRate rate(std::uint32_t hz) {
    return *engine_core::TickRate::new_(hz);
}

TEST(StateReport, SkirmishAtTickZero) {
    auto world = skirmish(rate(60), 42);
    ASSERT_TRUE(world);
    auto s = schedule();
    ASSERT_TRUE(s);
    const StateReport r = report(*world, *s);
    const ChecksumReport sums = checksum(*world);

    EXPECT_EQ(r.tick, 0u);
    EXPECT_EQ(r.tick_rate_hz, 60u);
    EXPECT_EQ(r.seed, "0x000000000000002a");
    EXPECT_EQ(r.checksum, engine_core::to_hex64(sums.checksum));
    EXPECT_EQ(r.entity_checksum, engine_core::to_hex64(sums.entity_checksum));
    EXPECT_EQ(r.entity_count, 6u);
    // Six units with Position, Velocity, Health and Team each make 6 * 4 = 24 values.
    EXPECT_EQ(r.component_values, 24u);
    EXPECT_EQ(r.nan_fields, 0u);
    EXPECT_EQ(r.rng_state, engine_core::to_hex64(world->rng_state()));
    EXPECT_EQ(r.rng_increment, "0x14057b7ef767814f");
    EXPECT_EQ(r.schedule.size(), 9u);
    EXPECT_EQ(r.schedule.front(), "apply_commands");
    EXPECT_EQ(r.components, (std::vector<std::string>{"Position", "Velocity", "Health", "Team", "Lifetime",
                                                      "Cooldown", "Target", "Destination", "Held"}));
    ASSERT_EQ(r.entities.size(), 6u);
    for (std::uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const EntityState& e = r.entities[i];
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(e.generation, 0u);
        const float x = i % 2 == 0 ? -6.0f : 6.0f;
        // Each pair of units shares a row: i / 2 of 0, 1 and 2 gives y of -3, 0 and 3. The cast to
        // int comes before the subtraction because 0 - 1 would wrap in unsigned arithmetic.
        const float y = static_cast<float>(static_cast<int>(i / 2) - 1) * 3.0f;
        EXPECT_EQ(e.position, (std::array<float, 2>{x, y}));
        EXPECT_EQ(e.velocity, (std::array<float, 2>{0, 0}));
        EXPECT_EQ(e.destination, std::nullopt);
        EXPECT_FALSE(e.held);
        EXPECT_EQ(e.health, (std::array<std::int32_t, 2>{30, 30}));
        EXPECT_EQ(e.team, static_cast<std::uint8_t>(i % 2));
        EXPECT_EQ(e.lifetime, std::nullopt);
        EXPECT_EQ(e.cooldown, std::nullopt);
        EXPECT_EQ(e.target, std::nullopt);
    }
}

TEST(StateReport, JsonFormOfEveryKindOfRow) {
    World w(rate(30), 7);
    ASSERT_TRUE(register_components(w.ecs));
    // Spawned only to be despawned, so that b takes over index 0 with generation 1. Its row then
    // comes before that of a, although b was spawned later.
    const auto gone = w.ecs.spawn();
    const auto a = w.ecs.spawn();
    (void)w.ecs.despawn(gone);
    const auto b = w.ecs.spawn();  // index 0, generation 1
    (void)w.ecs.insert(a, Position{{std::numeric_limits<float>::quiet_NaN(), 0.1f}});
    (void)w.ecs.insert(a, Velocity{{std::numeric_limits<float>::infinity(), -2.5f}});
    (void)w.ecs.insert(a, Destination{{1e-7f, 16777216.0f}});
    (void)w.ecs.insert(a, Held{});
    (void)w.ecs.insert(a, Health{-5, 30});
    (void)w.ecs.insert(b, Team{1});
    (void)w.ecs.insert(b, Lifetime{89});
    (void)w.ecs.insert(b, Cooldown{4294967295u});
    (void)w.ecs.insert(b, Target{{3, 9}});
    // The tick is set by hand and no system runs, so the report shows just the values inserted
    // above.
    w.tick = 12;
    Schedule s;
    (void)s.add("only", [](World&, std::span<const PlayerCommand>, EventLog&) {});

    const StateReport r = report(w, s);
    // Only the NaN in Position counts. The infinity in Velocity does not, though both become null
    // in the JSON.
    EXPECT_EQ(r.nan_fields, 1u);
    // The 9 component values are five on a (Position, Velocity, Destination, Held, Health) and
    // four on b (Team, Lifetime, Cooldown, Target). Target names entity 3, which does not exist
    // here, and is still written unchanged.
    const std::string expected = R"({
  "tick": 12,
  "tick_rate_hz": 30,
  "seed": "0x0000000000000007",
  "checksum": ")" + r.checksum + R"(",
  "entity_checksum": ")" + r.entity_checksum +
                                 R"(",
  "entity_count": 2,
  "component_values": 9,
  "nan_fields": 1,
  "rng_state": ")" + r.rng_state +
                                 R"(",
  "rng_increment": "0x14057b7ef767814f",
  "schedule": [
    "only"
  ],
  "components": [
    "Position",
    "Velocity",
    "Health",
    "Team",
    "Lifetime",
    "Cooldown",
    "Target",
    "Destination",
    "Held"
  ],
  "entities": [
    {
      "index": 0,
      "generation": 1,
      "position": null,
      "velocity": null,
      "destination": null,
      "held": false,
      "health": null,
      "team": 1,
      "lifetime": 89,
      "cooldown": 4294967295,
      "target": [
        3,
        9
      ]
    },
    {
      "index": 1,
      "generation": 0,
      "position": [
        null,
        0.1
      ],
      "velocity": [
        null,
        -2.5
      ],
      "destination": [
        1e-07,
        16777216
      ],
      "held": true,
      "health": [
        -5,
        30
      ],
      "team": null,
      "lifetime": null,
      "cooldown": null,
      "target": null
    }
  ]
})";
    EXPECT_EQ(to_json(r), expected);
}

TEST(StateReport, EmptyWorldAndShortNames) {
    // No components are registered, which is why the components list is empty along with the
    // others.
    World w(rate(60), 0);
    const StateReport r = report(w, Schedule{});
    EXPECT_EQ(r.entity_count, 0u);
    EXPECT_EQ(r.component_values, 0u);
    // Two characters for 0x and sixteen hex digits.
    EXPECT_EQ(r.checksum.size(), 18u);
    const std::string json = to_json(r);
    EXPECT_NE(json.find("\"schedule\": [],\n  \"components\": [],\n  \"entities\": []\n}"), std::string::npos)
        << json;

    struct Case {
        std::string_view path, name;
    };
    // A single colon is no separator, and a path that ends in "::" has an empty short name.
    for (const Case c : {Case{"engine_sim::demo::Position", "Position"}, Case{"Plain", "Plain"},
                         Case{"ends::", ""}, Case{"a:b", "a:b"}, Case{"", ""}})
        EXPECT_EQ(short_name(c.path), c.name);
}

}  // namespace
}  // namespace engine_sim::demo
