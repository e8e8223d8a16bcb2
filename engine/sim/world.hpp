#pragma once
// The simulation world: the one value in which a deterministic match lives. It holds the
// entity-component store and the little state outside it (tick, random stream, navigation
// grid with its search caches, seed, tick rate). Everything that influences how a match
// unfolds lives here, so a saved, restored or replayed run continues bit for bit; the fixed
// tables the match was built with ride along in its resources, outside the saved state.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/time.hpp"
#include "engine/ecs/world.hpp"
#include "engine/sim/a_star.hpp"
#include "engine/sim/flow_field.hpp"
#include "engine/sim/nav_grid.hpp"
#include "engine/sim/random.hpp"
#include "engine/sim/system_scratch.hpp"
#include "engine/sim/world_resources.hpp"

namespace engine_ecs {
class SnapshotRegistry;
}

namespace engine_sim {

class World {
public:
    // A fresh store with no component types, tick 0, the stream seeded from `seed`, an empty
    // 0 x 0 grid and empty caches.
    World(engine_core::TickRate tick_rate, std::uint64_t seed);

    World(World&&) = default;
    World& operator=(World&&) = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Every entity and component of the simulation; systems do all component work through it.
    engine_ecs::World ecs;
    // Number of the tick the next step runs. Systems read it; only the step advances it and
    // only a full load replaces it.
    std::uint64_t tick = 0;

    // The random stream. Each draw advances it; the order of draws is part of the run.
    std::uint32_t next_u32() { return rng_.next_u32(); }
    std::uint32_t below(std::uint32_t n) { return rng_.below(n); }
    float range_f32(float lo, float hi) { return rng_.range_f32(lo, hi); }
    std::uint64_t rng_state() const { return rng_.state; }
    std::uint64_t rng_increment() const { return rng_.increment; }

    const NavGrid& nav() const { return nav_; }
    // Installs a new grid together with an empty flow-field cache: a new grid starts again at
    // version 0, so a field cached for the old one could otherwise answer for it.
    void set_nav(NavGrid grid);
    void set_nav_cost(std::uint32_t x, std::uint32_t y, std::uint8_t cost) { nav_.set_cost(x, y, cost); }

    // A* on the world's grid with the world's scratch.
    bool find_path(std::uint32_t start, std::uint32_t goal, std::vector<std::uint32_t>& path) {
        return a_star(nav_, path_scratch_, start, goal, path);
    }
    // The next cell from `from` toward `goal` through the world's flow-field cache.
    std::optional<std::uint32_t> next_cell(std::uint32_t goal, std::uint32_t from) {
        return flow_cache_.next_cell(nav_, path_scratch_, goal, from);
    }
    // Caches in the strict sense: they change the cost of searches, never their outcome, and
    // take no part in the checksum or the full snapshot.
    const PathScratch& path_scratch() const { return path_scratch_; }
    const FlowFieldCache& flow_cache() const { return flow_cache_; }
    // The storage the systems keep from tick to tick, of the same kind.
    SystemScratch& scratch() { return scratch_; }
    // The fixed values the match was built with (see `world_resources.hpp`).
    const WorldResources& resources() const { return resources_; }
    WorldResources& resources() { return resources_; }

    // Kept for reports and snapshots; never read back into the stream.
    std::uint64_t seed() const { return seed_; }
    engine_core::TickRate tick_rate() const { return tick_rate_; }

private:
    friend engine_core::Result<void> load_full(World& world, const engine_ecs::SnapshotRegistry& registry,
                                               std::span<const std::uint8_t> bytes);

    Pcg32 rng_;
    NavGrid nav_;
    PathScratch path_scratch_;
    FlowFieldCache flow_cache_;
    SystemScratch scratch_;
    WorldResources resources_;
    std::uint64_t seed_ = 0;
    engine_core::TickRate tick_rate_;
};

}  // namespace engine_sim
