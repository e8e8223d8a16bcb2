#pragma once
// An archetype is the table of every entity with exactly one component set: one column per
// component, one row per entity, rows kept in ascending entity index. Rows enter at their place
// and leave by shifting the later rows up, never by swapping in the last row, so every walk over
// a table visits entities in the same order on every machine.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/fault.hpp"
#include "engine/ecs/column.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_ecs {

class World;

using ColumnList = std::vector<std::pair<ComponentId, std::unique_ptr<Column>>>;
using ValueList = std::vector<std::pair<ComponentId, BoxedValue>>;

class Archetype {
public:
    // Stops the program unless there is one column per id, the ids ascend strictly and the mask
    // has as many bits set as there are ids.
    Archetype(ComponentMask mask, std::vector<ComponentId> component_ids,
              std::vector<std::unique_ptr<Column>> columns);

    ComponentMask mask() const { return mask_; }
    const std::vector<ComponentId>& component_ids() const { return component_ids_; }
    const std::vector<EntityId>& entities() const { return entities_; }
    std::uint32_t rows() const { return static_cast<std::uint32_t>(entities_.size()); }

    // The row of exactly this id (index and generation), or nothing.
    std::optional<std::uint32_t> row_of(EntityId id) const;
    std::optional<std::size_t> column_slot(ComponentId id) const;

    template <Component T>
    std::span<const T> column(std::size_t slot) const {
        const TypedColumn<T>* typed = column_at(slot).template as<T>();
        if (!typed) engine_core::fault("a column slot is only ever read as the component type stored in it");
        return typed->values();
    }
    template <Component T>
    std::span<T> column_mut(std::size_t slot) {
        TypedColumn<T>* typed = column_at(slot).template as<T>();
        if (!typed)
            engine_core::fault("a column slot is only ever written as the component type stored in it");
        return typed->values_mut();
    }
    const Column& column_at(std::size_t slot) const;
    Column& column_at(std::size_t slot);

    // An empty clone of every column, paired with its id, in slot order.
    ColumnList empty_columns() const;

    // Inserts the entity with exactly one value per column, in ascending id order, at its place
    // by entity index; returns that row. Every later row now holds another entity.
    std::uint32_t put_row(EntityId id, ValueList values);
    // Removes a row; returns its entity and its values in slot order. Every later row moves up.
    std::pair<EntityId, ValueList> take_row(std::uint32_t row);

    // The component count (u16), then each id (u16) followed by its value; returns the count.
    std::uint16_t write_row_checksum(std::uint32_t row, engine_core::ChecksumHasher& hasher) const;

    // Archetype { mask: 5, component_ids: [ComponentId(0), ComponentId(2)], rows: 3 }
    std::string debug_text() const;

private:
    friend class World;

    // The number of rows whose entity index is below `id`'s: where `id` belongs.
    std::uint32_t insertion_row(EntityId id) const;

    ComponentMask mask_;
    std::vector<ComponentId> component_ids_;
    std::vector<std::unique_ptr<Column>> columns_;
    std::vector<EntityId> entities_;
};

}  // namespace engine_ecs
