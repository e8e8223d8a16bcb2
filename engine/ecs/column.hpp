#pragma once
// Columns: the values of one component type for every row of one archetype, contiguous and in
// row order, behind an interface that lets an archetype move rows without knowing the type.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/fault.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/record_array.hpp"

namespace engine_ecs {

namespace detail {
[[noreturn]] void row_out_of_range(std::size_t row, std::size_t length);
// Drops the rows of `values` from `n` on.
template <class T>
void drop_rows_from(std::vector<T>& values, std::size_t n) {
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
}
template <class T>
void drop_rows_from(RecordArray<T>& values, std::size_t n) {
    values.truncate(n);
}
// Calls `move(to, from, count)` for each run of `order` (ascending rows) whose rows follow one
// another, with the rows they go to from `first` on, front to back, skipping runs already in
// place: a compaction moves the live rows between two holes as one block.
template <class Move>
void for_each_run(std::size_t first, std::span<const std::uint32_t> order, Move&& move) {
    std::size_t i = 0;
    while (i < order.size()) {
        std::size_t end = i + 1;
        while (end < order.size() && order[end] == order[end - 1] + 1) ++end;
        if (order[i] != first + i) move(first + i, std::size_t{order[i]}, end - i);
        i = end;
    }
}
// Live rows that stay together when a table drops its holes: `count` rows from `from` move down
// to `to`.
struct RowRun {
    std::uint32_t to;
    std::uint32_t from;
    std::uint32_t count;
};
// Stops the program unless every run lies inside `length` rows and moves toward the front, and
// `rows`, the length once moved, is within them.
void check_runs(std::span<const RowRun> runs, std::size_t rows, std::size_t length);
// Moves each run of `values` (a vector or a record array) down, front to back, then keeps the
// first `rows`: a source never lies before its destination, so no moved row is overwritten.
template <class Rows>
void shift_runs(Rows& values, std::span<const RowRun> runs, std::size_t rows) {
    check_runs(runs, rows, values.size());
    for (const RowRun& run : runs) {
        if constexpr (requires { values.truncate(0); })
            std::memmove(values.begin() + run.to, values.begin() + run.from, run.count * sizeof(values[0]));
        else
            std::move(values.begin() + run.from, values.begin() + run.from + run.count,
                      values.begin() + run.to);
    }
    drop_rows_from(values, rows);
}
// The rows of `values` (a vector or a record array) from `first` on become the rows listed in
// `order`, in that order.
template <class Rows>
void reorder_rows(Rows& values, std::size_t first, std::span<const std::uint32_t> order, bool ascending) {
    if (first > values.size()) row_out_of_range(first, values.size());
    for (std::uint32_t r : order)
        if (r < first || r >= values.size()) row_out_of_range(r, values.size());
    if constexpr (requires { values.truncate(0); }) {
        // Plain records move as blocks.
        if (ascending) {
            for_each_run(first, order, [&](std::size_t to, std::size_t from, std::size_t count) {
                std::memmove(values.begin() + to, values.begin() + from, count * sizeof(values[0]));
            });
            values.truncate(first + order.size());
            return;
        }
    }
    if (ascending) {
        // Each source is at or after its destination, so moving front to back never reads a row
        // already overwritten.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] != first + i) values[first + i] = std::move(values[order[i]]);
        drop_rows_from(values, first + order.size());
        return;
    }
    std::vector<std::remove_cvref_t<decltype(values[0])>> moved;
    moved.reserve(order.size());
    for (std::uint32_t r : order) moved.push_back(std::move(values[r]));
    drop_rows_from(values, first);
    for (auto& value : moved) values.push_back(std::move(value));
}
inline constexpr const char* FOREIGN_VALUE =
    "a column only ever receives values of its own component type; anything else is a bug in the migration, "
    "not "
    "in the caller";
// A component taken out of an entity at T's id that is not a T.
inline constexpr const char* FOREIGN_TAKEN_VALUE = "a column holds only its own type";
}  // namespace detail

// An owned component value whose type is known only at run time. Small values live inside the
// box itself, so moving a row between archetypes rarely touches the heap.
class BoxedValue {
public:
    static constexpr std::size_t INLINE_SIZE = 48;
    static constexpr std::size_t INLINE_ALIGN = 16;

