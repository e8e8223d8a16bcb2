/*
 * Keeps the table of entities that share one component set, with a column per component and a row
 * per entity. The constructor checks ids, columns and mask against each other and fills the lookup
 * arrays by component id. put_row and take_row change the entity list and every column at the same
 * row, so a row number means the same entity in all of them; both count on a table without holes
 * or unsorted tail. Broken preconditions stop the program through engine_core::fault.
 */
#include "engine/ecs/archetype.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace engine_ecs {

namespace detail {
void row_out_of_range(std::size_t row, std::size_t length) {
    engine_core::fault(fmt::format("index out of range: row {} of {}", row, length));
}
}  // namespace detail

Archetype::Archetype(ComponentMask mask, std::vector<ComponentId> component_ids,
                     std::vector<std::unique_ptr<Column>> columns) {
    if (component_ids.size() != columns.size())
        engine_core::fault(
            fmt::format("an archetype needs exactly one column per component id ({} ids, {} columns)",
                        component_ids.size(), columns.size()));
    // Comparing neighbours with a strict less-than rejects duplicates as well as disorder: ids 0,
    // 2, 2 fail at i = 2. An empty list passes.
    for (std::size_t i = 1; i < component_ids.size(); ++i)
        if (!(component_ids[i - 1] < component_ids[i]))
            engine_core::fault(fmt::format("component ids must be ascending and unique, got {}",
                                           engine_ecs::debug_text(component_ids)));
    if (static_cast<std::size_t>(mask.count()) != component_ids.size())
        engine_core::fault(
            fmt::format("the mask and the component id list must describe the same set ({} bits, {} ids)",
                        mask.count(), component_ids.size()));
    mask_ = mask;
    component_ids_ = std::move(component_ids);
    columns_ = std::move(columns);
    for (const auto& column : columns_)
        releases_values_ = releases_values_ || !column->trivially_destructible();
    // Slot 0 is a real column, so ids without one need a marker of their own for column_slot to
    // answer nothing.
    slot_by_id_.fill(NO_SLOT);
    for (std::size_t i = 0; i < component_ids_.size(); ++i) {
        // Must come before the two writes below, whose arrays have MAX_COMPONENT_TYPES entries.
        if (component_ids_[i].value >= MAX_COMPONENT_TYPES)
            engine_core::fault(fmt::format("component id {} is past the limit of {} types",
                                           component_ids_[i].value, MAX_COMPONENT_TYPES));
        slot_by_id_[component_ids_[i].value] = static_cast<std::uint8_t>(i);
        column_by_id_[component_ids_[i].value] = columns_[i].get();
    }
    point_mirrors();
}

Archetype::Archetype(Archetype&& other) noexcept
    : mask_(other.mask_),
      releases_values_(other.releases_values_),
      component_ids_(std::move(other.component_ids_)),
      data_by_id_(other.data_by_id_),
      columns_(std::move(other.columns_)),
      slot_by_id_(other.slot_by_id_),
      column_by_id_(other.column_by_id_),
      planned_(other.planned_),
      entities_(std::move(other.entities_)),
      sorted_end_(other.sorted_end_),
      holes_(other.holes_),
      first_hole_(other.first_hole_) {
    // The moved columns stay at their addresses, so the copied column_by_id_ remains right. Their
    // mirrors, however, still point into the old table's data_by_id_, so this has to run once the
    // columns have arrived here.
    point_mirrors();
}

void Archetype::point_mirrors() {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->flat()) columns_[i]->mirror_into(&data_by_id_[component_ids_[i].value]);
}

