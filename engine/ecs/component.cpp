/*
 * Hands out dense component ids and turns ids and masks into lists and text. Registration looks
 * the type up first, so a repeat returns its old id, then appends to the name list, the type list
 * and the probe table. The three must grow together, since a type's index in either list is its
 * id.
 */
#include "engine/ecs/component.hpp"

#include <fmt/format.h>

namespace engine_ecs {

using engine_core::EngineError;
using engine_core::ErrorCode;

std::string debug_text(ComponentId id) {
    return fmt::format("ComponentId({})", id.value);
}

std::string debug_text(std::span<const ComponentId> ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_text(ids[i]);
    }
    out += "]";
    return out;
}

std::vector<ComponentId> ComponentMask::ids() const {
    std::vector<ComponentId> out;
    out.reserve(static_cast<std::size_t>(count()));
    for (std::uint16_t n = 0; n < 64; ++n)
        if ((bits >> n) & 1u) out.push_back(ComponentId{n});
    return out;
}

engine_core::Result<ComponentId> ComponentRegistry::register_type(const ComponentType& type) {
    if (auto found = id_of_type(type)) return *found;
    const std::size_t n = names_.size();
    // Stopping at 64 types keeps half of the 128 table slots empty, so a probe for an absent type
    // ends.
    if (n >= MAX_COMPONENT_TYPES)
        return engine_core::fail(
            EngineError(
                ErrorCode::TOO_MANY_COMPONENT_TYPES,
                fmt::format("a world may hold at most {} component types, and {} are already registered; {} "
                            "does not fit",
                            MAX_COMPONENT_TYPES, n, type.name))
                .with_hint("the archetype mask is a u64; merge components rather than widening it"));
    ComponentId id{static_cast<std::uint16_t>(n)};
    names_.push_back(type.name);
    // Only the address is kept, so the type's table must outlive the registry.
    types_.push_back(&type);
    std::size_t i = slot_of(&type);
    while (table_[i].type != nullptr) i = (i + 1) % TABLE_SIZE;
    table_[i] = Slot{&type, id};
    return id;
}

}  // namespace engine_ecs
