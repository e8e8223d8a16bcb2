// The sprite list of a 500-unit match with buildings, shadows, health bars and a heading store that
// sees the units move every frame. Reports quads per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/render/2d/grid.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/look/sprites.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace {

using namespace kalmor3d;

// Holds the world the sprite list is drawn from: the constructor fills it once, and step() then
// changes the tick and the units' x. The parts are registered before any entity is spawned, and a
// failed registration aborts, since the inserts below drop their results.
struct Battle {
    engine_sim::World world{*engine_core::TickRate::new_(60), 3};
    std::vector<engine_ecs::EntityId> units;

    Battle() {
        if (!parts::register_(world.ecs)) std::abort();
        catalog::hold(world, catalog::shipped());
        world.set_nav(*engine_sim::NavGrid::filled(64, 64, 1));
        // Rows of 25, 2 apart in x and 3 in y, with the second player's units shifted by 1. Unit
        // 37 is in column 12, row 1, player 1, so it stands at (25, 3). Health runs from 50 to 249
        // of 250, so no unit is at full health.
        for (std::uint32_t i = 0; i < 500; ++i) {
            const auto id = world.ecs.spawn();
            const auto player = static_cast<std::uint8_t>(i % 2);
            (void)world.ecs.insert(id, parts::Owner{player});
            (void)world.ecs.insert(id, parts::Position{static_cast<float>(i % 25) * 2.0f + player * 1.0f,
                                                       static_cast<float>(i / 25) * 3.0f});
            (void)world.ecs.insert(id, parts::Unit{parts::ALL_UNIT_KINDS[i % parts::UNIT_KIND_COUNT]});
            (void)world.ecs.insert(id, parts::Health{static_cast<std::int32_t>(50 + i % 200), 250});
            units.push_back(id);
        }
        // Four rows of six, from y = 60 down to 51, so they overlap the last unit rows (y = 51 to
        // 57). Their ids are not kept, which is why step() leaves buildings standing.
        for (std::uint32_t i = 0; i < 24; ++i) {
            const auto id = world.ecs.spawn();
            (void)world.ecs.insert(id, parts::Owner{static_cast<std::uint8_t>(i % 2)});
            (void)world.ecs.insert(
                id, parts::Position{static_cast<float>(i % 6) * 10.0f, 60.0f - (i / 6) * 3.0f});
            parts::Building b;
            b.kind = parts::ALL_BUILDING_KINDS[i % parts::BUILDING_KIND_COUNT];
            (void)world.ecs.insert(id, b);
            (void)world.ecs.insert(id, parts::Health{500, 1000});
        }
    }
    // Dereferences each position unchecked, so the units must stay alive and keep their Position.
    void step() {
        ++world.tick;
        for (const auto id : units) world.ecs.get_mut<parts::Position>(id)->x += 0.05f;
    }
};

void BM_SpriteList500Units(benchmark::State& state) {
    Battle battle;
    const auto view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 1920, 1080, 25, 30, 1);
    // Both live outside the loop: the headings carry over from frame to frame, and the cleared
    // quads keep their capacity.
    look::HeadingStore headings;
    look::Quads quads;
    std::uint64_t total = 0;
    for (auto _ : state) {
        battle.step();
        quads.clear();
        look::sprites_with_headings(battle.world, view, 5, 48, headings, true, quads);
        benchmark::DoNotOptimize(quads.data());
        total += quads.size();
    }
    state.counters["quads_per_second"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    // The size of the last list built, not an average.
    state.counters["quads_per_list"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_SpriteList500Units)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
