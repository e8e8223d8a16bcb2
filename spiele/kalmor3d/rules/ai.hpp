#pragma once
// The computer player: every 30 ticks each computer-played side takes one turn and appends at
// most one game-verb command, exactly what a human could give. It keeps no state of its own; a
// personality drawn from the seed and the base tile keeps two sides of one level apart.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/sim/command.hpp"
#include "spiele/kalmor3d/rules/ai_search.hpp"

namespace kalmor3d::ai {

struct Decision {
    enum class Kind : std::uint8_t { Attack, Build, Defend, HarvesterCare, Nothing, Scouting, Train };
    Kind kind = Kind::Nothing;
    std::optional<std::variant<parts::BuildingKind, parts::UnitKind>> what;
    bool operator==(const Decision&) const = default;
};

Decision decide(const World& world, PlayerId player);
void commands_for(const World& world, PlayerId player, std::vector<engine_sim::PlayerCommand>& out);
void all_computer_commands(const World& world, std::vector<engine_sim::PlayerCommand>& out);

}  // namespace kalmor3d::ai
