#pragma once
// A player's power supply: the percentage of its buildings' demand that their supply covers.
// 200 with no demand or with unlimited power; above that without a cap.

#include <cstdint>
#include <utility>
#include <vector>

#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

struct PowerBreakdown {
    std::int32_t supply = 0;
    std::int32_t demand = 0;
    std::int32_t percent = 0;
    bool operator==(const PowerBreakdown&) const = default;
};

struct PowerSums {
    PlayerId player = 0;
    std::int64_t supply = 0;
    std::int64_t demand = 0;
};

// The player entity's flags; false without a player entity or without `CheatFlags`.
bool unlimited_power(const World& world, PlayerId player);
bool instant_build(const World& world, PlayerId player);

std::int32_t power_supply(const World& world, PlayerId player);
PowerBreakdown power_breakdown(const World& world, PlayerId player);
// The sums of every building owner, in the order owners are first met.
std::vector<PowerSums> power_sums(const World& world);
// (player, percentage) for each triple, in the same order.
std::vector<std::pair<PlayerId, std::int32_t>> power_supply_cache(const World& world,
                                                                  const std::vector<PowerSums>& sums);

}  // namespace kalmor3d::rules
