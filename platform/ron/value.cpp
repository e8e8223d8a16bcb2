/*
 * Gives the buffered values of a RON tree their ownership rules: what a value holds decides how it
 * is freed, copied and moved. Children may sit in a block of their own, in a run of chunks, or in
 * a block carved from a `Region` that the tree's root frees last. A copy never points into a
 * region or at chunks: it gets one exact block for its children, while a move passes the holding
 * on unless it sits in a region.
 */
#include "platform/ron/value.hpp"

#include <algorithm>
#include <limits>

#include "engine/core/fault.hpp"
#include "engine/core/pages.hpp"

namespace platform_ron {
namespace {

// A node counts its text in 32 bits.
std::uint32_t text_size(std::string_view s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max())
        engine_core::fault("a buffered RON string is longer than 4 GiB");
    return static_cast<std::uint32_t>(s.size());
}

}  // namespace

// Chunks of a region start small, since most trees are small, and grow to this: with the
// allocator's header, a largest chunk fills two 2 MiB pages exactly, and asks for them as huge
// pages.
constexpr std::size_t REGION_FIRST_CHUNK = 1024;
// Doubling from 1024 bytes, the thirteenth chunk is the first one cut to this size.
constexpr std::size_t REGION_LARGEST_CHUNK = (std::size_t{4} << 20) - 64;

// Frees memory without running element destructors, so `Value::release` must have destroyed the
// tree first: its values may own texts or chunks outside the region.
Region::~Region() {
    for (void* chunk : chunks_) ::operator delete(chunk);
}

void Region::grow(std::size_t bytes) {
    next_size_ = next_size_ == 0 ? REGION_FIRST_CHUNK : std::min(2 * next_size_, REGION_LARGEST_CHUNK);
    // A block larger than the next step gets a chunk of just its size, and `next_size_` does not
    // follow it.
    const std::size_t size = std::max(next_size_, bytes);
    // Room for the pointer comes first, so that `push_back` cannot throw and lose the chunk.
    chunks_.reserve(chunks_.size() + 1);
    char* chunk = static_cast<char*>(::operator new(size));
    if (size >= REGION_LARGEST_CHUNK) engine_core::ask_huge_pages(chunk, size);
    chunks_.push_back(chunk);
    // The rest of the previous chunk is given up: with 960 of 1024 bytes used, a request for 72
    // starts a chunk of 2048 and leaves 64 unused.
    next_ = chunk, stop_ = chunk + size;
}

template <class T>
void Value::release_children(const void* data, std::uint32_t size, Held held) {
    if (held != Held::ItemsChunked && held != Held::EntriesChunked) {
        T* block = static_cast<T*>(const_cast<void*>(data));
        std::destroy_n(block, size);
        if (held == Held::Items || held == Held::Entries) ::operator delete(block);
        return;
    }
    const auto* run = static_cast<const Chunked<T>*>(data);
    // With offset 1000 and size 3000, this runs from chunk 0, slot 1000 to chunk 3, slot 927.
    // Slots outside the run hold no constructed element and must not be destroyed.
    std::size_t v = run->offset;
    for (std::size_t i = 0; i < size; ++i, ++v) run->chunks[v / CHILD_CHUNK][v % CHILD_CHUNK].~T();
    for (T* chunk : run->chunks) ::operator delete(chunk);
    delete run;
}

// Leaves `held_` and the slot stale, so a caller must overwrite them or be the destructor; a
// second call would free the same memory again.
void Value::release() {
    switch (held_) {
        case Held::Nothing:
        case Held::TextView:
            break;
        case Held::TextCopy:
            delete[] static_cast<const char*>(held_data_);
            break;
        case Held::Items:
        case Held::ItemsChunked:
        case Held::ItemsInRegion:
            release_children<Value>(held_data_, size_, held_);
            break;
        case Held::Entries:
        case Held::EntriesChunked:
        case Held::EntriesInRegion:
            release_children<Entry>(held_data_, size_, held_);
            break;
        case Held::Root: {
            // The tree first, then the region its blocks sit in.
            auto* region = static_cast<Region*>(const_cast<void*>(held_data_));
            // Puts the root's own holding back into the slot, so that the inner call frees it as
            // for any other value; `size_` never left the value.
            held_ = region->root_held_, held_data_ = region->root_data_;
            release();
            delete region;
            break;
        }
    }
}

