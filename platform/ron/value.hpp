#pragma once
// The buffered value tree: any RON value read without knowing its type, with the span it was
// read from. Readers that must look at a value before deciding what it is (tagged commands)
// read one of these and then take it apart.
//
// Nodes are kept small (24 bytes), since a large document holds millions of them: a node's
// number, character, text or children share one slot, children sit in one block of their
// exact count (a long run stays in the fixed chunks it was gathered in rather than being
// copied once more), and strings and names that need no decoding refer into the text they were
// read from. A value read from a text is therefore used while that text lives, as a
// `std::string_view` is; texts set with `set_text` are copied.
//
// The blocks of a tree read from a text are carved from one `Region` that the tree's root owns,
// rather than allocated one by one: a document of millions of containers then costs a few
// dozen allocations, and neighbouring blocks share pages. A part moved out of such a tree is
// copied into blocks of its own, so it outlives the tree as any other value does.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ron/error.hpp"

namespace platform_ron {

template <class T>
class ChunkStack;
class Region;
class Reader;

// The longest text whose values are buffered: their offsets count in 32 bits.
inline constexpr std::size_t MAX_BUFFERED_TEXT = 0xffffffffu;

// Elements per chunk of the children gathered while reading; a run of at least two chunks
// keeps them.
inline constexpr std::size_t CHILD_CHUNK = 1024;

// A node's children: a view of one exact block, or of a long run kept in chunks.
template <class T>
class Children {
public:
    class iterator {
    public:
        using value_type = std::remove_const_t<T>;
        using reference = T&;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        iterator() = default;
        T& operator*() const { return *p_; }
        T* operator->() const { return p_; }
        iterator& operator++() {
            if (++p_ == stop_ && left_ > 1) p_ = *++table_, stop_ = p_ + CHILD_CHUNK;
            --left_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.left_ == b.left_; }

    private:
        friend class Children;
        T* p_ = nullptr;
        T* stop_ = nullptr;
        T* const* table_ = nullptr;
        std::size_t left_ = 0;
    };

    Children() = default;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) const {
        if (!table_) return data_[i];
        const std::size_t v = offset_ + i;
        return table_[v / CHILD_CHUNK][v % CHILD_CHUNK];
    }
    T& front() const { return (*this)[0]; }
    T& back() const { return (*this)[size_ - 1]; }
    iterator begin() const {
        iterator it;
        it.left_ = size_;
        if (size_ == 0) return it;
        if (!table_) {
            it.p_ = data_, it.stop_ = data_ + size_;
        } else {
            it.table_ = table_;
            it.p_ = table_[0] + offset_, it.stop_ = table_[0] + CHILD_CHUNK;
        }
        return it;
    }
    iterator end() const { return {}; }

private:
    friend struct Value;
    T* data_ = nullptr;
    T* const* table_ = nullptr;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

struct Value {
    struct Entry;
    enum class Kind : std::uint8_t {
        Bool,
        Unsigned,  // `width` is the smallest of 8, 16, 32, 64 bits holding it
        Signed,    // a number written with a minus sign
        F32,       // a float that is exactly a 32-bit float (also inf, NaN without suffix)
        F64,
        Char,
        String,
        Bytes,  // `text()` holds the bytes
        Unit,
        Option,  // `items()` empty for None, one element for Some
        Seq,
        Map,  // `entries()`
    };

    Kind kind = Kind::Unit;
    std::uint8_t width = 0;
    bool boolean = false;

private:
    enum class Held : std::uint8_t {
        Nothing,
        TextView,
        TextCopy,
        Items,
        ItemsChunked,
        Entries,
        EntriesChunked,
        // A block in the region of the tree this value belongs to: its elements are this
        // value's, its memory the region's.
        ItemsInRegion,
        EntriesInRegion,
        // The root of a tree read from a text: the slot points at the tree's region, which
        // keeps what the root itself holds.
        Root
    };
    Held held_ = Held::Nothing;
    std::uint32_t size_ = 0;

public:
    // The number or character of the kind: only the member the kind names holds it. The slot
    // also holds the value's text or children, so a number is set only on a value holding
    // neither.
    union {
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value;
        double float_value;
        char32_t character;
        const void* held_data_;  // the text or children block
    };
    // Byte offsets of the value's first token and of the end of its last one in the text
    // (`Lexer::position_at` turns them into lines and columns); a text read into values holds
    // at most MAX_BUFFERED_TEXT bytes.
    std::uint32_t begin = 0;
    std::uint32_t end = 0;

    Value() = default;
    Value(const Value& other);
    // Takes `other`'s children, or copies them when they sit in a tree's region.
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { release(); }

