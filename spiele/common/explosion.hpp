#pragma once
// The explosion component: an entity of its own where something died, kept until its clip has
// run out.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"

namespace common::explosion {

struct Explosion {
    static constexpr std::string_view REGISTRY_NAME = "common::explosion::Explosion";
    // The tick at which the explosion began.
    std::uint64_t started = 0;

    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u64(started); }
    void write_binary(engine_ecs::BinaryWriter& out) const { out.u64(started); }
    static engine_core::Result<Explosion, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in);
    // Explosion(started: 120); the field is required, other fields are skipped.
    static std::expected<Explosion, std::string> read_ron(std::string_view text);
    bool operator==(const Explosion&) const = default;
};

}  // namespace common::explosion
