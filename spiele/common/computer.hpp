#pragma once
// The computer-player component: which players the computer plays and how well. It lives in the
// world itself, so that saves, replays and the checksum carry it with the rest of the match.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"

namespace common::computer {

struct Computer {
    static constexpr std::string_view REGISTRY_NAME = "common::computer::Computer";
    // Player ids, in the order the match set-up gave them.
    std::vector<std::uint8_t> players;
    // The difficulty of the player at the same index: 0 easy, 1 medium, 2 hard.
    std::vector<std::uint8_t> levels;

    void write_checksum(engine_core::ChecksumHasher& h) const;
    void write_binary(engine_ecs::BinaryWriter& out) const;
    static engine_core::Result<Computer, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in);
    // Computer(players: [1], levels: [2]); both fields required, other fields skipped.
    static std::expected<Computer, std::string> read_ron(std::string_view text);
    bool operator==(const Computer&) const = default;
};

}  // namespace common::computer