    // The text of a string, bytes or name; empty for other kinds.
    std::string_view text() const {
        return held_ == Held::TextView || held_ == Held::TextCopy
                   ? std::string_view(static_cast<const char*>(held_data_), size_)
                   : std::string_view();
    }
    // Copies `s`.
    void set_text(std::string_view s);
    // Refers to `s`, which must outlive this value and its copies.
    void set_text_view(std::string_view s);

    Children<const Value> items() const;
    Children<Value> items();
    Children<const Entry> entries() const;
    Children<Entry> entries();
    // Drops the text or children.
    void clear_held() {
        release();
        held_ = Held::Nothing, size_ = 0, unsigned_value = 0;
    }

    // The entry whose key is the text `key`, or nullptr.
    const Value* find(std::string_view key) const;

private:
    template <class T>
    friend class ChunkStack;
    friend class Region;
    friend class Reader;
    template <class T>
    struct Chunked;
    template <class T>
    Children<T> children() const;
    template <class T>
    static void copy_children(Value& to, const Value& from);
    template <class T>
    static void release_children(const void* data, std::uint32_t size, Held held);
    void release();
    // Takes what `from` holds as it stands, wherever its blocks are, and leaves it empty: for
    // the reader, whose values all belong to the tree being built.
    void take(Value& from) noexcept;
    // The same into raw storage `slot`, or over a value, for a value or an entry.
    static void take_into(void* slot, Value& from);
    static void take_into(void* slot, Entry& from);
    static void take_over(Value& to, Value& from);
    static void take_over(Entry& to, Entry& from);
    // Replaces the children with `n` values taken from `first` on, in a block of `region`.
    template <class T>
    void take_children(Region& region, T* first, std::size_t n);
    // Makes this value the root of the tree whose blocks `region` holds.
    void adopt(std::unique_ptr<Region> region);
};

static_assert(sizeof(Value) == 24);

// One entry of a map: key and value, in written order (a key given twice stays twice).
struct Value::Entry {
    Value first;
    Value second;
};

// A long run of children: the chunks it was gathered in, its first element `offset` into the
// first chunk.
template <class T>
struct Value::Chunked {
    std::size_t offset = 0;
    std::vector<T*> chunks;
};

// The memory of the child blocks of one tree read from a text: carved from chunks that grow
// geometrically and given back all at once when the tree's root goes.
class Region {
public:
    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region();

    bool empty() const { return chunks_.empty(); }
    // `bytes` (a multiple of 8) for a block of children.
    void* allocate(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(stop_ - next_)) grow(bytes);
        void* p = next_;
        next_ += bytes;
        return p;
    }

private:
    friend struct Value;
    void grow(std::size_t bytes);

    std::vector<void*> chunks_;
    char* next_ = nullptr;
    char* stop_ = nullptr;
    std::size_t next_size_ = 0;
    // What the root holds itself while the region is in its slot.
    Value::Held root_held_ = Value::Held::Nothing;
    const void* root_data_ = nullptr;
};

template <class T>
Children<T> Value::children() const {
    using Element = std::remove_const_t<T>;
    constexpr bool ENTRIES = std::is_same_v<Element, Entry>;
    Held held = held_;
    const void* data = held_data_;
    if (held == Held::Root) {
        const auto* region = static_cast<const Region*>(data);
        held = region->root_held_, data = region->root_data_;
    }
    Children<T> c;
    if (held == (ENTRIES ? Held::Entries : Held::Items) ||
        held == (ENTRIES ? Held::EntriesInRegion : Held::ItemsInRegion)) {
        c.data_ = static_cast<T*>(const_cast<void*>(data));
        c.size_ = size_;
    } else if (held == (ENTRIES ? Held::EntriesChunked : Held::ItemsChunked)) {
        const auto* run = static_cast<const Chunked<Element>*>(data);
        c.table_ = const_cast<T* const*>(run->chunks.data());
        c.offset_ = run->offset;
        c.size_ = size_;
    }
    return c;
}

inline Children<const Value> Value::items() const {
    return children<const Value>();
}
inline Children<Value> Value::items() {
    return children<Value>();
}
inline Children<const Value::Entry> Value::entries() const {
    return children<const Entry>();
}
inline Children<Value::Entry> Value::entries() {
    return children<Entry>();
}

inline void Value::take(Value& from) noexcept {
    if (this == &from) return;
    release();
    kind = from.kind, width = from.width, boolean = from.boolean;
    held_ = from.held_, size_ = from.size_, unsigned_value = from.unsigned_value;
    begin = from.begin, end = from.end;
    from.held_ = Held::Nothing, from.size_ = 0, from.unsigned_value = 0;
}