// The search goes by index alone and the generation is checked afterwards, so an outdated id whose
// index now belongs to another entity finds nothing. It needs the whole list in index order, which
// an unsorted tail would break.
std::optional<std::uint32_t> Archetype::row_of(EntityId id) const {
    // The last row whose index is not above the wanted one.
    auto it = std::upper_bound(entities_.begin(), entities_.end(), id.index,
                               [](std::uint32_t index, const EntityId& e) { return index < e.index; });
    if (it == entities_.begin()) return std::nullopt;
    --it;
    if (it->index != id.index || it->generation != id.generation) return std::nullopt;
    return static_cast<std::uint32_t>(it - entities_.begin());
}

void Archetype::slot_out_of_range(std::size_t slot) const {
    engine_core::fault(fmt::format("index out of range: column slot {} of {}", slot, columns_.size()));
}

ColumnList Archetype::empty_columns() const {
    ColumnList out;
    out.reserve(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i)
        out.emplace_back(component_ids_[i], columns_[i]->empty_clone());
    return out;
}

// With indices 2, 5 and 9, index 7 belongs at row 2, before the 9. An index already present gives
// its own row, since the comparison is strict.
std::uint32_t Archetype::insertion_row(EntityId id) const {
    auto it = std::partition_point(entities_.begin(), entities_.end(),
                                   [&](const EntityId& e) { return e.index < id.index; });
    return static_cast<std::uint32_t>(it - entities_.begin());
}

std::uint32_t Archetype::put_row(EntityId id, ValueList values) {
    if (values.size() != component_ids_.size())
        engine_core::fault(fmt::format("put_row needs exactly this archetype's components, got {} for {}",
                                       values.size(), engine_ecs::debug_text(component_ids_)));
    const std::uint32_t row = insertion_row(id);
    entities_.insert_at(row, id);
    // The new row lands among the sorted ones, so their end moves with the length of the list;
    // otherwise settled() would turn false.
    ++sorted_end_;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values are handed to columns by position, so one out of order would reach the column of
        // another component.
        if (values[i].first != component_ids_[i])
            engine_core::fault(
                "values must arrive sorted by component id, matching this archetype's columns");
        columns_[i]->insert_boxed(row, std::move(values[i].second));
    }
    return row;
}

std::pair<EntityId, ValueList> Archetype::take_row(std::uint32_t row) {
    if (row >= entities_.size()) detail::row_out_of_range(row, entities_.size());
    // Copied before the erase, after which this row holds the next entity or none.
    EntityId id = entities_[row];
    entities_.erase_at(row);
    --sorted_end_;
    ValueList values;
    values.reserve(columns_.size());
    // Every column has to give up the same row, or later values would slide to the wrong entities.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        values.emplace_back(component_ids_[i], columns_[i]->take_row(row));
    return {id, std::move(values)};
}

void Archetype::clear_holes() {
    // Truncating to zero is right only when no live row is left: three rows with two holes stop
    // the program here.
    if (holes_ != entities_.size()) engine_core::fault("only a table of holes is cleared at once");
    entities_.truncate(0);
    for (auto& column : columns_) {
        if (column->flat())
            column->flat_truncate(0);
        else
            column->truncate(0);
    }
    // With the holes forgotten too, the empty table counts as settled again.
    sorted_end_ = 0;
    forget_holes();
}

// Writing the count and ids beside the values makes equal bytes under different components hash as
// different input. Slots follow ascending ids, so the order is fixed by the component set. The
// entity's own id is not written here.
std::uint16_t Archetype::write_row_checksum(std::uint32_t row, engine_core::ChecksumHasher& hasher) const {
    const auto count = static_cast<std::uint16_t>(component_ids_.size());
    hasher.write_u16(count);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        hasher.write_u16(component_ids_[i].value);
        columns_[i]->write_checksum_at(row, hasher);
    }
    return count;
}

// The row count is the length of the entity list, so holes awaiting compaction are included.
std::string Archetype::debug_text() const {
    return fmt::format("Archetype {{ mask: {}, component_ids: {}, rows: {} }}", mask_.bits,
                       engine_ecs::debug_text(component_ids_), entities_.size());
}

}  // namespace engine_ecs