    template <Component T>
    static BoxedValue make(T value) {
        BoxedValue box;
        box.type_ = &component_type<T>();
        box.ptr_ = box.allocate();
        ::new (box.ptr_) T(std::move(value));
        return box;
    }

    BoxedValue(BoxedValue&& other) noexcept { steal(other); }
    BoxedValue& operator=(BoxedValue&& other) noexcept {
        if (this != &other) {
            reset();
            steal(other);
        }
        return *this;
    }
    BoxedValue(const BoxedValue&) = delete;
    BoxedValue& operator=(const BoxedValue&) = delete;
    ~BoxedValue() { reset(); }

    // Null only for a box whose value has been moved out.
    const ComponentType* type() const { return type_; }
    template <Component T>
    bool holds() const {
        return type_ == &component_type<T>();
    }
    // Moves the value out; the box is left empty. The caller has checked `holds<T>()`.
    template <Component T>
    T unpack() && {
        T value(std::move(*static_cast<T*>(ptr_)));
        reset();
        return value;
    }
    // The stored value, for a caller that knows its type by other means.
    void* get() { return ptr_; }
    const void* get() const { return ptr_; }

private:
    BoxedValue() = default;
    bool is_inline() const { return type_->size <= INLINE_SIZE && type_->align <= INLINE_ALIGN; }
    void* allocate() {
        if (is_inline()) return storage_;
        return ::operator new(type_->size, std::align_val_t(type_->align));
    }
    void steal(BoxedValue& other) noexcept {
        type_ = other.type_;
        if (!type_) {
            ptr_ = nullptr;
            return;
        }
        if (is_inline()) {
            ptr_ = storage_;
            type_->move_construct(ptr_, other.ptr_);
            type_->destroy(other.ptr_);
        } else {
            ptr_ = other.ptr_;
        }
        other.type_ = nullptr;
        other.ptr_ = nullptr;
    }
    void reset() noexcept {
        if (!type_) return;
        type_->destroy(ptr_);
        if (!is_inline()) ::operator delete(ptr_, std::align_val_t(type_->align));
        type_ = nullptr;
        ptr_ = nullptr;
    }

    const ComponentType* type_ = nullptr;
    void* ptr_ = nullptr;
    alignas(INLINE_ALIGN) std::byte storage_[INLINE_SIZE];
};

template <Component T>
class TypedColumn;

class Column {
public:
    virtual ~Column() { release(); }
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    // The type test: a column of T answers `component_type<T>()`.
    const ComponentType& type() const { return *type_; }
    virtual std::size_t size() const = 0;
    // A new column of the same type with no values and no reserved room.
    virtual std::unique_ptr<Column> empty_clone() const = 0;
    // Removes the value at `row`; the later values move one place toward the front.
    virtual BoxedValue take_row(std::size_t row) = 0;
    // Inserts at `row` (at most the length); the later values move one place toward the end.
    virtual void insert_boxed(std::size_t row, BoxedValue value) = 0;
    virtual void write_checksum_at(std::size_t row, engine_core::ChecksumHasher& hasher) const = 0;

    // Moves the value at `row` into `dst` (a column of the same type) at `dst_row`, without
    // boxing it: the path the world takes when an entity changes archetype.
    virtual void move_row_to(std::size_t row, Column& dst, std::size_t dst_row) = 0;
    // Destroys the value at `row`; the later values move up.
    virtual void erase_row(std::size_t row) = 0;
    // Moves the value at `row` out and drops it, so what it owns is released now; the emptied
    // value stays in the row until the table is compacted.
    virtual void release_row(std::size_t row) = 0;
    // Moves the value at `row` onto the end of `dst` (a column of the same type). The value left
    // behind at `row` stays constructed until the table is compacted.
    virtual void move_row_to_end(std::size_t row, Column& dst) = 0;
    // Moves the value at `row` into the existing row `dst_row` of `dst`, over the emptied value a
    // hole keeps there.
    virtual void move_row_into(std::size_t row, Column& dst, std::size_t dst_row) = 0;
    // Drops every row from `rows` on.
    virtual void truncate(std::size_t rows) = 0;
    // Whether a value owns nothing a destructor would release, so a leaving row needs no call.
    bool trivially_destructible() const { return trivially_destructible_; }
    // Keeps the rows before `first`, then places the rows listed in `order` after them and drops
    // the rest. `ascending` promises that `order` ascends, so the rows can move in place.
    virtual void reorder(std::size_t first, std::span<const std::uint32_t> order, bool ascending) = 0;
    // Moves each run down (see detail::shift_runs) and keeps the first `rows`: a compaction that
    // only drops holes, one block per run.
    virtual void shift(std::span<const detail::RowRun> runs, std::size_t rows) = 0;

