/*
 * Stores which players the computer controls and at which level, as two parallel lists matched by
 * index. The three written forms take players before levels, and the lookups work on the first
 * live entity that holds the component. Where a level cannot be found, 1 is used.
 */
#include "spiele/common/computer.hpp"

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"

namespace common::computer {

namespace {

// Built on the first call and kept, so the returned reference stays valid.
const platform_ron::Record<Computer>& computer_record() {
    static const platform_ron::Record<Computer> record{
        "Computer",
        {
            platform_ron::required("players", &Computer::players),
            platform_ron::required("levels", &Computer::levels),
        }};
    return record;
}

// The length goes in first so that values cannot slide between the lists: {1, 2} with {} hashes
// other input than {1} with {2}.
void write_list(engine_core::ChecksumHasher& h, const std::vector<std::uint8_t>& list) {
    h.write_u32(static_cast<std::uint32_t>(list.size()));
    for (std::uint8_t v : list) h.write_u8(v);
}

}  // namespace

void Computer::write_checksum(engine_core::ChecksumHasher& h) const {
    write_list(h, players);
    write_list(h, levels);
}

void Computer::write_binary(engine_ecs::BinaryWriter& out) const {
    out.bytes(players);
    out.bytes(levels);
}

// Must read in the order `write_binary` writes; the first failed read ends the call with its
// error.
engine_core::Result<Computer, engine_ecs::DecodeError> Computer::read_binary(engine_ecs::BinaryReader& in) {
    const auto players = ENGINE_TRY(in.bytes());
    const auto levels = ENGINE_TRY(in.bytes());
    return Computer{{players.begin(), players.end()}, {levels.begin(), levels.end()}};
}

engine_core::Result<Computer, platform_ron::Error> Computer::read_ron(std::string_view text) {
    return engine_ecs::read_ron_text<Computer>(
        text, [](platform_ron::Reader& r) { return computer_record().read(r); });
}

Computer Computer::new_(std::vector<std::uint8_t> players) {
    return with_difficulties(std::move(players), {});
}

Computer Computer::with_difficulties(std::vector<std::uint8_t> players, std::vector<std::uint8_t> levels) {
    // Has to run before `players` is moved from, as it needs its size. Levels {2, 0, 2} for two
    // players become {2, 0}.
    levels.resize(players.size(), 1);
    Computer c;
    c.players = std::move(players);
    c.levels = std::move(levels);
    return c;
}

std::optional<engine_ecs::EntityId> computer_entity(const engine_ecs::World& world) {
    // Without a mask for the type there is nothing to look for, so the walk over all entities is
    // skipped.
    if (!world.mask_of<Computer>()) return std::nullopt;
    for (const auto id : world.live_entities())
        if (world.get<Computer>(id) != nullptr) return id;
    return std::nullopt;
}

std::vector<std::uint8_t> computer_players(const engine_ecs::World& world) {
    const auto id = computer_entity(world);
    return id ? world.get<Computer>(*id)->players : std::vector<std::uint8_t>{};
}

std::uint8_t computer_level(const engine_ecs::World& world, std::uint8_t player) {
    const auto id = computer_entity(world);
    if (!id) return 1;
    const auto& c = *world.get<Computer>(*id);
    // The first match decides: players {1, 1} with levels {2, 0} give 2 for player 1. The index
    // check is needed because the lists can differ in length.
    for (std::size_t i = 0; i < c.players.size(); ++i)
        if (c.players[i] == player) return i < c.levels.size() ? c.levels[i] : 1;
    return 1;
}

void set_computer_players(engine_ecs::World& world, std::span<const std::uint8_t> players) {
    const auto id = computer_entity(world);
    if (!id) return;
    // Leaves the levels untouched, so they keep their positions, not their players. Without a
    // holder nothing is created.
    world.get_mut<Computer>(*id)->players.assign(players.begin(), players.end());
}

}  // namespace common::computer
