#pragma once
// Save and restore of the whole simulation state: the store as world snapshot bytes, and
// beside it the tick, the random stream, the navigation grid, the seed and the tick rate. A
// restored world steps on exactly as the saved one would have, checksum for checksum.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/sim/nav_grid.hpp"

namespace engine_sim {

class World;

// The bytes are these fields in this order, with no magic, version or overall length; a
// reader ignores whatever follows the last field.
struct FullSnapshot {
    std::vector<std::uint8_t> world;
    std::uint64_t tick = 0;
    std::uint64_t rng_state = 0;
    std::uint64_t rng_increment = 0;
    NavGrid nav;
    std::uint64_t seed = 0;
    std::uint32_t tick_rate_hz = 0;

    std::vector<std::uint8_t> encode() const;
    static engine_core::Result<FullSnapshot, engine_ecs::DecodeError> decode(
        std::span<const std::uint8_t> bytes);

    bool operator==(const FullSnapshot&) const = default;
};

// The registry must cover every component the world's entities hold. The world is not changed.
engine_core::Result<std::vector<std::uint8_t>> save_full(const World& world,
                                                         const engine_ecs::SnapshotRegistry& registry);

// Loads into a fresh world built like the saved one (same component types in the same order,
// no live entities). The tick rate, seed and everything else take the saved values and the
// search caches start empty. Every check runs before anything is replaced, so a failed load
// leaves the world exactly as it was.
engine_core::Result<void> load_full(World& world, const engine_ecs::SnapshotRegistry& registry,
                                    std::span<const std::uint8_t> bytes);

// Goes back to a saved state while entities live: loads into a fresh world of the running one's
// component types (in its order, so under its ids) and fixed tables, which replaces the running
// world only when every byte has loaded. A failed load leaves the running world as it was.
engine_core::Result<void> restore_full(World& running, const engine_ecs::SnapshotRegistry& registry,
                                       std::span<const std::uint8_t> bytes);

}  // namespace engine_sim
