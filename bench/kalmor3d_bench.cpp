// Whole headless matches of the game: two computer sides on a small map, and battles of 500 to
// 4 000 units. Reports ticks per second (a match should run at least 100x real time at 60
// ticks/s, that is 6000 ticks/s) and the units alive over time.
//
// The battle of 500 units with one goal per side is the reference: the same battle with 32
// goals should tick within 1.5x of its time (the walkers' goals may interleave any way without a
// lookup rebuilding a field), and with 32 goals that move every 60 ticks within 1.3x (a field for
// a moved goal is built quickly); the summary prints both ratios of median CPU times. The growing
// battle's time per tick should grow at most linearly: BM_BattleGrowth prints the exponent
// between 1 000 and 4 000 units.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/median_reporter.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/kalmor3d/rules/ai.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/rules/systems.hpp"

namespace {

// This thread's CPU time: the machine may be busy, and wall time would count the waits.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using namespace kalmor3d;

engine_sim::World fresh_world(std::uint32_t width, std::uint32_t height) {
    engine_sim::World world(*engine_core::TickRate::new_(60), 11);
    if (!parts::register_(world.ecs)) std::abort();
    catalog::hold(world, catalog::shipped());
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
                std::fprintf(stderr, "computer match: tick %llu, %zu units alive\n",
                             static_cast<unsigned long long>(t), units_alive(world));
        }
        printed = true;
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(7200.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputerMatch)->Unit(benchmark::kMillisecond);

constexpr int BATTLE_TICKS = 600;

// The battlefield grows with the armies, so that every unit has as many neighbours whatever the
// size: a side of 96 tiles for 500 units, and as much more as keeps the area per unit.
std::uint32_t field_side(int units) {
    return static_cast<std::uint32_t>(std::ceil(96.0 * std::sqrt(std::max(units, 500) / 500.0)));
}

// One group order per side.
std::uint32_t side_goal(std::uint32_t side_tiles, std::uint8_t side) {
    const float scale = static_cast<float>(side_tiles) / 96.0f;
    const auto y = static_cast<std::uint32_t>(40.0f * scale);
    const auto x = static_cast<std::uint32_t>((side == 0 ? 70.0f : 25.0f) * scale);
    return y * side_tiles + x;
}

// `groups` groups per side, each sent to its own cell of a band ahead of its side; every
// `period` ticks all goals move one cell on.
std::uint32_t group_goal(std::uint8_t side, int unit, int groups, int tick, int period) {
    const int group = (unit / 2) % groups;
    const int shift = period > 0 ? tick / period : 0;
    const std::uint32_t x = (side == 0 ? 60u : 20u) + static_cast<std::uint32_t>((group % 4) * 3 + shift % 3);
    const std::uint32_t y = 10u + static_cast<std::uint32_t>((group / 4) * 9 + shift % 5);
    return y * 96 + x;
}

// The 500-unit layout, scaled with the field: units alternate sides, each side a block of
// columns a tile apart and rows two tiles apart.
engine_sim::World battle_world(int units, engine_sim::EventLog& log) {
    const std::uint32_t side_tiles = field_side(units);
    const float scale = static_cast<float>(side_tiles) / 96.0f;
    auto world = fresh_world(side_tiles, side_tiles);
    const int columns = static_cast<int>(std::lround(25.0f * scale));
    for (int i = 0; i < units; ++i) {
        const std::uint8_t side = static_cast<std::uint8_t>(i % 2);
        const float left = std::floor((side == 0 ? 20.0f : 51.0f) * scale);
        const float x = left + static_cast<float>((i / 2) % columns);
        const float y = std::floor(20.0f * scale) + static_cast<float>((i / 2) / columns * 2);
        const auto kind = i % 3 == 0 ? parts::UnitKind::Tank : parts::UnitKind::Rifleman;
        (void)rules::spawn_finished_unit(world, side, kind, x, y, log);
    }
    log.events.clear();
    return world;
}

void give_goals(engine_sim::World& world, int groups, int tick, int period) {
    int i = 0;
    for (const auto& [id, unit, owner] : world.ecs.collect<parts::Unit, parts::Owner>()) {
        (void)unit;
        const std::uint32_t goal = groups == 1 ? side_goal(world.nav().width(), owner.player)
                                               : group_goal(owner.player, i, groups, tick, period);
        if (auto* order = world.ecs.get_mut<parts::Order>(id)) order->goal = goal;
        ++i;
    }
}

// Arguments: units, goals per side, ticks between goal moves (0: never).
void run_battle(benchmark::State& state, int units, int groups, int period) {
    const auto schedule = systems::schedule();
    std::uint64_t rebuilds = 0, expanded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine_sim::EventLog log;
        auto world = battle_world(units, log);
        give_goals(world, groups, 0, period);
        state.ResumeTiming();
        for (int t = 0; t < BATTLE_TICKS; ++t) {
            if (period > 0 && t > 0 && t % period == 0) give_goals(world, groups, t, period);
            engine_sim::step(world, *schedule, {}, log);
            log.events.clear();
        }
        rebuilds += world.flow_cache().rebuilds();
        expanded += world.path_scratch().flow_expanded;
    }
    const double ticks = static_cast<double>(BATTLE_TICKS) * static_cast<double>(state.iterations());
    state.counters["ticks_per_second"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["rebuilds_per_tick"] = static_cast<double>(rebuilds) / ticks;
    state.counters["cells_expanded_per_tick"] = static_cast<double>(expanded) / ticks;
}

// The CPU seconds of one battle's ticks, its world set up untimed (arguments as run_battle's).
double battle_seconds(const engine_sim::Schedule& schedule, int units, int groups, int period) {
    engine_sim::EventLog log;
    auto world = battle_world(units, log);
    give_goals(world, groups, 0, period);
    const double start = cpu_seconds();
    for (int t = 0; t < BATTLE_TICKS; ++t) {
        if (period > 0 && t > 0 && t % period == 0) give_goals(world, groups, t, period);
        engine_sim::step(world, schedule, {}, log);
        log.events.clear();
    }
    return cpu_seconds() - start;
}

// The battle with 32 moving goals and the one-goal battle by turns, so that both see the same
// machine; the ratio of their median CPU times is the figure the 1.3x target is about (the
// summary's ratios come from runs one after the other).
void BM_MovingGoalsOverOneGoal(benchmark::State& state) {
    const auto schedule = systems::schedule();
    std::vector<double> one, moving;
    for (auto _ : state) {
        one.push_back(battle_seconds(*schedule, 500, 1, 0));
        moving.push_back(battle_seconds(*schedule, 500, 16, 60));
    }
    const double ratio = bench::median(moving) / bench::median(one);
    state.counters["moving_over_one"] = ratio;
    std::fprintf(
        stderr,
        "32 moving goals / one goal, median CPU times of %zu battles each: %.1f ms / %.1f ms = %.2fx\n",
        one.size(), bench::median(moving) * 1e3, bench::median(one) * 1e3, ratio);
}
BENCHMARK(BM_MovingGoalsOverOneGoal)->Unit(benchmark::kMillisecond)->Iterations(9);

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
            world.ecs.get_mut<parts::Order>(*u)->goal = side_goal(96, side);
        }
        log.events.clear();
        state.ResumeTiming();
        for (int t = 0; t < BATTLE_TICKS; ++t) {
            engine_sim::step(world, *schedule, {}, log);
            log.events.clear();
        }
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(600.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Battle500)->Unit(benchmark::kMillisecond);