    // Whether the values are trivially copyable and kept as plain bytes, so the world moves rows
    // with the flat_ calls below: a copy of the element size and no call through the type.
    bool flat() const { return flat_; }
    // Flat columns of one type only; `size` is that type's size, which the caller keeps at hand.
    void flat_push_from(const Column& src, std::size_t row, std::size_t size) {
        if (row >= src.rows_) detail::row_out_of_range(row, src.rows_);
        if (rows_ == capacity_) grow(rows_ + 1);
        copy_value(bytes_ + rows_ * size, src.bytes_ + row * size, size);
        ++rows_;
    }
    void flat_copy_from(const Column& src, std::size_t row, std::size_t dst_row, std::size_t size) {
        if (row >= src.rows_ || dst_row >= rows_)
            detail::row_out_of_range(std::max(row, dst_row), std::min(src.rows_, rows_));
        copy_value(bytes_ + dst_row * size, src.bytes_ + row * size, size);
    }
    void flat_truncate(std::size_t rows) {
        if (rows > rows_) detail::row_out_of_range(rows, rows_);
        rows_ = rows;
    }

    template <Component T>
    TypedColumn<T>* as() {
        return &type() == &component_type<T>() ? static_cast<TypedColumn<T>*>(this) : nullptr;
    }
    template <Component T>
    const TypedColumn<T>* as() const {
        return &type() == &component_type<T>() ? static_cast<const TypedColumn<T>*>(this) : nullptr;
    }

    // Where the column keeps a copy of its row block's address, rewritten whenever the block
    // moves: the table's own array (see Archetype), so a value is one load nearer. nullptr for
    // none; the column writes nullptr there when it releases its block.
    void mirror_into(std::byte** mirror) {
        mirror_ = mirror;
        if (mirror_) *mirror_ = bytes_;
    }

protected:
    Column(const ComponentType& type, bool trivially_destructible, bool flat)
        : type_(&type), trivially_destructible_(trivially_destructible), flat_(flat) {}

    // The usual component sizes copy inline instead of through a library call.
    static void copy_value(std::byte* dst, const std::byte* src, std::size_t size) {
        switch (size) {
            case 4:
                std::memcpy(dst, src, 4);
                return;
            case 8:
                std::memcpy(dst, src, 8);
                return;
            case 12:
                std::memcpy(dst, src, 12);
                return;
            case 16:
                std::memcpy(dst, src, 16);
                return;
            case 24:
                std::memcpy(dst, src, 24);
                return;
            case 32:
                std::memcpy(dst, src, 32);
                return;
            default:
                std::memcpy(dst, src, size);
                return;
        }
    }
    // Room for at least `rows` values, growing geometrically. Rows of the usual alignments live
    // in a growing block (see record_array.hpp), whose large form grows without a copy; others in
    // aligned blocks, copied on each growth.
    void grow(std::size_t rows);
    bool reallocates() const { return type_->align <= alignof(std::max_align_t); }
    void release();
    // Inserts room for one value at `row`; the later values move one place toward the end.
    std::byte* flat_open(std::size_t row);
    void flat_erase(std::size_t row);
    void flat_reorder(std::size_t first, std::span<const std::uint32_t> order, bool ascending);
    void flat_shift(std::span<const detail::RowRun> runs, std::size_t rows);

    std::byte* bytes_ = nullptr;
    std::size_t rows_ = 0;
    std::size_t capacity_ = 0;

private:
    void mirror() {
        if (mirror_) *mirror_ = bytes_;
    }

    std::byte** mirror_ = nullptr;
    const ComponentType* type_;
    bool trivially_destructible_;
    bool flat_;
};

// Trivially copyable values live in the base's byte rows; the rest in a vector of T.
template <Component T>
class TypedColumn final : public Column {
    static constexpr bool FLAT = std::is_trivially_copyable_v<T>;

public:
    TypedColumn() : Column(component_type<T>(), std::is_trivially_destructible_v<T>, FLAT) {}

