#pragma once
// Growing blocks of plain values, and an array of records on them. A large block is pages of its
// own at the front of a reserved span of address space and grows in place, where a vector copies
// every value into a new block and touches all of its pages again; its pages are huge pages where
// the kernel grants them, so filling it takes one fault per 2 MiB instead of one per 4 KiB. The
// store's per-entity tables and its columns grow this way once they pass MAPPED_BLOCK.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace engine_ecs {

namespace detail {
// A block of at least this many bytes is mapped pages of its own (whole huge pages); a smaller one
// comes from the C allocator. No larger, since the C allocator moves or unmaps a block it mapped
// itself as the table grows out of it, which from 4 MiB on costs every table (see
// record_array.cpp). No smaller: a mapped block holds at least one huge page, and below it that
// page would be up to four times the memory of the table, for a gain only over an allocator
// that is not given huge pages too.
inline constexpr std::size_t MAPPED_BLOCK = std::size_t{1} << 21;
// Moves `block` (nullptr for none) of `capacity` bytes, whose first `used` bytes hold values, to
// a block of `wanted` bytes (more than `capacity`) and returns it; throws std::bad_alloc when
// there is no memory. A mapped block grows in place, or is remapped once it outgrows its span:
// nothing is copied.
void* grow_block(void* block, std::size_t used, std::size_t capacity, std::size_t wanted);
// Gives back a block that grow_block returned with `capacity` bytes.
void free_block(void* block, std::size_t capacity) noexcept;
}  // namespace detail

template <class T>
class RecordArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    RecordArray() = default;
    RecordArray(RecordArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    RecordArray& operator=(RecordArray&& other) noexcept {
        if (this != &other) {
            detail::free_block(data_, capacity_ * sizeof(T));
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;
    ~RecordArray() { detail::free_block(data_, capacity_ * sizeof(T)); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    // Unchecked: the callers check against their own counts.
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    const T* data() const { return data_; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void push_back(const T& value) {
        extend_to(size_ + 1);
        data_[size_ - 1] = value;
    }
    // Drops every record from `n` on (n at most size()); the room stays.
    void truncate(std::size_t n) { size_ = std::min(n, size_); }
    // `value` at `i` (at most size()), the records from there on one further.
    void insert_at(std::size_t i, const T& value) {
        extend_to(size_ + 1);
        std::memmove(data_ + i + 1, data_ + i, (size_ - 1 - i) * sizeof(T));
        data_[i] = value;
    }
    // Removes the record at `i` (below size()); the records after it move up.
    void erase_at(std::size_t i) {
        std::memmove(data_ + i, data_ + i + 1, (size_ - 1 - i) * sizeof(T));
        --size_;
    }

    // Appends fresh records until there are `n`; room grows in doubling steps.
    void extend_to(std::size_t n) {
        if (n <= size_) return;
        if (n > capacity_) {
            const std::size_t capacity = std::max({n, capacity_ * 2, std::size_t{16}});
            data_ = static_cast<T*>(
                detail::grow_block(data_, size_ * sizeof(T), capacity_ * sizeof(T), capacity * sizeof(T)));
            capacity_ = capacity;
        }
        for (std::size_t i = size_; i < n; ++i) ::new (data_ + i) T();
        size_ = n;
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace engine_ecs
