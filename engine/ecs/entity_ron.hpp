#pragma once
// The RON form of an entity id: (index: 7, generation: 2), optionally named EntityId; fields in
// either order, both required, unknown fields skipped. Also the text helper of component readers.

#include <expected>
#include <string>
#include <string_view>

#include "engine/ecs/entity.hpp"
#include "platform/ron/reader.hpp"

namespace platform_ron {
template <class T>
class Record;
}

namespace engine_ecs {

// The id's field table, for records that hold an id (platform/ron/fields.hpp).
const platform_ron::Record<EntityId>& entity_id_record();
engine_core::Result<EntityId, platform_ron::Error> read_entity_id(platform_ron::Reader& reader);

// A component's `read_ron`: the whole text as one value with the reader's default settings
// (no extension on beforehand, nesting limit 128).
template <class T, class F>
engine_core::Result<T, platform_ron::Error> read_ron_text(std::string_view text, F&& read) {
    return platform_ron::read_document<T>(text, std::forward<F>(read));
}

}  // namespace engine_ecs
