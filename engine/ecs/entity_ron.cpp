#include "engine/ecs/entity_ron.hpp"

namespace engine_ecs {

platform_ron::RonResult<EntityId> read_entity_id(platform_ron::Reader& reader) {
    static const platform_ron::RecordSpec SPEC = platform_ron::all_required("EntityId", {"index", "generation"});
    EntityId id;
    auto r = reader.read_record(SPEC, [&](platform_ron::Reader& r, std::size_t field) {
        return field == 0 ? r.read_into(id.index) : r.read_into(id.generation);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return id;
}

}  // namespace engine_ecs
