#pragma once
// The record forms of entity ids and allocator state: compact binary both ways, and the JSON
// text of an id.

#include <string>

#include "engine/ecs/binary.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_ecs {

// Index, then generation, each a u32 varint: (300, 1) is ac 02 01.
void write_binary(BinaryWriter& out, EntityId id);
Result<EntityId, DecodeError> read_entity_id(BinaryReader& in);

// generations (count, varints), live (count, one 0/1 byte each), free list (count, varints),
// live count. Only the encoding is checked; consistency is EntityAllocator::from_snapshot's.
void write_binary(BinaryWriter& out, const AllocatorSnapshot& snapshot);
Result<AllocatorSnapshot, DecodeError> read_allocator_snapshot(BinaryReader& in);

// {"index":7,"generation":2}
std::string entity_id_json(EntityId id);

}  // namespace engine_ecs
