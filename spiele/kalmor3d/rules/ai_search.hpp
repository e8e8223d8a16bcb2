#pragma once
// The computer player's questions about the world: a building site near its base, the nearest
// enemy building, an idle scout, a stuck harvester with a better goal, a busy production post.
// They only read the world; their search orders and tie-breaks keep two runs making one choice.

#include <cstdint>
#include <optional>
#include <utility>

#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::ai {

using engine_ecs::EntityId;
using engine_sim::World;
using rules::PlayerId;

// Rings 1 to 10 around the centre (never the centre itself). With `clear_of_units` a site whose
// footprint covers a unit is passed over: the computer player's buildings must not wall its own
// units in, since placement itself lets a footprint cover them.
std::optional<std::uint32_t> buildable_tile_near(const World& world, std::uint32_t centre,
                                                 std::uint32_t width, std::uint32_t height, bool near,
                                                 PlayerId player, bool clear_of_units);
std::optional<std::uint32_t> enemy_target(const World& world, PlayerId player, std::uint32_t from);
std::optional<EntityId> idle_scout(const World& world, PlayerId player);
std::optional<std::pair<EntityId, std::uint32_t>> stuck_harvester(const World& world, PlayerId player);
bool post_busy(const World& world, PlayerId player, std::uint8_t post);

}  // namespace kalmor3d::ai
