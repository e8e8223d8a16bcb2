/*
 * Manages the raw row block behind columns of trivially copyable values: growth, release, and
 * moving rows as bytes. Each call that replaces or frees the block also updates the mirrored
 * address, so a table's copy follows it. The flat_ calls check their row arguments before they
 * move bytes, and they run no constructors or destructors.
 */
#include "engine/ecs/column.hpp"

#include <algorithm>
#include <new>

#include "engine/ecs/record_array.hpp"

namespace engine_ecs {

// A run that moved toward the end could overwrite rows a later run has yet to read. The sum is
// done in size_t so that two large 32-bit values cannot wrap past the check.
void detail::check_runs(std::span<const RowRun> runs, std::size_t rows, std::size_t length) {
    if (rows > length) row_out_of_range(rows, length);
    for (const RowRun& run : runs)
        if (run.to > run.from || std::size_t{run.from} + run.count > length)
            row_out_of_range(std::size_t{run.from} + run.count, length);
}

void Column::grow(std::size_t rows) {
    if (rows <= capacity_) return;
    // Doubling keeps repeated appends cheap, and small columns start at 8: filling row by row
    // gives 8, 16, 32.
    const std::size_t capacity = std::max({rows, capacity_ * 2, std::size_t{8}});
    if (reallocates()) {
        bytes_ = static_cast<std::byte*>(
            detail::grow_block(bytes_, rows_ * type_->size, capacity_ * type_->size, capacity * type_->size));
        capacity_ = capacity;
        mirror();
        return;
    }
    auto* bytes =
        static_cast<std::byte*>(::operator new(capacity * type_->size, std::align_val_t(type_->align)));
    // A column that has no block yet has a null bytes_, which must not be passed to memcpy.
    if (rows_ != 0) std::memcpy(bytes, bytes_, rows_ * type_->size);
    // Must come after the copy and before the new values are stored, because it frees by the old
    // bytes_ and capacity_.
    release();
    bytes_ = bytes;
    capacity_ = capacity;
    mirror();
}

// Leaves rows_ and capacity_ as they are, so grow sets a new block straight afterwards.
void Column::release() {
    if (!bytes_) return;
    if (reallocates())
        detail::free_block(bytes_, capacity_ * type_->size);
    else
        ::operator delete(bytes_, std::align_val_t(type_->align));
    bytes_ = nullptr;
    mirror();
}

// row may equal rows_, which appends. The returned slot still holds old bytes for the caller to
// construct over, and its address lasts only until the next growth.
std::byte* Column::flat_open(std::size_t row) {
    if (row > rows_) detail::row_out_of_range(row, rows_);
    if (rows_ == capacity_) grow(rows_ + 1);
    const std::size_t size = type_->size;
    std::memmove(bytes_ + (row + 1) * size, bytes_ + row * size, (rows_ - row) * size);
    ++rows_;
    return bytes_ + row * size;
}

void Column::flat_erase(std::size_t row) {
    if (row >= rows_) detail::row_out_of_range(row, rows_);
    const std::size_t size = type_->size;
    std::memmove(bytes_ + row * size, bytes_ + (row + 1) * size, (rows_ - row - 1) * size);
    --rows_;
}

void Column::flat_reorder(std::size_t first, std::span<const std::uint32_t> order, bool ascending) {
    if (first > rows_) detail::row_out_of_range(first, rows_);
    // Every listed row is checked first, so a bad one stops the program before any row has moved.
    for (std::uint32_t r : order)
        if (r < first || r >= rows_) detail::row_out_of_range(r, rows_);
    const std::size_t size = type_->size;
    if (ascending) {
        // Each source is at or after its destination, so moving front to back never reads a row
        // already overwritten; rows that stay together move as one block.
        detail::for_each_run(first, order, [&](std::size_t to, std::size_t from, std::size_t count) {
            std::memmove(bytes_ + to * size, bytes_ + from * size, count * size);
        });
    } else {
        // In free order a destination may be a source still to be read, so all rows are gathered
        // in a side buffer before being written back.
        std::vector<std::byte> moved(order.size() * size);
        for (std::size_t i = 0; i < order.size(); ++i)
            std::memcpy(moved.data() + i * size, bytes_ + order[i] * size, size);
        if (!moved.empty()) std::memcpy(bytes_ + first * size, moved.data(), moved.size());
    }
    rows_ = first + order.size();
}

void Column::flat_shift(std::span<const detail::RowRun> runs, std::size_t rows) {
    detail::check_runs(runs, rows, rows_);
    const std::size_t size = type_->size;
    for (const detail::RowRun& run : runs)
        std::memmove(bytes_ + run.to * size, bytes_ + run.from * size, run.count * size);
    // Rows past this count are dropped just by no longer being counted; the block keeps its
    // capacity.
    rows_ = rows;
}

}  // namespace engine_ecs
