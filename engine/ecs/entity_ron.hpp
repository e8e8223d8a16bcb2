#pragma once
// The RON form of an entity id: (index: 7, generation: 2), optionally named EntityId; fields in
// either order, both required, unknown fields skipped.

#include "engine/ecs/entity.hpp"
#include "platform/ron/reader.hpp"

namespace engine_ecs {

platform_ron::RonResult<EntityId> read_entity_id(platform_ron::Reader& reader);

}  // namespace engine_ecs
