#pragma once
// The explosion component: an entity of its own where something died, kept until its clip has
// run out.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"
#include "platform/ron/error.hpp"

namespace common::explosion {

struct Explosion {
    static constexpr std::string_view REGISTRY_NAME = "common::explosion::Explosion";
    // The tick at which the explosion began.
    std::uint64_t started = 0;

    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u64(started); }
    void write_binary(engine_ecs::BinaryWriter& out) const { out.u64(started); }
    static engine_core::Result<Explosion, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in);
    // Explosion(started: 120); the field is required, other fields are skipped.
    static engine_core::Result<Explosion, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Explosion&) const = default;
};

// The explosion clip of the tile atlas: cells 44, 45 and 46, five ticks each.
inline constexpr std::uint32_t CLIP_FIRST_CELL = 44;
inline constexpr std::uint32_t CLIP_CELLS = 3;
inline constexpr std::uint64_t TICKS_PER_CELL = 5;

// The atlas cell to draw at `now`, or none once the clip has run out; a `now` before `started`
// shows the first cell.
std::optional<std::uint32_t> explosion_cell(std::uint64_t started, std::uint64_t now);

// Removes every explosion whose clip has run out; writes no events.
void expire_explosions(engine_sim::World& world, std::span<const engine_sim::PlayerCommand> commands,
                       engine_sim::EventLog& log);

}  // namespace common::explosion
