/*
 * Turns a verb number and a packed 32-bit cell value into a direct change of the world. apply
 * picks a helper by verb; the helper reads the cell, checks it, changes the world and pushes an
 * event for the outcome, refusals included. SpawnKind is the sending side: it steps through
 * building and unit kinds as one ring and packs the chosen kind with a tile. spawn_unit and
 * place_building unpack that same layout, so both sides must keep the split into high byte and low
 * 24 bits.
 */
#include "spiele/kalmor3d/rules/cheat.hpp"

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/rules/power.hpp"

namespace kalmor3d::cheat {

namespace {

using engine_sim::EventLog;
using engine_sim::World;

// The player credited comes from the cell, so 0x020001F4 gives player 2 500 credits whoever issued
// the command. The event carries the amount asked for, not the new balance.
void grant_credits(World& world, std::uint32_t cell, EventLog& log) {
    const auto target = static_cast<PlayerId>(cell >> 24);
    const std::uint32_t amount = cell & 0xFFFFFFu;
    const auto t = rules::treasury_of(world, target);
    if (!t) return log.push("refused", target, std::nullopt, std::nullopt, 32);
    auto* tr = world.ecs.get_mut<parts::Treasury>(t->first);
    tr->credits = rules::add_credits(tr->credits, amount);
    log.push("cheat-credits", target, std::nullopt, std::nullopt, amount);
}

void spawn_unit(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    const std::uint32_t kind = cell >> 24;
    const std::uint32_t requested = cell & 0xFFFFFFu;
    // Must come before the cast to UnitKind below, because the high byte can hold values up to
    // 255.
    if (kind >= parts::UNIT_KIND_COUNT)
        return log.push("wrong-target", player, std::nullopt, std::nullopt, 33);
    std::uint32_t tile = requested;
    // A tile with cost 0 is swapped for a free one nearby; a ground refusal still reports the tile
    // asked for.
    if (rules::cost_at(world.nav(), tile) == 0) {
        const auto near = rules::free_tile_near(world, tile);
        if (!near) return log.push("refused-ground", player, std::nullopt, std::nullopt, requested);
        tile = *near;
    }
    const auto centre = rules::centre_of(world, tile);
    if (!centre) return log.push("refused-ground", player, std::nullopt, std::nullopt, requested);
    const auto unit = rules::spawn_finished_unit(world, player, static_cast<parts::UnitKind>(kind),
                                                 centre->first, centre->second, log);
    if (!unit) return log.push("refused", player, std::nullopt, std::nullopt, 33);
    log.push("cheat-spawned", player, *unit, std::nullopt, kind);
}

void place_building(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    const std::uint32_t kind = cell >> 24;
    const std::uint32_t tile = cell & 0xFFFFFFu;
    if (kind >= parts::BUILDING_KIND_COUNT)
        return log.push("wrong-target", player, std::nullopt, std::nullopt, 34);
    // No nearby tile is tried here, unlike in spawn_unit: the building goes on this tile or is
    // refused.
    const auto b = rules::ground_finished_building(world, player, static_cast<parts::BuildingKind>(kind),
                                                   tile, false, log);
    if (!b) return log.push("refused-ground", player, std::nullopt, std::nullopt, tile);
    log.push("cheat-spawned", player, *b, std::nullopt, kind);
}

void set_field(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    if (cell > 1) return log.push("wrong-target", player, std::nullopt, std::nullopt, 35);
    const std::uint8_t level = cell == 0 ? 1 : 12;
    const auto id = rules::field_entity(world);
    if (!id) return log.push("refused", player, std::nullopt, std::nullopt, 35);
    auto* field = world.ecs.get_mut<parts::Field>(*id);
    std::uint64_t changed = 0;
    // Empty cells stay empty and cells already at the level are not counted: with level 12 the
    // amounts 0, 5, 12 become 0, 12, 12 and changed is 1.
    for (auto& a : field->amount)
        if (a != 0 && a != level) {
            a = level;
            ++changed;
        }
    log.push("cheat-zorvite", player, std::nullopt, std::nullopt, changed);
}

void set_flag(World& world, std::uint16_t verb, std::uint32_t cell, EventLog& log) {
    const auto target = static_cast<PlayerId>(cell >> 24);
    const std::uint32_t value = cell & 0xFFFFFFu;
    if (value > 1) return log.push("wrong-target", target, std::nullopt, std::nullopt, verb);
    const auto t = rules::treasury_of(world, target);
    if (!t) return log.push("refused", target, std::nullopt, std::nullopt, verb);
    // Starts from the stored flags, because the insert below writes both and would otherwise reset
    // the one this verb does not address.
    parts::CheatFlags flags;
    if (const auto* old = world.ecs.get<parts::CheatFlags>(t->first)) flags = *old;
    (verb == 36 ? flags.unlimited_power : flags.instant_build) = value == 1;
    if (!world.ecs.insert(t->first, flags))
        return log.push("refused", target, std::nullopt, std::nullopt, verb);
    if (verb == 36)
        log.push("cheat-power", target, std::nullopt, std::nullopt, value);
    else
        log.push("cheat-build", target, std::nullopt, std::nullopt, value);
}

}  // namespace

void apply(World& world, PlayerId player, std::uint16_t verb, std::uint32_t cell, EventLog& log) {
    switch (verb) {
        case 32:
            return grant_credits(world, cell, log);
        case 33:
            return spawn_unit(world, player, cell, log);
        case 34:
            return place_building(world, player, cell, log);
        case 35:
            return set_field(world, player, cell, log);
        case 36:
        case 37:
            return set_flag(world, verb, cell, log);
        default:
            log.push("unknown-verb", player, std::nullopt, std::nullopt, verb);
    }
}

SpawnKind SpawnKind::at(std::uint32_t position) {
    // Wrapping here spares next and previous a bounds test: with 9 building and 13 unit kinds,
    // position 22 becomes 0.
    position %= parts::BUILDING_KIND_COUNT + parts::UNIT_KIND_COUNT;
    if (position < parts::BUILDING_KIND_COUNT) return {parts::ALL_BUILDING_KINDS[position]};
    return {parts::ALL_UNIT_KINDS[position - parts::BUILDING_KIND_COUNT]};
}

// Undoes at only while the enum values equal the indices in ALL_BUILDING_KINDS and ALL_UNIT_KINDS.
std::uint32_t SpawnKind::position() const {
    if (const auto* b = std::get_if<parts::BuildingKind>(&kind)) return static_cast<std::uint8_t>(*b);
    return parts::BUILDING_KIND_COUNT + static_cast<std::uint8_t>(std::get<parts::UnitKind>(kind));
}

SpawnKind SpawnKind::next() const {
    return at(position() + 1);
}
SpawnKind SpawnKind::previous() const {
    // Adds the ring's length less one, since 0 - 1 would wrap unsigned and land on 3: position 0
    // gives 21, the last unit kind.
    return at(position() + parts::BUILDING_KIND_COUNT + parts::UNIT_KIND_COUNT - 1);
}

std::string SpawnKind::label() const {
    if (const auto* b = std::get_if<parts::BuildingKind>(&kind))
        return std::string(catalog::building_id(*b)) + " (Gebäude)";
    return std::string(parts::name(std::get<parts::UnitKind>(kind))) + " (Einheit)";
}

std::pair<std::uint16_t, std::uint32_t> SpawnKind::verb_for(std::uint32_t tile) const {
    const bool unit = std::holds_alternative<parts::UnitKind>(kind);
    const std::uint32_t index = unit ? static_cast<std::uint8_t>(std::get<parts::UnitKind>(kind))
                                     : static_cast<std::uint8_t>(std::get<parts::BuildingKind>(kind));
    // The mask keeps high tile bits out of the kind: unit index 3 and tile 100 give verb 33 and
    // 0x03000064.
    return {static_cast<std::uint16_t>(unit ? 33 : 34), (index << 24) | (tile & 0xFFFFFFu)};
}

std::optional<std::uint32_t> player_cell(std::uint32_t player, std::uint32_t low) {
    // Refused, not masked as in verb_for, so a value that is too large cannot turn into a
    // different player or amount.
    if (player > 255 || low > 0xFFFFFFu) return std::nullopt;
    return (player << 24) | low;
}

bool is_cheat_button(std::uint32_t button) {
    return button >= 300 && button <= 399;
}

}  // namespace kalmor3d::cheat
