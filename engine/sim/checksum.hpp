#pragma once
// The determinism fingerprint of a whole simulation world, with a fingerprint of the entities
// alone and counts that make a mismatch easier to read. Two runs that agree at every
// checkpoint went through identical states.

#include <cstdint>

namespace engine_sim {

class World;

struct ChecksumReport {
    // Entities, entity allocator, navigation grid and random stream.
    std::uint64_t checksum = 0;
    // Taken after the entities alone, from the same hasher.
    std::uint64_t entity_checksum = 0;
    std::uint32_t entity_count = 0;
    std::uint64_t component_values = 0;
    // Float values that were NaN anywhere in the walk (each mixed as the canonical NaN).
    std::uint32_t nan_fields = 0;

    bool operator==(const ChecksumReport&) const = default;
};

// Tick, seed, tick rate, the search caches and the event log are not mixed: equal states at
// different ticks have equal checksums.
ChecksumReport checksum(const World& world);

}  // namespace engine_sim