inline void Value::take_into(void* slot, Value& from) {
    ::new (slot) Value;
    static_cast<Value*>(slot)->take(from);
}
inline void Value::take_into(void* slot, Entry& from) {
    auto* e = ::new (slot) Value::Entry;
    e->first.take(from.first);
    e->second.take(from.second);
}
inline void Value::take_over(Value& to, Value& from) {
    to.take(from);
}
inline void Value::take_over(Entry& to, Entry& from) {
    to.first.take(from.first);
    to.second.take(from.second);
}

template <class T>
void Value::take_children(Region& region, T* first, std::size_t n) {
    clear_held();
    if (n == 0) return;
    T* block = static_cast<T*>(region.allocate(n * sizeof(T)));
    for (std::size_t i = 0; i < n; ++i) take_into(block + i, first[i]);
    held_data_ = block;
    held_ = std::is_same_v<T, Entry> ? Held::EntriesInRegion : Held::ItemsInRegion;
    size_ = static_cast<std::uint32_t>(n);
}

// The children a buffered reader gathers for all its open containers, in fixed chunks that
// are never moved; a closed container takes its run out of the top.
template <class T>
class ChunkStack {
public:
    ChunkStack() = default;
    ChunkStack(const ChunkStack&) = delete;
    ChunkStack& operator=(const ChunkStack&) = delete;
    ~ChunkStack() {
        for (std::size_t i = 0; i < built_; ++i) (*this)[i].~T();
        for (T* chunk : chunks_) ::operator delete(chunk);
    }

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return chunks_[i / CHILD_CHUNK][i % CHILD_CHUNK]; }
    // Takes `value` as it stands (see `Value::take`) and leaves it empty.
    void push(T& value) {
        if (size_ < built_) {
            Value::take_over((*this)[size_++], value);
            return;
        }
        const std::size_t c = size_ / CHILD_CHUNK;
        if (c == chunks_.size()) chunks_.push_back(nullptr);
        if (!chunks_[c]) chunks_[c] = static_cast<T*>(::operator new(CHILD_CHUNK * sizeof(T)));
        Value::take_into(&(*this)[size_], value);
        ++size_, ++built_;
    }
    // Drops the children above `n`: emptied at once, since their blocks may sit in a region
    // that goes before this stack does.
    void truncate(std::size_t n) {
        for (std::size_t i = n; i < size_; ++i) (*this)[i] = T{};
        size_ = n;
    }

    // Moves [mark, size) into `out`'s children (items or entries by T), a short run in a block of
    // `region`, and truncates to `mark`.
    void move_into(std::size_t mark, Value& out, Region& region);

private:
    std::vector<T*> chunks_;
    std::size_t size_ = 0;
    std::size_t built_ = 0;  // slots holding a constructed value, from the bottom
};

template <class T>
void ChunkStack<T>::move_into(std::size_t mark, Value& out, Region& region) {
    const std::size_t n = size_ - mark;
    if (n < 2 * CHILD_CHUNK) {
        T* block = static_cast<T*>(region.allocate(n * sizeof(T)));
        for (std::size_t i = 0; i < n; ++i) Value::take_into(block + i, (*this)[mark + i]);
        out.clear_held();
        if (n > 0) {
            out.held_data_ = block;
            out.held_ =
                std::is_same_v<T, Value::Entry> ? Value::Held::EntriesInRegion : Value::Held::ItemsInRegion;
            out.size_ = static_cast<std::uint32_t>(n);
        }
        size_ = mark;
        return;
    }
    // The chunks above the first are taken whole; the first holds the enclosing containers'
    // children below `mark` too, so its part is moved into a fresh chunk.
    out.clear_held();
    auto* run = new Value::Chunked<T>;
    const std::size_t first = mark / CHILD_CHUNK, last = (size_ - 1) / CHILD_CHUNK;
    run->offset = mark % CHILD_CHUNK;
    T* head = static_cast<T*>(::operator new(CHILD_CHUNK * sizeof(T)));
    for (std::size_t i = run->offset; i < CHILD_CHUNK; ++i) Value::take_into(head + i, chunks_[first][i]);
    run->chunks.reserve(last - first + 1);
    run->chunks.push_back(head);
    // Slots past the run were built by earlier containers; they go, so that no built slot
    // lies past the first chunk.
    for (std::size_t i = size_; i < built_; ++i) (*this)[i].~T();
    built_ = (first + 1) * CHILD_CHUNK;
    for (std::size_t c = first + 1; c <= last; ++c) run->chunks.push_back(std::exchange(chunks_[c], nullptr));
    out.held_data_ = run;
    out.held_ = std::is_same_v<T, Value::Entry> ? Value::Held::EntriesChunked : Value::Held::ItemsChunked;
    out.size_ = static_cast<std::uint32_t>(n);
    size_ = mark;
}

}  // namespace platform_ron
