/*
 * Ties the two id fields to their RON names in one table, built on first use and then shared by
 * reference with every caller.
 */
#include "engine/ecs/entity_ron.hpp"

#include "platform/ron/fields.hpp"

namespace engine_ecs {

const platform_ron::Record<EntityId>& entity_id_record() {
    static const platform_ron::Record<EntityId> RECORD{
        "EntityId",
        {
            platform_ron::required("index", &EntityId::index),
            platform_ron::required("generation", &EntityId::generation),
        }};
    return RECORD;
}

engine_core::Result<EntityId, platform_ron::Error> read_entity_id(platform_ron::Reader& reader) {
    return entity_id_record().read(reader);
}

}  // namespace engine_ecs
