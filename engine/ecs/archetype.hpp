#pragma once
// An archetype is the table of every entity with exactly one component set: one column per
// component, one row per entity, rows in ascending entity index whenever anything reads them, so
// every walk over a table visits entities in the same order on every machine.
//
// The world changes tables cheaply and restores that order lazily: an entity that leaves leaves a
// hole (its id marked retired, its values kept until compaction), one that arrives is appended to
// an unsorted tail, and `World` settles the table (drops holes, merges the sorted tail in) before
// anything observes rows. put_row and take_row keep the order at once and expect a settled table.

#include <array>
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
#include "engine/ecs/record_array.hpp"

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
    // The columns' block addresses are kept in the table itself (see data_by_id_), so a move
    // points the columns at the new table's copy.
    Archetype(Archetype&& other) noexcept;
    Archetype& operator=(Archetype&&) = delete;
    Archetype(const Archetype&) = delete;
    Archetype& operator=(const Archetype&) = delete;

    ComponentMask mask() const { return mask_; }
    const std::vector<ComponentId>& component_ids() const { return component_ids_; }
    std::span<const EntityId> entities() const { return {entities_.data(), entities_.size()}; }
    std::uint32_t rows() const { return static_cast<std::uint32_t>(entities_.size()); }

    // The row of exactly this id (index and generation), or nothing.
    std::optional<std::uint32_t> row_of(EntityId id) const;
    std::optional<std::size_t> column_slot(ComponentId id) const {
        if (id.value >= slot_by_id_.size() || slot_by_id_[id.value] == NO_SLOT) return std::nullopt;
        return slot_by_id_[id.value];
    }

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
    const Column& column_at(std::size_t slot) const {
        if (slot >= columns_.size()) slot_out_of_range(slot);
        return *columns_[slot];
    }
    Column& column_at(std::size_t slot) {
        if (slot >= columns_.size()) slot_out_of_range(slot);
        return *columns_[slot];
    }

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

    // A hole keeps its entity's index (so the sorted rows stay sorted by index) under a
    // generation no live entity carries.
    static bool is_hole(EntityId id) { return id.generation == RETIRED_GENERATION; }
    bool settled() const { return holes_ == 0 && sorted_end_ == entities_.size(); }
    [[noreturn]] void slot_out_of_range(std::size_t slot) const;
    // Appends the entity's row (its values are appended by the caller); returns the row.
    std::uint32_t append_entity(EntityId id) {
        const auto row = static_cast<std::uint32_t>(entities_.size());
        // An entity above every sorted row extends the sorted rows; holes keep their index, so the
        // last sorted row is the right one to compare with.
        if (sorted_end_ == row && (row == 0 || entities_.back().index < id.index)) ++sorted_end_;
        entities_.push_back(id);
        return row;
    }
    // Marks the row as a hole.
    void vacate(std::uint32_t row) {
        if (row >= entities_.size()) detail::row_out_of_range(row, entities_.size());
        if (is_hole(entities_[row])) engine_core::fault("a row is vacated only once");
        entities_[row].generation = RETIRED_GENERATION;
        ++holes_;
        if (row < sorted_end_ && row < first_hole_) first_hole_ = row;
    }
    // Drops the last row, whose values have been moved out; the order of the rest is untouched.
    void pop_last() {
        if (entities_.empty() || is_hole(entities_.back()))
            engine_core::fault("only a live last row is dropped at once; holes go by compaction");
        const auto row = static_cast<std::uint32_t>(entities_.size() - 1);
        entities_.truncate(row);
        if (sorted_end_ > row) sorted_end_ = row;
        for (const auto& column : columns_) {
            if (column->flat())
                column->flat_truncate(row);
            else
                column->truncate(row);
        }
    }
    // Whether `row` is a hole left by an entity of this index: the entity's own place.
    bool is_hole_of(std::uint32_t row, std::uint32_t index) const {
        return row < entities_.size() && entities_[row].index == index && is_hole(entities_[row]);
    }
    // Puts the entity back into a hole of its own index (its values are moved in by the caller).
    void refill(std::uint32_t row, EntityId id) {
        if (!is_hole_of(row, id.index)) engine_core::fault("a row is refilled only by its own index");
        entities_[row] = id;
        if (--holes_ == 0) forget_holes();
    }
    // Whether enough rows are holes that compacting now costs less than the removals did: past
    // three quarters, each compaction moves at most a third as many rows as were removed since
    // the last one, and a table never holds more than four times its live rows.
    bool wants_compaction() const { return std::size_t{holes_} * 4 > entities_.size() * 3; }
    // Once the last hole has gone.
    void forget_holes() {
        holes_ = 0;
        first_hole_ = UINT32_MAX;
    }
    // Drops every row of a table whose rows are all holes; nothing live moves.
    void clear_holes();
    // Has every flat column keep its block address in data_by_id_.
    void point_mirrors();

    static constexpr std::uint8_t NO_SLOT = 0xff;

    ComponentMask mask_;
    // Whether any column holds values with a destructor, which a despawn must release.
    bool releases_values_ = false;
    std::vector<ComponentId> component_ids_;
    // By component id: the row block of its column when the values are plain bytes (else
    // nullptr), which the column rewrites whenever the block moves; the hot paths reach a value
    // one load nearer than through the column. Declared before the columns, which write it once
    // more as they are destroyed.
    std::array<std::byte*, MAX_COMPONENT_TYPES> data_by_id_{};
    std::vector<std::unique_ptr<Column>> columns_;
    // By component id: its column slot, so a lookup costs no search.
    std::array<std::uint8_t, MAX_COMPONENT_TYPES> slot_by_id_{};
    // By component id: its column, or nullptr; the hot paths reach a value in one load less than
    // through the slot. Columns never move in memory, so the pointers stay true.
    std::array<Column*, MAX_COMPONENT_TYPES> column_by_id_{};
    // The component ids whose edge from this table has a plan (see World::plan_across), kept
    // beside the mask so that taking a component off reads no table of edges.
    std::uint64_t planned_ = 0;
    // Grows like the columns (see RecordArray): a million rows are never copied to a new block.
    RecordArray<EntityId> entities_;
    // Rows before this one ascend by index (holes included); the rest are the unsorted tail.
    std::uint32_t sorted_end_ = 0;
    std::uint32_t holes_ = 0;
    // The lowest hole among the sorted rows; rows before it and the tail's place stay put.
    std::uint32_t first_hole_ = UINT32_MAX;
};

}  // namespace engine_ecs
