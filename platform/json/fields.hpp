#pragma once
// Field tables for JSON records: one table per record names each field, the member it fills,
// how that member is read and written, and whether the field must be given. The reader and the
// writer both walk the table, so they cannot drift apart.
//
//     struct Checkpoint {
//         std::uint64_t tick = 0;
//         std::optional<std::string> note;  // an absent field keeps the default-constructed value
//     };
//     const platform_json::Record<Checkpoint> CHECKPOINT{"Checkpoint", {
//         platform_json::required("tick", &Checkpoint::tick),  // "missing field `tick`"
//         platform_json::field("note", &Checkpoint::note),     // null or a string
//     }};
//     JsonReader reader(text);
//     Checkpoint c = ENGINE_TRY(CHECKPOINT.read(reader));
//     JsonWriter w(JsonStyle::Pretty);
//     CHECKPOINT.write(w, c);  // {"tick": .., "note": ..} in table order
//
// A record is read from an object (keys in any order, each at most once, unknown keys refused:
// "unknown field `x`, expected one of `tick`, `note`") or from an array of all its fields in
// table order ("invalid length 1, expected struct Checkpoint with 2 elements"); anything else is
// "invalid type: integer `5`, expected struct Checkpoint". Errors a codec gives without a position
// are placed where the record reader stands.
//
// The member's codec comes from its type: bool, integers (range checked: "invalid value: integer
// `300`, expected u8"), `std::string`, `std::optional` (null), `std::vector` (an array) and nested
// records (pass the nested `Record` as the codec). Others are given explicitly: any object with
//
//     Result<void, JsonError> read(JsonReader&, M&) const;   void write(JsonWriter&, const M&) const;
//
// (`codec<M>(read, write)` makes one from two callables; `optional_of<M>(codec)` and
// `list_of<M>(codec)` wrap one). Codec objects are copied into the table, except `Record`s, which
// are referred to and must outlive it (tables are constants); so are nested `Report`s.
//
// Reports that are only ever written (command results, state dumps) have a write-only table: a
// `Report` lists each key with the member written under it, or with a value made from the whole
// record; `out_present` leaves its key out while an optional member is empty. Its codecs need
// only `write` (`writes<M>(callable)` makes one; `optional_of`, `list_of` and nested `Report`s
// work as above).
//
//     const platform_json::Report<Written> WRITTEN{{
//         platform_json::out_field("file", &Written::file),
//         platform_json::out_field("size", &Written::size, platform_json::writes<Size>(write_size)),
//         platform_json::out_value<Written>("status", [](JsonWriter& w, const Written&) { w.string("ok"); }),
//     }};
//     WRITTEN.write(w, written);  // {"file": .., "size": .., "status": "ok"} in table order

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace platform_json {

template <class T>
struct Field {
    std::string name;
    bool required = false;
    std::function<Result<void, JsonError>(JsonReader&, T&)> read;
    std::function<void(JsonWriter&, const T&)> write;
};

struct RecordOptions {
    // Name fields in the unknown, duplicate and missing field messages as quoted text ("seed")
    // instead of in backticks (`seed`).
    bool quote_field_names = false;
    // Skip the values of keys the table does not name instead of refusing them (documents
    // from outside that may grow fields).
    bool skip_unknown_fields = false;
};

// What the record reader needs to know of a table, without its member type.
struct RecordSpec {
    std::string name;
    std::vector<std::string> fields;
    std::vector<bool> required;
    RecordOptions options;
};

using FieldReader = std::function<Result<void, JsonError>(JsonReader&, std::size_t)>;
// Reads a record's object or array form; `field(reader, i)` reads the value of field i.
Result<void, JsonError> read_record(JsonReader& reader, const RecordSpec& spec, const FieldReader& field);

// "invalid type: {found}, expected {expected}" for whatever value stands next, read whole.
JsonError wrong_type(JsonReader& reader, std::string_view expected);
// "invalid type: {found}, expected {expected}" for a value just read.
JsonError invalid_type(const JsonReader& reader, const TextValue& found, std::string_view expected);
// A scalar for a codec that expects `expected`: an array or object is refused by `wrong_type`.
Result<TextValue, JsonError> read_scalar_for(JsonReader& reader, std::string_view expected);

template <class T>
class Record {
public:
    using Value = T;
    Record(std::string name, std::vector<Field<T>> fields, RecordOptions options = {})
        : fields_(std::move(fields)) {
        spec_.name = std::move(name);
        spec_.options = options;
        for (const Field<T>& f : fields_) {
            spec_.fields.push_back(f.name);
            spec_.required.push_back(f.required);
        }
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    const RecordSpec& spec() const { return spec_; }
    const std::string& name() const { return spec_.name; }

    // A fresh record: absent fields keep the values of a default-constructed `T`.
    Result<T, JsonError> read(JsonReader& r) const {
        T value{};
        ENGINE_TRY(read_into(r, value));
        return value;
    }
    // As a codec: replaces `out` with a fresh record.
    Result<void, JsonError> read(JsonReader& r, T& out) const {
        out = ENGINE_TRY(read(r));
        return {};
    }
    // Over `out`: absent fields keep the values `out` has.
    Result<void, JsonError> read_into(JsonReader& r, T& out) const {
        return read_record(r, spec_, [&](JsonReader& fr, std::size_t i) { return fields_[i].read(fr, out); });
    }

    // An object with every field, in table order.
    void write(JsonWriter& w, const T& value) const {
        w.begin_object();
        for (const Field<T>& f : fields_) {
            w.key(f.name);
            f.write(w, value);
        }
        w.end_object();
    }

private:
    RecordSpec spec_;
    std::vector<Field<T>> fields_;
};

// A write-only table: an object with every field in table order.
template <class T>
struct OutField {
    std::string name;
    std::function<void(JsonWriter&, const T&)> write;
    std::function<bool(const T&)> present;  // none: always written
};

template <class T>
class Report {
public:
    using Value = T;
    explicit Report(std::vector<OutField<T>> fields) : fields_(std::move(fields)) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void write(JsonWriter& w, const T& value) const {
        w.begin_object();
        for (const OutField<T>& f : fields_) {
            if (f.present && !f.present(value)) continue;
            w.key(f.name);
            f.write(w, value);
        }
        w.end_object();
    }

    // The object alone as text.
    std::string text(const T& value, JsonStyle style = JsonStyle::Compact) const {
        JsonWriter w(style);
        write(w, value);
        return w.take();
    }

private:
    std::vector<OutField<T>> fields_;
};

// ---- codecs ----

template <class M>
inline constexpr bool is_integer_v = std::is_integral_v<M> && !std::is_same_v<M, bool>;

// The scalar codecs read in two steps, so that `optional_of` can take null before them and name
// both in its message ("expected a string or null").
template <class M>
struct ScalarCodec {
    static std::string expecting() {
        if constexpr (std::is_same_v<M, bool>)
            return "a boolean";
        else if constexpr (std::is_same_v<M, std::string>)
            return "a string";
        else
            return (std::is_signed_v<M> ? "i" : "u") + std::to_string(8 * sizeof(M));
    }

    // `v` was just read by `r`; `expected` is the message's name for what was wanted.
    Result<void, JsonError> take(const JsonReader& r, const TextValue& v, M& out,
                                 std::string_view expected) const {
        if constexpr (std::is_same_v<M, bool>) {
            if (v.kind() != TextValue::Kind::Bool) return std::unexpected(invalid_type(r, v, expected));
            out = v.boolean();
        } else if constexpr (std::is_same_v<M, std::string>) {
            if (v.kind() != TextValue::Kind::Text) return std::unexpected(invalid_type(r, v, expected));
            out = v.text();
        } else {
            static_assert(is_integer_v<M>);
            constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<M>::max());
            constexpr auto min = static_cast<std::int64_t>(std::numeric_limits<M>::min());
            if (v.is_unsigned() && v.unsigned_value() <= max) {
                out = static_cast<M>(v.unsigned_value());
            } else if (v.is_signed() && v.signed_value() >= min &&
                       (v.signed_value() < 0 || static_cast<std::uint64_t>(v.signed_value()) <= max)) {
                out = static_cast<M>(v.signed_value());
            } else if (v.is_unsigned() || v.is_signed()) {
                return std::unexpected(
                    r.error("invalid value: " + describe_value(v) + ", expected " + std::string(expected)));
            } else {
                return std::unexpected(invalid_type(r, v, expected));
            }
        }
        return {};
    }

    Result<void, JsonError> read(JsonReader& r, M& out) const {
        const std::string expected = expecting();
        const TextValue v = ENGINE_TRY(read_scalar_for(r, expected));
        return take(r, v, out, expected);
    }

    void write(JsonWriter& w, const M& v) const {
        if constexpr (std::is_same_v<M, bool>)
            w.boolean(v);
        else if constexpr (std::is_same_v<M, std::string>)
            w.string(v);
        else if constexpr (std::is_signed_v<M>)
            w.signed_number(v);
        else
            w.unsigned_number(v);
    }
};

template <class C, class M>
concept TakesScalars = requires(const C& c, const JsonReader& r, const TextValue& v, M& out) {
    { c.take(r, v, out, std::string_view()) } -> std::same_as<Result<void, JsonError>>;
    { C::expecting() } -> std::convertible_to<std::string>;
};

template <class M, class C>
struct OptionalCodec {
    C inner;
    Result<void, JsonError> read(JsonReader& r, std::optional<M>& out) const {
        M value{};
        if constexpr (TakesScalars<C, M>) {
            const std::string expected = C::expecting() + " or null";
            const TextValue v = ENGINE_TRY(read_scalar_for(r, expected));
            if (v.kind() == TextValue::Kind::Unit) {
                out.reset();
                return {};
            }
            ENGINE_TRY(inner.take(r, v, value, expected));
        } else {
            if (r.peek() == 'n') {
                // `null`, or the literal's own error.
                ENGINE_TRY(r.read_scalar());
                out.reset();
                return {};
            }
            ENGINE_TRY(inner.read(r, value));
        }
        out = std::move(value);
        return {};
    }
    void write(JsonWriter& w, const std::optional<M>& v) const {
        if (!v) return w.null();
        inner.write(w, *v);
    }
};

template <class M, class C>
struct ListCodec {
    C inner;
    Result<void, JsonError> read(JsonReader& r, std::vector<M>& out) const {
        if (r.peek() != '[') return std::unexpected(wrong_type(r, "a sequence"));
        ENGINE_TRY(r.begin_array());
        std::vector<M> items;
        while (ENGINE_TRY(r.next_element())) {
            M item{};
            ENGINE_TRY(inner.read(r, item));
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return {};
    }
    void write(JsonWriter& w, const std::vector<M>& v) const {
        w.begin_array();
        for (const M& item : v) inner.write(w, item);
        w.end_array();
    }
};

using engine_core::fields::FunctionCodec;

template <class M, class W>
struct WriteCodec {
    W write_fn;
    void write(JsonWriter& w, const M& v) const { write_fn(w, v); }
};

template <class M>
using ReportCodec = engine_core::fields::TableCodec<Report<M>>;
template <class M>
using RecordCodec = engine_core::fields::TableCodec<Record<M>>;

// The codec a member type has without one given.
template <class M>
struct DefaultCodec {
    static_assert(std::is_same_v<M, bool> || is_integer_v<M> || std::is_same_v<M, std::string>,
                  "this member type has no default codec; pass one to field()");
    using type = ScalarCodec<M>;
};
template <class M>
struct DefaultCodec<std::optional<M>> {
    using type = OptionalCodec<M, typename DefaultCodec<M>::type>;
};
template <class M>
struct DefaultCodec<std::vector<M>> {
    using type = ListCodec<M, typename DefaultCodec<M>::type>;
};

template <class M, class C>
OptionalCodec<M, std::decay_t<C>> optional_of(C&& inner) {
    return {std::forward<C>(inner)};
}
template <class M, class C>
ListCodec<M, std::decay_t<C>> list_of(C&& inner) {
    return {std::forward<C>(inner)};
}
using engine_core::fields::codec;
using engine_core::fields::codec_of;
template <class M>
OptionalCodec<M, RecordCodec<M>> optional_of(const Record<M>& record) {
    return {codec_of(record)};
}
template <class M>
ListCodec<M, RecordCodec<M>> list_of(const Record<M>& record) {
    return {codec_of(record)};
}

// A codec that only writes: `write(w, value)`.
template <class M, class W>
WriteCodec<M, std::decay_t<W>> writes(W&& write) {
    return {std::forward<W>(write)};
}
template <class M>
OptionalCodec<M, ReportCodec<M>> optional_of(const Report<M>& report) {
    return {codec_of(report)};
}
template <class M>
ListCodec<M, ReportCodec<M>> list_of(const Report<M>& report) {
    return {codec_of(report)};
}

namespace detail {
// What `field`, `required` and the write-only fields make their fields of.
using Form = engine_core::fields::Form<Field, DefaultCodec>;
}  // namespace detail

// A field that may be absent: it then keeps the value of a default-constructed `T`.
// With no codec given, the member's type chooses one.
template <class T, class M, class... Given>
Field<T> field(std::string name, M T::*member, const Given&... codec) {
    return engine_core::fields::make_field<detail::Form, false>(std::move(name), member, codec...);
}
// A field that must be given.
template <class T, class M, class... Given>
Field<T> required(std::string name, M T::*member, const Given&... codec) {
    return engine_core::fields::make_field<detail::Form, true>(std::move(name), member, codec...);
}

// A field of a write-only table: the member written by its type's codec or by `codec`.
template <class T, class M>
OutField<T> out_field(std::string name, M T::*member) {
    return {
        std::move(name), engine_core::fields::member_writer(member, typename DefaultCodec<M>::type{}), {}};
}
template <class T, class M, class C>
OutField<T> out_field(std::string name, M T::*member, const C& codec) {
    return {std::move(name), engine_core::fields::member_writer(member, detail::Form::keep(codec)), {}};
}
// A field whose value `write(w, record)` makes from the whole record.
template <class T, class W>
OutField<T> out_value(std::string name, W&& write) {
    return {std::move(name), std::forward<W>(write), {}};
}
// A field written only while the optional member holds a value, by its type's codec or `codec`.
template <class T, class M, class C>
OutField<T> out_present(std::string name, std::optional<M> T::*member, const C& codec) {
    return {std::move(name),
            [member, c = detail::Form::keep(codec)](JsonWriter& w, const T& value) {
                c.write(w, *(value.*member));
            },
            [member](const T& value) { return (value.*member).has_value(); }};
}
template <class T, class M>
OutField<T> out_present(std::string name, std::optional<M> T::*member) {
    return out_present(std::move(name), member, typename DefaultCodec<M>::type{});
}

}  // namespace platform_json