    std::span<const T> values() const {
        if constexpr (FLAT)
            return {reinterpret_cast<const T*>(bytes_), rows_};
        else
            return values_;
    }
    std::span<T> values_mut() {
        if constexpr (FLAT)
            return {reinterpret_cast<T*>(bytes_), rows_};
        else
            return values_;
    }
    void push_back(T value) {
        if constexpr (FLAT) {
            if (rows_ == capacity_) grow(rows_ + 1);
            ::new (bytes_ + rows_ * sizeof(T)) T(std::move(value));
            ++rows_;
        } else {
            values_.push_back(std::move(value));
        }
    }

    std::size_t size() const override {
        if constexpr (FLAT)
            return rows_;
        else
            return values_.size();
    }
    std::unique_ptr<Column> empty_clone() const override { return std::make_unique<TypedColumn<T>>(); }

    BoxedValue take_row(std::size_t row) override {
        check_row(row);
        BoxedValue box = BoxedValue::make<T>(std::move(values_mut()[row]));
        erase_row(row);
        return box;
    }
    void insert_boxed(std::size_t row, BoxedValue value) override {
        if (!value.holds<T>()) engine_core::fault(detail::FOREIGN_VALUE);
        if (row > size()) detail::row_out_of_range(row, size());
        insert_at(row, std::move(value).template unpack<T>());
    }
    void write_checksum_at(std::size_t row, engine_core::ChecksumHasher& hasher) const override {
        check_row(row);
        values()[row].write_checksum(hasher);
    }
    void move_row_to(std::size_t row, Column& dst, std::size_t dst_row) override {
        TypedColumn<T>* target = dst.as<T>();
        if (!target) engine_core::fault(detail::FOREIGN_VALUE);
        check_row(row);
        if (dst_row > target->size()) detail::row_out_of_range(dst_row, target->size());
        target->insert_at(dst_row, std::move(values_mut()[row]));
        erase_row(row);
    }
    void erase_row(std::size_t row) override {
        check_row(row);
        if constexpr (FLAT)
            flat_erase(row);
        else
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
    }
    void release_row(std::size_t row) override {
        check_row(row);
        // Moved out and destroyed here: what the value owns is released now.
        [[maybe_unused]] T gone(std::move(values_mut()[row]));
    }
    void move_row_to_end(std::size_t row, Column& dst) override {
        TypedColumn<T>* target = dst.as<T>();
        if (!target) engine_core::fault(detail::FOREIGN_VALUE);
        check_row(row);
        target->push_back(std::move(values_mut()[row]));
    }
    void move_row_into(std::size_t row, Column& dst, std::size_t dst_row) override {
        TypedColumn<T>* target = dst.as<T>();
        if (!target) engine_core::fault(detail::FOREIGN_VALUE);
        check_row(row);
        target->check_row(dst_row);
        target->values_mut()[dst_row] = std::move(values_mut()[row]);
    }
    void truncate(std::size_t rows) override {
        if constexpr (FLAT) {
            flat_truncate(rows);
        } else {
            if (rows > values_.size()) detail::row_out_of_range(rows, values_.size());
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(rows), values_.end());
        }
    }
    void reorder(std::size_t first, std::span<const std::uint32_t> order, bool ascending) override {
        if constexpr (FLAT)
            flat_reorder(first, order, ascending);
        else
            detail::reorder_rows(values_, first, order, ascending);
    }
    void shift(std::span<const detail::RowRun> runs, std::size_t rows) override {
        if constexpr (FLAT)
            flat_shift(runs, rows);
        else
            detail::shift_runs(values_, runs, rows);
    }

private:
    void check_row(std::size_t row) const {
        if (row >= size()) detail::row_out_of_range(row, size());
    }
    void insert_at(std::size_t row, T value) {
        if constexpr (FLAT)
            ::new (flat_open(row)) T(std::move(value));
        else
            values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(row), std::move(value));
    }

    struct NoValues {};
    [[no_unique_address]] std::conditional_t<FLAT, NoValues, std::vector<T>> values_;
};

}  // namespace engine_ecs
