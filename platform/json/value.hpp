#pragma once
// The buffered value that text readers deliver before a record decides what it makes of it: the
// JSON reader's `read_value` and the simulation's RON command reader both produce it, so the
// command rules and every "found" description work on one form. Each kind is its own
// alternative, so a value holds exactly the data of its kind.
//
//     TextValue map = TextValue::of_map();
//     map.add_entry(TextValue::of_text("x"), TextValue::of_unsigned(5));
//     describe_value(map.value(0));  // "integer `5`"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform_json {

class TextValue {
public:
    // Alternative order of `Storage`, so that the kind is the variant index.
    enum class Kind : std::uint8_t {
        Bool,
        U8,
        U16,
        U32,
        U64,
        I8,
        I16,
        I32,
        I64,
        F32,
        F64,
        Char,
        Text,
        Bytes,
        None,
        Some,
        Unit,
        Newtype,
        Seq,
        Map,
    };

    // One owned inner value (Some, Newtype) that copies with its owner. Empty only in the copy
    // an error keeps (`without_items`).
    class Boxed {
    public:
        Boxed() = default;
        explicit Boxed(TextValue value);
        Boxed(const Boxed& other);
        Boxed(Boxed&&) noexcept = default;
        Boxed& operator=(const Boxed& other);
        Boxed& operator=(Boxed&&) noexcept = default;
        ~Boxed();
        const TextValue* get() const { return value_.get(); }

    private:
        std::unique_ptr<TextValue> value_;
    };

    struct Bool {
        bool value;
    };
    template <Kind K>
    struct Unsigned {
        std::uint64_t value;
    };
    template <Kind K>
    struct Signed {
        std::int64_t value;
    };
    template <Kind K>
    struct Float {
        double value;  // an F32 is held exactly
    };
    struct Char {
        char32_t value;
    };
    struct Text {
        std::string value;
    };
    struct Bytes {
        std::string value;  // raw bytes
    };
    struct None {};
    struct Some {
        Boxed inner;
    };
    struct Unit {};
    struct Newtype {
        Boxed inner;
    };
    struct Seq {
        std::vector<TextValue> items;
    };
    struct Map {
        std::vector<TextValue> items;  // key, value, key, value, ...
    };

    using Storage = std::variant<Bool, Unsigned<Kind::U8>, Unsigned<Kind::U16>, Unsigned<Kind::U32>,
                                 Unsigned<Kind::U64>, Signed<Kind::I8>, Signed<Kind::I16>, Signed<Kind::I32>,
                                 Signed<Kind::I64>, Float<Kind::F32>, Float<Kind::F64>, Char, Text, Bytes,
                                 None, Some, Unit, Newtype, Seq, Map>;

    TextValue() : storage_(Unit{}) {}

    static TextValue of_bool(bool v);
    // Unsigned kinds U8..U64 (the width the text gave), U64 unless said.
    static TextValue of_unsigned(std::uint64_t v, Kind kind = Kind::U64);
    static TextValue of_signed(std::int64_t v, Kind kind = Kind::I64);
    static TextValue of_f32(float v);
    // F64, or F32 for a value already held exactly.
    static TextValue of_f64(double v, Kind kind = Kind::F64);
    static TextValue of_char(char32_t c);
    static TextValue of_text(std::string v);
    static TextValue of_bytes(std::string v);
    static TextValue of_unit();
    static TextValue of_none();
    static TextValue of_some(TextValue inner);
    static TextValue of_seq(std::vector<TextValue> elements = {});
    // An empty map; add entries with `add_entry`.
    static TextValue of_map();

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const Storage& storage() const { return storage_; }

    bool is_unsigned() const { return kind() >= Kind::U8 && kind() <= Kind::U64; }
    bool is_signed() const { return kind() >= Kind::I8 && kind() <= Kind::I64; }
    bool is_float() const { return kind() == Kind::F32 || kind() == Kind::F64; }
    bool is_text_like() const { return kind() == Kind::Text || kind() == Kind::Bytes; }

    // The data of the kind the caller checked; asking a value of another kind is a fault.
    bool boolean() const;
    std::uint64_t unsigned_value() const;  // U8..U64
    std::int64_t signed_value() const;     // I8..I64
    double number() const;                 // F32, F64
    char32_t character() const;
    const std::string& text() const;              // Text, Bytes
    const TextValue& inner() const;               // Some, Newtype
    const std::vector<TextValue>& items() const;  // Seq
    std::vector<TextValue>& items();              // Seq
    void push(TextValue element);                 // Seq

    // Map entries.
    void add_entry(TextValue key, TextValue value);
    std::size_t entry_count() const;
    const TextValue& key(std::size_t i) const;
    const TextValue& value(std::size_t i) const;
    TextValue& value(std::size_t i);

    // The same scalar without children: what an error keeps of the value it found.
    TextValue without_items() const;

private:
    explicit TextValue(Storage storage) : storage_(std::move(storage)) {}
    Storage storage_;
};

// How messages name a value that was found: "integer `5`", "string \"x\"", "map".
std::string describe_value(const TextValue& v);

}  // namespace platform_json
