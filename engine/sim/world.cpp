/*
 * Seeds a new world's random stream, and replaces the grid while leaving the path scratch as it
 * was.
 */
#include "engine/sim/world.hpp"

#include <utility>

namespace engine_sim {

World::World(engine_core::TickRate tick_rate, std::uint64_t seed)
    : rng_(Pcg32::seeded(seed)), seed_(seed), tick_rate_(tick_rate) {}

void World::set_nav(NavGrid grid) {
    nav_ = std::move(grid);
    flow_cache_ = FlowFieldCache();
}

}  // namespace engine_sim
