#pragma once
// The buffered value tree: any RON value read without knowing its type, with the span it was
// read from. Readers that must look at a value before deciding what it is (tagged commands)
// read one of these and then take it apart.
//
// Nodes are kept small, since a large document holds millions of them: the numbers share one
// slot, children sit in one block of their exact count, and strings and names that need no
// decoding refer into the text they were read from. A value read from a text is therefore
// used while that text lives, as a `std::string_view` is; texts assigned by hand are copied.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ron/error.hpp"

namespace platform_ron {

// A value's text: a view of the text it was read from, or its own copy.
class Text {
public:
    Text() = default;
    Text(const Text& other) { copy_from(other); }
    Text(Text&& other) noexcept : data_(other.data_), size_(other.size_), owned_(other.owned_) {
        other.data_ = nullptr, other.size_ = 0, other.owned_ = false;
    }
    Text& operator=(const Text& other) {
        if (this != &other) {
            release();
            copy_from(other);
        }
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_, size_ = other.size_, owned_ = other.owned_;
            other.data_ = nullptr, other.size_ = 0, other.owned_ = false;
        }
        return *this;
    }
    // Copies `s`.
    Text& operator=(std::string_view s) { return *this = copy_of(s); }
    ~Text() { release(); }

    // Refers to `s`, which must outlive this text and its copies.
    static Text view_of(std::string_view s) {
        Text t;
        t.data_ = s.data(), t.size_ = s.size();
        return t;
    }
    static Text copy_of(std::string_view s) {
        Text t;
        if (s.empty()) return t;
        char* copy = new char[s.size()];
        std::memcpy(copy, s.data(), s.size());
        t.data_ = copy, t.size_ = s.size(), t.owned_ = true;
        return t;
    }

    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

private:
    void copy_from(const Text& other) {
        if (other.owned_)
            *this = copy_of(other.view());
        else
            data_ = other.data_, size_ = other.size_, owned_ = false;
    }
    void release() {
        if (owned_) delete[] data_;
    }

    const char* data_ = nullptr;
    std::size_t size_ : 63 = 0;
    std::size_t owned_ : 1 = false;
};

std::ostream& operator<<(std::ostream& out, const Text& text);

// A node's children: one block of exactly their number, the count in front of them, so an
// empty list is one null pointer.
template <class T>
class Children {
public:
    Children() = default;
    Children(const Children& other) {
        if (other.empty()) return;
        T* block = allocate(other.size());
        std::uninitialized_copy(other.begin(), other.end(), block);
        data_ = block;
    }
    Children(Children&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    Children& operator=(const Children& other) {
        if (this != &other) *this = Children(other);
        return *this;
    }
    Children& operator=(Children&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    ~Children() { release(); }

    std::size_t size() const { return data_ ? count_of(data_) : 0; }
    bool empty() const { return data_ == nullptr; }
    T* begin() { return data_; }
    T* end() { return data_ + size(); }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size(); }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size() - 1]; }
    const T& back() const { return data_[size() - 1]; }

    void clear() {
        release();
        data_ = nullptr;
    }
    // Replaces the children with [first, last), moved out of their place.
    void assign_moved(T* first, T* last) {
        clear();
        if (first == last) return;
        T* block = allocate(static_cast<std::size_t>(last - first));
        std::uninitialized_move(first, last, block);
        data_ = block;
    }

    // Replaces the children with `n` made by `take(i)` (which gives a T to move from).
    template <class F>
    void assign_taken(std::size_t n, F&& take) {
        clear();
        if (n == 0) return;
        T* block = allocate(n);
        for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(block + i)) T(std::move(take(i)));
        data_ = block;
    }

private:
    static std::size_t& count_of(T* block) { return reinterpret_cast<std::size_t*>(block)[-1]; }
    static std::size_t count_of(const T* block) { return reinterpret_cast<const std::size_t*>(block)[-1]; }
    static T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::size_t));
        auto* count = static_cast<std::size_t*>(::operator new(sizeof(std::size_t) + n * sizeof(T)));
        *count = n;
        return reinterpret_cast<T*>(count + 1);
    }
    void release() {
        if (!data_) return;
        std::destroy_n(data_, count_of(data_));
        ::operator delete(reinterpret_cast<std::size_t*>(data_) - 1);
    }

    T* data_ = nullptr;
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
        Bytes,  // `text` holds the bytes
        Unit,
        Option,  // `items` empty for None, one element for Some
        Seq,
        Map,  // `entries`
    };

    Kind kind = Kind::Unit;
    std::uint8_t width = 0;
    bool boolean = false;
    char32_t character = 0;
    // The number of the kind: only the member the kind names holds it.
    union {
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value;
        double float_value;
    };
    Text text;
    Children<Value> items;
    Children<Entry> entries;
    // Byte offsets of the value's first token and of the end of its last one in the text
    // (`Lexer::position_at` turns them into lines and columns).
    std::size_t begin = 0;
    std::size_t end = 0;

    bool is_none() const { return kind == Kind::Option && items.empty(); }
    // The entry whose key is the text `key`, or nullptr.
    const Value* find(std::string_view key) const;
};

// One entry of a map: key and value, in written order (a key given twice stays twice).
struct Value::Entry {
    Value first;
    Value second;
};

}  // namespace platform_ron
