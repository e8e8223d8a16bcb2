/*
 * Works out each player's power as a percentage of supply over demand, from the catalog energy of
 * the buildings they own. Sums are kept wide and narrowed to 32 bits at the end. The
 * unlimited_power flag, read from the player's treasury entity, replaces the percentage with 200
 * but leaves the sums alone. For many players, power_sums gathers all totals in one pass and
 * power_supply_cache turns them into percentages.
 */
#include "spiele/kalmor3d/rules/power.hpp"

#include <algorithm>
#include <limits>

#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::rules {

namespace {

// Null when the player has no treasury or it carries no flags; both callers treat that as the
// cheat being off.
const parts::CheatFlags* flags_of(const World& world, PlayerId player) {
    const auto t = treasury_of(world, player);
    return t ? world.ecs.get<parts::CheatFlags>(t->first) : nullptr;
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// No demand counts as 200, which also avoids dividing by zero. Multiplying first keeps the
// fraction: 50 over 80 gives 62, cut down from 62.5. 200 is no ceiling, as 500 over 100 gives 500.
std::int32_t percent_of(std::int64_t supply, std::int64_t demand) {
    return demand == 0 ? 200 : clamp32(supply * 100 / demand);
}

PowerSums sums_of(const World& world, PlayerId player) {
    PowerSums s{player, 0, 0};
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (o.player != player) continue;
        const std::int64_t e = catalog::of(world).building(b.kind).energy;
        if (e > 0) s.supply += e;
        // Negative energy is consumption; subtracting it keeps demand positive, so -30 adds 30.
        if (e < 0) s.demand -= e;
    }
    return s;
}

}  // namespace

bool unlimited_power(const World& world, PlayerId player) {
    const auto* f = flags_of(world, player);
    return f != nullptr && f->unlimited_power;
}

bool instant_build(const World& world, PlayerId player) {
    const auto* f = flags_of(world, player);
    return f != nullptr && f->instant_build;
}

std::int32_t power_supply(const World& world, PlayerId player) {
    if (unlimited_power(world, player)) return 200;
    const auto s = sums_of(world, player);
    return percent_of(s.supply, s.demand);
}

PowerBreakdown power_breakdown(const World& world, PlayerId player) {
    const auto s = sums_of(world, player);
    const std::int32_t percent =
        s.demand == 0 || unlimited_power(world, player) ? 200 : percent_of(s.supply, s.demand);
    return {clamp32(s.supply), clamp32(s.demand), percent};
}

// Players appear in the order their first building is met. One with no buildings has no entry,
// while a building of zero energy still creates one.
std::vector<PowerSums> power_sums(const World& world) {
    std::vector<PowerSums> out;
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        auto it =
            std::find_if(out.begin(), out.end(), [&](const PowerSums& s) { return s.player == o.player; });
        // insert may move the vector's storage, so the iterator it returns has to replace the old
        // one.
        if (it == out.end()) it = out.insert(out.end(), PowerSums{o.player, 0, 0});
        const std::int64_t e = catalog::of(world).building(b.kind).energy;
        if (e > 0) it->supply += e;
        if (e < 0) it->demand -= e;
    }
    return out;
}

std::vector<std::pair<PlayerId, std::int32_t>> power_supply_cache(const World& world,
                                                                  const std::vector<PowerSums>& sums) {
    std::vector<std::pair<PlayerId, std::int32_t>> out;
    out.reserve(sums.size());
    for (const auto& s : sums)
        out.emplace_back(s.player, unlimited_power(world, s.player) ? 200 : percent_of(s.supply, s.demand));
    return out;
}

}  // namespace kalmor3d::rules
