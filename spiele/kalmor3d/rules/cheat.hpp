#pragma once
// The six cheat verbs (32 to 37). They arrive as ordinary commands, so a recorded match that
// used them replays identically. Credits and the two flags go to the player in the cell value's
// high byte; spawns and the field change are done for the issuing player.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::cheat {

using rules::PlayerId;

void apply(engine_sim::World& world, PlayerId player, std::uint16_t verb, std::uint32_t cell,
           engine_sim::EventLog& log);

struct SpawnKind {
    std::variant<parts::BuildingKind, parts::UnitKind> kind;

    // Positions 0 to 8 the building kinds, 9 to 21 the unit kinds.
    static SpawnKind at(std::uint32_t position);
    std::uint32_t position() const;
    SpawnKind next() const;
    SpawnKind previous() const;

    std::string label() const;
    // Verb 33 or 34 and the cell value: kind index in the high byte, the tile's low 24 bits below.
    std::pair<std::uint16_t, std::uint32_t> verb_for(std::uint32_t tile) const;
    bool operator==(const SpawnKind&) const = default;
};

// Packs a player-addressed cheat (verbs 32, 36, 37); none for a player the high byte cannot hold
// or a low part past 24 bits.
std::optional<std::uint32_t> player_cell(std::uint32_t player, std::uint32_t low);

bool is_cheat_button(std::uint32_t button);

}  // namespace kalmor3d::cheat
