#pragma once
// The buffered value tree: any RON value read without knowing its type, with the span it was
// read from. Readers that must look at a value before deciding what it is (tagged commands)
// read one of these and then take it apart.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ron/error.hpp"

namespace platform_ron {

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
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
    char32_t character = 0;
    std::string text;
    std::vector<Value> items;
    std::vector<Entry> entries;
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