// Reads through `children`, so a block, a chunked run and a root all end up as one block. The
// caller sets `size_`.
template <class T>
void Value::copy_children(Value& to, const Value& from) {
    const Children<const T> source = from.children<const T>();
    T* copy = static_cast<T*>(::operator new(source.size() * sizeof(T)));
    // Counts finished elements only, so that a copy that throws destroys exactly those.
    std::size_t made = 0;
    try {
        for (const T& child : source) ::new (static_cast<void*>(copy + made)) T(child), ++made;
    } catch (...) {
        std::destroy_n(copy, made);
        ::operator delete(copy);
        throw;
    }
    to.held_data_ = copy;
    to.held_ = std::is_same_v<T, Entry> ? Held::Entries : Held::Items;
}

Value::Value(const Value& other)
    : kind(other.kind),
      width(other.width),
      boolean(other.boolean),
      unsigned_value(other.unsigned_value),
      begin(other.begin),
      end(other.end) {
    // The slot was copied with `unsigned_value`, so for text or children it still points at the
    // source's; the cases below replace it, except for a text view, which shares it.
    size_ = other.size_;
    Held held = other.held_;
    if (held == Held::Root) held = static_cast<const Region*>(other.held_data_)->root_held_;
    switch (held) {
        case Held::Nothing:
        case Held::TextView:
            held_ = held;
            break;
        case Held::TextCopy: {
            char* copy = new char[size_];
            std::memcpy(copy, other.held_data_, size_);
            held_data_ = copy;
            held_ = Held::TextCopy;
            break;
        }
        case Held::Items:
        case Held::ItemsChunked:
        case Held::ItemsInRegion:
            copy_children<Value>(*this, other);
            break;
        case Held::Entries:
        case Held::EntriesChunked:
        case Held::EntriesInRegion:
            copy_children<Entry>(*this, other);
            break;
        case Held::Root:
            engine_core::fault("a RON tree's region holds another region");
    }
}

// The copy made for a part of a tree holds a block of its own, so the assignment inside does not
// come back to this branch. A root moves whole, region included.
Value::Value(Value&& other) noexcept : Value() {
    if (other.held_ == Held::ItemsInRegion || other.held_ == Held::EntriesInRegion) {
        // A part of a tree: its blocks go with the tree, so it takes copies of its own.
        *this = other;
        other.clear_held();
        return;
    }
    take(other);
}

Value& Value::operator=(const Value& other) {
    // The copy is complete before the old content goes, so `other` may be a descendant of this
    // value.
    if (this != &other) *this = Value(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // Moved out first, since `take` frees the old children and `other` may be one of them.
        Value moved(std::move(other));
        take(moved);
    }
    return *this;
}

void Value::set_text(std::string_view s) {
    // Frees the old text first, so `s` must not refer to this value's own copy.
    clear_held();
    if (s.empty()) return;
    char* copy = new char[s.size()];
    std::memcpy(copy, s.data(), s.size());
    held_data_ = copy;
    held_ = Held::TextCopy;
    size_ = text_size(s);
}

void Value::set_text_view(std::string_view s) {
    clear_held();
    held_data_ = s.data();
    held_ = Held::TextView;
    size_ = text_size(s);
}

void Value::adopt(std::unique_ptr<Region> region) {
    // A value without children has nothing in the region.
    if (region->empty() || held_ == Held::Nothing || held_ == Held::TextView || held_ == Held::TextCopy)
        return;
    // The slot can hold one pointer only, so the region keeps the root's; `children` and `release`
    // look there.
    region->root_held_ = held_, region->root_data_ = held_data_;
    held_ = Held::Root, held_data_ = region.release();
}

// Searches in written order, so the first of two equal keys wins. Keys of other kinds are passed
// over, and a value that is no map gives nullptr.
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : entries())
        if (k.kind == Kind::String && k.text() == key) return &v;
    return nullptr;
}

}  // namespace platform_ron
