#pragma once
// The table that carries entity references from one world (or a prefab) into another: each
// carried source id maps to the id of its copy. A reference to an entity that was not carried is
// an error, never a silent pointer into the other world.

#include <optional>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_ecs {

class EntityRemap {
public:
    using Pair = std::pair<EntityId, EntityId>;  // (source, target)

    EntityRemap() = default;

    // Sorts by source; two pairs with the same source are refused, naming the smallest one.
    static engine_core::Result<EntityRemap> from_pairs(std::vector<Pair> pairs);

    std::optional<EntityId> resolve(EntityId source) const;
    engine_core::Result<EntityId> resolve_or_err(EntityId source) const;

    // Ascending by source.
    const std::vector<Pair>& pairs() const { return pairs_; }

private:
    std::vector<Pair> pairs_;
};

}  // namespace engine_ecs