// 32 distinct goals: 16 per side.
void BM_Battle500Goals32(benchmark::State& state) {
    run_battle(state, 500, 16, 0);
}
BENCHMARK(BM_Battle500Goals32)->Unit(benchmark::kMillisecond);

void BM_Battle500Goals32Moving(benchmark::State& state) {
    run_battle(state, 500, 16, 60);
}
BENCHMARK(BM_Battle500Goals32Moving)->Unit(benchmark::kMillisecond);

void BM_BattleGrowing(benchmark::State& state) {
    run_battle(state, static_cast<int>(state.range(0)), 1, 0);
}
BENCHMARK(BM_BattleGrowing)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The growth exponent of the time per tick, from one timed battle per size in this run, on
// battlefields that grow with the armies.
void BM_BattleGrowth(benchmark::State& state) {
    const auto schedule = systems::schedule();
    const auto seconds_per_tick = [&](int units) {
        return battle_seconds(*schedule, units, 1, 0) / BATTLE_TICKS;
    };
    double exponent = 0.0;
    for (auto _ : state) {
        const double small = seconds_per_tick(1000), large = seconds_per_tick(4000);
        exponent = std::log(large / small) / std::log(4.0);
        std::fprintf(stderr,
                     "battle growth: 1000 units %.3f ms/tick, 4000 units %.3f ms/tick, exponent %.2f\n",
                     small * 1e3, large * 1e3, exponent);
    }
    state.counters["exponent_1000_to_4000"] = exponent;
}
BENCHMARK(BM_BattleGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    reporter.add_ratio("goals32_over_battle500", "BM_Battle500Goals32", "BM_Battle500");
    reporter.add_ratio("goals32_moving_over_battle500", "BM_Battle500Goals32Moving", "BM_Battle500");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double reference = reporter.seconds("BM_Battle500");
    for (const char* name : {"BM_Battle500Goals32", "BM_Battle500Goals32Moving"}) {
        const double t = reporter.seconds(name);
        if (reference > 0 && t >= 0)
            std::fprintf(stderr, "%-26s / BM_Battle500, median CPU times: %.2fx\n", name, t / reference);
    }
    benchmark::Shutdown();
    return 0;
}
