#pragma once
// The players' production queues: four posts, one per catalog category, each advancing its first
// order by at most one step per tick at the tempo of the player's power, paying step by step.
// Finished units leave their producer on a later tick; finished buildings wait to be placed.

#include <cstdint>
#include <span>

#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

struct StepState {
    std::uint32_t credits = 0;
    std::uint32_t progress = 0;
    std::uint32_t paid = 0;
    std::uint16_t akku = 0;
    bool operator==(const StepState&) const = default;
};

std::uint32_t build_tempo(std::int32_t percent);
StepState produce_step(std::int32_t percent, std::uint32_t build_time, std::uint32_t cost, StepState state);

std::uint8_t post_of(const catalog::Catalog& rows, const parts::QueueKind& kind);
const catalog::Blueprint& queue_blueprint(const catalog::Catalog& rows, const parts::QueueKind& kind);
// (cost, health) of a row: catalog lookups the rules offer; nothing in the game calls them yet.
std::pair<std::uint32_t, std::int32_t> unit_stats(const catalog::Catalog& rows, UnitKind kind);
std::pair<std::uint32_t, std::int32_t> building_stats(const catalog::Catalog& rows, BuildingKind kind);

bool can_pay(const World& world, PlayerId player, std::uint32_t amount);
bool spend(World& world, PlayerId player, std::uint32_t amount);
void credit(World& world, PlayerId player, std::uint32_t amount);

void advance_production(World& world, std::span<const engine_sim::PlayerCommand> commands,
                        engine_sim::EventLog& log);

}  // namespace kalmor3d::rules
