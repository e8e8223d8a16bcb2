#pragma once
// The rule of a game the process tests and scripts/check-builds scaffold with `new` and build
// themselves, and which the test runs in its own process as well: one entity whose float halves
// every tick. From tick 127 to 149 the value is below the smallest normal float and above zero,
// so a process that flushes subnormals to zero (what linking crtfastmath.o does) reaches another
// checksum than the engine's there; from tick 150 on both hold zero. Beside it a float takes one
// multiply-add a tick whose product is inexact, so a build that fuses the two into one rounding
// parts from the engine's checksum from the first ticks on.

#include <span>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace halving_rule {

// The multiply-add; with HALVING_RULE_OWN_LIBRARY defined it is compiled in halving_mix.cpp, a
// library of the game's own that links nothing of the engine.
#ifdef HALVING_RULE_OWN_LIBRARY
float mix(float x, float a, float b);
#else
inline float mix(float x, float a, float b) {
    return x * a + b;
}
#endif

struct Halving {
    static constexpr std::string_view REGISTRY_NAME = "halving_rule::Halving";
    float value = 1;
    float mixed = 1;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_f32(value);
        h.write_f32(mixed);
    }
};

inline engine_core::Result<engine_sim::World> world(engine_core::TickRate rate, std::uint64_t seed) {
    engine_sim::World world(rate, seed);
    ENGINE_TRY(world.ecs.register_<Halving>());
    ENGINE_TRY(world.ecs.spawn_with(Halving{}));
    return world;
}

inline engine_core::Result<engine_sim::Schedule> schedule() {
    engine_sim::Schedule schedule;
    ENGINE_TRY(schedule.add(
        "halve", [](engine_sim::World& w, std::span<const engine_sim::PlayerCommand>, engine_sim::EventLog&) {
            w.ecs.for_each<Halving>([](engine_ecs::EntityId, Halving& h) {
                h.value *= 0.5f;
                h.mixed = mix(h.mixed, 0.9999f, 0.3f);
            });
        }));
    return schedule;
}

}  // namespace halving_rule
