// The bulk reads that never change the world, and the checksum walk.
#include <algorithm>

#include "engine/ecs/world.hpp"

namespace engine_ecs {

// Appends the rows of each matching archetype whole, so the result is grouped by mask and is not
// in id order across groups.
std::vector<EntityId> World::entities_with(ComponentMask mask) const {
    settle_all();
    std::vector<EntityId> out;
    for (std::uint32_t a : mask_order_) {
        const Archetype& arch = archetype_at(a);
        if (!arch.mask().contains(mask)) continue;
        out.insert(out.end(), arch.entities().begin(), arch.entities().end());
    }
    return out;
}

std::vector<EntityId> World::live_entities() const {
    settle_all();
    std::vector<EntityId> out;
    out.reserve(live_count_.value);
    for (std::uint32_t a : mask_order_) {
        const Archetype& arch = archetype_at(a);
        out.insert(out.end(), arch.entities().begin(), arch.entities().end());
    }
    // Archetypes follow one another by mask, so their ids can interleave. The linear check spares
    // the sort when they happen to ascend already.
    if (out.size() >= 2 && !std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    return out;
}

// Visits entities in id order, so the checksum does not depend on the order of the archetypes.
// Each visit carries its archetype and row, because after the sort the position no longer tells
// where the values are.
WalkCounts World::write_entity_checksum(engine_core::ChecksumHasher& hasher) const {
    struct Visit {
        EntityId id;
        std::uint32_t archetype;
        std::uint32_t row;
    };
    settle_all();
    std::vector<Visit> visits;
    visits.reserve(live_count_.value);
    for (std::uint32_t a : mask_order_) {
        const std::span<const EntityId> entities = archetype_at(a).entities();
        for (std::size_t r = 0; r < entities.size(); ++r)
            visits.push_back(Visit{entities[r], a, static_cast<std::uint32_t>(r)});
    }
    // No two live entities share an id, so the unstable sort has just one possible result.
    auto by_id = [](const Visit& x, const Visit& y) { return x.id < y.id; };
    if (!std::is_sorted(visits.begin(), visits.end(), by_id)) std::sort(visits.begin(), visits.end(), by_id);
    WalkCounts counts;
    counts.entities = static_cast<std::uint32_t>(visits.size());
    hasher.write_u32(counts.entities);
    for (const Visit& v : visits) {
        hasher.write_u32(v.id.index);
        hasher.write_u32(v.id.generation);
        // The sum of values is only returned; the entity count is hashed as well.
        counts.values += archetypes_[v.archetype].write_row_checksum(v.row, hasher);
    }
    return counts;
}

}  // namespace engine_ecs
