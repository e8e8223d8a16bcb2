#pragma once
// Compact binary forms of the core's shared values inside records: a player id is one byte, a
// tick an unsigned varint, a list of player ids a count and one byte each.

#include <vector>

#include "engine/core/ids.hpp"
#include "engine/core/time.hpp"
#include "engine/ecs/binary.hpp"

namespace engine_ecs {

inline void write_player_id(BinaryWriter& out, engine_core::PlayerId id) { out.u8(id); }
inline Result<engine_core::PlayerId, DecodeError> read_player_id(BinaryReader& in) { return in.u8(); }

inline void write_tick(BinaryWriter& out, engine_core::Tick tick) { out.u64(tick); }
inline Result<engine_core::Tick, DecodeError> read_tick(BinaryReader& in) { return in.u64(); }

inline void write_player_ids(BinaryWriter& out, const std::vector<engine_core::PlayerId>& ids) { out.bytes(ids); }
inline Result<std::vector<engine_core::PlayerId>, DecodeError> read_player_ids(BinaryReader& in) {
    auto bytes = ENGINE_TRY(in.bytes());
    return std::vector<engine_core::PlayerId>(bytes.begin(), bytes.end());
}

}  // namespace engine_ecs
