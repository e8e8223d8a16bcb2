// Whole headless matches of the game: two computer sides on a small map, and a 500-unit battle.
// Reports ticks per second (a match should run at least 100x real time at 60 ticks/s, that is
// 6000 ticks/s) and the units alive over time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "engine/sim/schedule.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/kalmor3d/src/ai.hpp"
#include "spiele/kalmor3d/src/delivery.hpp"
#include "spiele/kalmor3d/src/parts.hpp"
#include "spiele/kalmor3d/src/placement.hpp"
#include "spiele/kalmor3d/src/systems.hpp"

namespace {

using namespace kalmor3d;

engine_sim::World fresh_world(std::uint32_t width, std::uint32_t height) {
    engine_sim::World world(*engine_core::TickRate::new_(60), 11);
    if (!parts::register_(world.ecs)) std::abort();
    world.set_nav(*engine_sim::NavGrid::filled(width, height, 2));
    return world;
}

void add_player(engine_sim::World& world, std::uint8_t player, std::uint32_t credits) {
    const auto id = world.ecs.spawn();
    (void)world.ecs.insert(id, parts::Treasury{player, credits, 0, 0});
    (void)world.ecs.insert(id, parts::ProductionQueue{});
}

engine_sim::World computer_match() {
    auto world = fresh_world(48, 32);
    engine_sim::EventLog scratch;
    for (std::uint32_t y = 0; y < 20; ++y) world.set_nav_cost(24, y, 0);
    std::vector<std::uint8_t> amounts(48 * 32, 0);
    for (std::uint32_t y = 24; y < 28; ++y)
        for (std::uint32_t x = 4; x < 44; ++x)
            if (x < 16 || x > 31) amounts[y * 48 + x] = 12;
    (void)world.ecs.insert(world.ecs.spawn(), parts::Field{48, amounts});
    (void)world.ecs.insert(world.ecs.spawn(), common::computer::Computer::with_difficulties({0, 1}, {2, 2}));
    for (std::uint8_t p = 0; p < 2; ++p) {
        const std::uint32_t x0 = p == 0 ? 4 : 41;
        add_player(world, p, 6000);
        rules::place_finished_building_anywhere(world, p, parts::BuildingKind::Base, 4 * 48 + x0, scratch);
        for (int i = 0; i < 3; ++i)
            rules::spawn_finished_unit(world, p, parts::UnitKind::Rifleman, static_cast<float>(x0 + i), 9.0f,
                                       scratch);
    }
    return world;
}

std::size_t units_alive(const engine_sim::World& world) {
    return world.ecs.collect<parts::Unit>().size();
}

void BM_ComputerMatch(benchmark::State& state) {
    const auto schedule = systems::schedule();
    bool printed = false;
    for (auto _ : state) {
        auto world = computer_match();
        engine_sim::EventLog log;
        std::vector<engine_sim::PlayerCommand> cmds;
        for (std::uint64_t t = 0; t < 7200; ++t) {
            cmds.clear();
            ai::all_computer_commands(world, cmds);
            engine_sim::step(world, *schedule, cmds, log);
            log.events.clear();
            if (!printed && t % 1200 == 0)
                std::printf("computer match: tick %llu, %zu units alive\n",
                            static_cast<unsigned long long>(t), units_alive(world));
        }
        printed = true;
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(7200.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputerMatch)->Unit(benchmark::kMillisecond);

void BM_Battle500(benchmark::State& state) {
    const auto schedule = systems::schedule();
    for (auto _ : state) {
        state.PauseTiming();
        auto world = fresh_world(96, 96);
        engine_sim::EventLog log;
        for (int i = 0; i < 500; ++i) {
            const std::uint8_t side = static_cast<std::uint8_t>(i % 2);
            const float x = static_cast<float>(side == 0 ? 20 + (i / 2) % 25 : 51 + (i / 2) % 25);
            const float y = static_cast<float>(20 + (i / 2) / 25 * 2);
            const auto kind = i % 3 == 0 ? parts::UnitKind::Tank : parts::UnitKind::Rifleman;
            const auto u = rules::spawn_finished_unit(world, side, kind, x, y, log);
            world.ecs.get_mut<parts::Order>(*u)->goal =
                40u * 96 + (side == 0 ? 70u : 25u);  // one group order per side
        }
        log.events.clear();
        state.ResumeTiming();
        for (int t = 0; t < 600; ++t) {
            engine_sim::step(world, *schedule, {}, log);
            log.events.clear();
        }
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(600.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Battle500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
