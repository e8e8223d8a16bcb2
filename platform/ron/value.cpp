#include "platform/ron/value.hpp"

#include <limits>

#include "engine/core/fault.hpp"

namespace platform_ron {
namespace {

// A node counts its text in 32 bits.
std::uint32_t text_size(std::string_view s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max())
        engine_core::fault("a buffered RON string is longer than 4 GiB");
    return static_cast<std::uint32_t>(s.size());
}

}  // namespace

template <class T>
void Value::release_children(const void* data, std::uint32_t size, bool chunked) {
    if (!chunked) {
        T* block = static_cast<T*>(const_cast<void*>(data));
        std::destroy_n(block, size);
        ::operator delete(block);
        return;
    }
    const auto* run = static_cast<const Chunked<T>*>(data);
    std::size_t v = run->offset;
    for (std::size_t i = 0; i < size; ++i, ++v) run->chunks[v / CHILD_CHUNK][v % CHILD_CHUNK].~T();
    for (T* chunk : run->chunks) ::operator delete(chunk);
    delete run;
}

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
            release_children<Value>(held_data_, size_, held_ == Held::ItemsChunked);
            break;
        case Held::Entries:
        case Held::EntriesChunked:
            release_children<Entry>(held_data_, size_, held_ == Held::EntriesChunked);
            break;
    }
}

template <class T>
void Value::copy_children(Value& to, const Value& from, Held block, Held chunked) {
    const Children<const T> source = from.children<const T>(block, chunked);
    T* copy = static_cast<T*>(::operator new(source.size() * sizeof(T)));
    std::size_t made = 0;
    try {
        for (const T& child : source) ::new (static_cast<void*>(copy + made)) T(child), ++made;
    } catch (...) {
        std::destroy_n(copy, made);
        ::operator delete(copy);
        throw;
    }
    to.held_data_ = copy;
    to.held_ = block;
}

Value::Value(const Value& other)
    : kind(other.kind),
      width(other.width),
      boolean(other.boolean),
      unsigned_value(other.unsigned_value),
      begin(other.begin),
      end(other.end) {
    size_ = other.size_;
    switch (other.held_) {
        case Held::Nothing:
        case Held::TextView:
            held_ = other.held_;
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
            copy_children<Value>(*this, other, Held::Items, Held::ItemsChunked);
            break;
        case Held::Entries:
        case Held::EntriesChunked:
            copy_children<Entry>(*this, other, Held::Entries, Held::EntriesChunked);
            break;
    }
}

Value::Value(Value&& other) noexcept
    : kind(other.kind),
      width(other.width),
      boolean(other.boolean),
      held_(other.held_),
      size_(other.size_),
      unsigned_value(other.unsigned_value),
      begin(other.begin),
      end(other.end) {
    other.held_ = Held::Nothing, other.size_ = 0, other.unsigned_value = 0;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        release();
        kind = other.kind, width = other.width, boolean = other.boolean;
        held_ = other.held_, size_ = other.size_, unsigned_value = other.unsigned_value;
        begin = other.begin, end = other.end;
        other.held_ = Held::Nothing, other.size_ = 0, other.unsigned_value = 0;
    }
    return *this;
}

void Value::set_text(std::string_view s) {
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

void Value::set_items_moved(Value* first, Value* last) {
    clear_held();
    if (first == last) return;
    const auto n = static_cast<std::size_t>(last - first);
    Value* block = static_cast<Value*>(::operator new(n * sizeof(Value)));
    std::uninitialized_move(first, last, block);
    held_data_ = block;
    held_ = Held::Items;
    size_ = static_cast<std::uint32_t>(n);
}

void Value::set_entries_moved(Entry* first, Entry* last) {
    clear_held();
    if (first == last) return;
    const auto n = static_cast<std::size_t>(last - first);
    Entry* block = static_cast<Entry*>(::operator new(n * sizeof(Entry)));
    std::uninitialized_move(first, last, block);
    held_data_ = block;
    held_ = Held::Entries;
    size_ = static_cast<std::uint32_t>(n);
}

const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : entries())
        if (k.kind == Kind::String && k.text() == key) return &v;
    return nullptr;
}

}  // namespace platform_ron
