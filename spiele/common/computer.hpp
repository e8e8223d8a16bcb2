#pragma once
// The computer-player component: which players the computer plays and how well. It lives in the
// world itself, so that saves, replays and the checksum carry it with the rest of the match.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/world.hpp"
#include "platform/ron/error.hpp"

namespace common::computer {

struct Computer {
    static constexpr std::string_view REGISTRY_NAME = "common::computer::Computer";
    // Player ids, in the order the match set-up gave them.
    std::vector<std::uint8_t> players;
    // The difficulty of the player at the same index: 0 easy, 1 medium, 2 hard.
    std::vector<std::uint8_t> levels;

    // Every player at level 1.
    static Computer new_(std::vector<std::uint8_t> players);
    // Levels cut or filled with 1 to the number of players.
    static Computer with_difficulties(std::vector<std::uint8_t> players, std::vector<std::uint8_t> levels);

    void write_checksum(engine_core::ChecksumHasher& h) const;
    void write_binary(engine_ecs::BinaryWriter& out) const;
    static engine_core::Result<Computer, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in);
    // Computer(players: [1], levels: [2]); both fields required, other fields skipped.
    static engine_core::Result<Computer, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Computer&) const = default;
};

// The first live entity, by entity id, that holds a `Computer`; any later one is ignored.
std::optional<engine_ecs::EntityId> computer_entity(const engine_ecs::World& world);
std::vector<std::uint8_t> computer_players(const engine_ecs::World& world);
// The level at the player's first listing; 1 when there is none.
std::uint8_t computer_level(const engine_ecs::World& world, std::uint8_t player);
// Replaces the players and leaves the levels as they are.
void set_computer_players(engine_ecs::World& world, std::span<const std::uint8_t> players);

}  // namespace common::computer
