/*
 * Feeds a single hasher the world's entities, allocator, navigation grid and random state, in that
 * order. The entity checksum is read part-way and the hasher then carries on, so moving a write
 * changes the final value.
 */
#include "engine/sim/checksum.hpp"

#include "engine/core/checksum.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim {

ChecksumReport checksum(const World& world) {
    engine_core::ChecksumHasher hasher;
    ChecksumReport report;
    const engine_ecs::WalkCounts walked = world.ecs.write_entity_checksum(hasher);
    report.entity_count = walked.entities;
    report.component_values = walked.values;
    report.entity_checksum = hasher.finish();
    world.ecs.write_allocator_checksum(hasher);
    world.nav().write_checksum(hasher);
    hasher.write_u64(world.rng_state());
    hasher.write_u64(world.rng_increment());
    report.checksum = hasher.finish();
    report.nan_fields = hasher.nan_count();
    return report;
}

}  // namespace engine_sim
