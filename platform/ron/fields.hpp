#pragma once
// Field tables: one table per record names each field, the member it fills, how that member is
// read and written, and whether the field must be given. The reader and the writer both walk
// the table, so they cannot drift apart, and a field added anywhere in the list reads into its
// own member.
//
//     struct Audio {
//         std::uint8_t master = 100;  // an absent field keeps the default-constructed value
//         std::optional<std::uint32_t> limit;
//     };
//     const platform_ron::Record<Audio> AUDIO{"AudioSettings", {
//         platform_ron::field("master", &Audio::master),
//         platform_ron::field("limit", &Audio::limit),          // None or Some(30)
//     }};
//     auto audio = platform_ron::read_document<Audio>(text, [](Reader& r) { return AUDIO.read(r); });
//     AUDIO.write(writer, *audio);                             // AudioSettings(master: .., limit: ..)
//
// `required("name", &T::m)` marks a field that must be given ("Unexpected missing field ...");
// `field_when_some` one of an optional member that is written only when it holds a value.
// Every other field is written, in table order. The member's codec comes from its type: scalars
// (bool, integers, float, double, std::string, char32_t), `std::optional` (None / Some),
// `std::vector` (a list), `std::array<T, N>` (a tuple of size N), and nested records (pass the
// nested `Record` as the codec: `field("audio", &Settings::audio, AUDIO)`). Others are given
// explicitly: `unit_enum<E>(SPEC)` for enums of unit variants, `optional_of<M>(codec)` and
// `list_of<M>(codec)` to wrap one, `tuple_of<M, N>("an array of length N")` for an array whose
// too-short message words its type differently, or any object with
//
//     Result<void, Error> read(Reader&, M&) const;   void write(Writer&, const M&) const;
//
// (`codec<M>(read, write)` makes one from two callables). Codec objects are copied into the
// table, except `Record`s, which are referred to and must outlive it (tables are constants).

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/fields.hpp"
#include "engine/core/pages.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace platform_ron {

using engine_core::Result;

template <class T>
struct Field {
    std::string name;
    bool required = false;
    std::function<Result<void, Error>(Reader&, T&)> read;
    std::function<void(Writer&, const T&)> write;
    // Written only when this says so (an optional member that holds a value); empty: always.
    std::function<bool(const T&)> present;
};

struct RecordOptions {
    // Refuse fields the record does not have instead of skipping them.
    bool deny_unknown_fields = false;
};

template <class T>
class Record {
public:
    using Value = T;
    // `name` is written before the parentheses when the writer writes record names; it is empty
    // for the fields of an enum's record variant.
    Record(std::string name, std::vector<Field<T>> fields, RecordOptions options = {})
        : fields_(std::move(fields)) {
        spec_.name = std::move(name);
        spec_.deny_unknown_fields = options.deny_unknown_fields;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            spec_.fields.push_back(fields_[i].name);
            if (fields_[i].required) spec_.required.push_back(i);
        }
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    const RecordSpec& spec() const { return spec_; }
    const std::string& name() const { return spec_.name; }

    // A fresh record: absent fields keep the values of a default-constructed `T`.
    Result<T, Error> read(Reader& r) const {
        T value{};
        ENGINE_TRY(read_into(r, value));
        return value;
    }
    // As a codec: replaces `out` with a fresh record, so a field given twice never mixes reads.
    Result<void, Error> read(Reader& r, T& out) const {
        T value{};
        ENGINE_TRY(read_into(r, value));
        out = std::move(value);
        return {};
    }
    // Over `out`: absent fields keep the values `out` has.
    Result<void, Error> read_into(Reader& r, T& out) const {
        return r.read_record(spec_, [&](Reader& fr, std::size_t i) { return fields_[i].read(fr, out); });
    }
    // The fields of an enum's record variant, after `read_enum` read its name.
    Result<void, Error> read_payload(Reader& r, T& out) const {
        return r.read_struct_payload(spec_,
                                     [&](Reader& fr, std::size_t i) { return fields_[i].read(fr, out); });
    }

    void write(Writer& w, const T& value) const {
        w.begin_record(spec_.name);
        write_fields(w, value);
        w.end_record();
    }
    // As an enum's record variant `variant(...)`.
    void write_variant(Writer& w, std::string_view variant, const T& value) const {
        w.begin_variant_record(variant);
        write_fields(w, value);
        w.end_record();
    }

private:
    void write_fields(Writer& w, const T& value) const {
        for (const Field<T>& f : fields_) {
            if (f.present && !f.present(value)) continue;
            w.field(f.name);
            f.write(w, value);
        }
    }

    RecordSpec spec_;
    std::vector<Field<T>> fields_;
};

// ---- codecs ----

template <class M>
inline constexpr bool is_scalar_v = std::is_same_v<M, bool> || std::is_integral_v<M> ||
                                    std::is_floating_point_v<M> || std::is_same_v<M, std::string>;

template <class M>
struct ScalarCodec {
    Result<void, Error> read(Reader& r, M& out) const { return r.read_into(out); }
    void write(Writer& w, const M& v) const {
        if constexpr (std::is_same_v<M, bool>)
            w.boolean(v);
        else if constexpr (std::is_same_v<M, char32_t>)
            w.character(v);
        else if constexpr (std::is_integral_v<M>)
            w.integer(v);
        else if constexpr (std::is_same_v<M, float>)
            w.f32(v);
        else if constexpr (std::is_same_v<M, double>)
            w.f64(v);
        else
            w.string(v);
    }
};

template <class M, class C>
struct OptionalCodec {
    C inner;
    Result<void, Error> read(Reader& r, std::optional<M>& out) const {
        M value{};
        const bool some = ENGINE_TRY(r.read_option([&](Reader& vr) { return inner.read(vr, value); }));
        if (some)
            out = std::move(value);
        else
            out.reset();
        return {};
    }
    void write(Writer& w, const std::optional<M>& v) const {
        if (!v) return w.none();
        w.begin_some();
        inner.write(w, *v);
        w.end_some();
    }
};

// A list's block at least this large asks for huge pages for the part still to be read.
inline constexpr std::size_t HUGE_LIST_BYTES = std::size_t{4} << 20;

// How far ahead of the element being read a list asks for the memory of the next one.
inline constexpr std::size_t LIST_PREFETCH_BYTES = 1024;

// The first elements of a list, built in the reading frame: most lists are short, and one block
// of their own length afterwards takes the place of a growing vector's several blocks, copies
// and unused tail. At most `N` of them; a longer list moves on into a vector.
template <class M, std::size_t N>
class ListHead {
public:
    ListHead() = default;
    ListHead(const ListHead&) = delete;
    ListHead& operator=(const ListHead&) = delete;
    ~ListHead() { clear(); }

    bool full() const { return size_ == N; }
    M& emplace() {
        M* item = ::new (static_cast<void*>(storage_ + size_ * sizeof(M))) M();
        ++size_;
        return *item;
    }
    // Moves the elements to the end of `out`, with room for `more` after them.
    void move_to(std::vector<M>& out, std::size_t more) {
        out.reserve(out.size() + size_ + more);
        for (std::size_t i = 0; i < size_; ++i) out.push_back(std::move(at(i)));
        clear();
    }

private:
    M& at(std::size_t i) { return *std::launder(reinterpret_cast<M*>(storage_ + i * sizeof(M))); }
    void clear() {
        for (std::size_t i = 0; i < size_; ++i) at(i).~M();
        size_ = 0;
    }

    alignas(M) unsigned char storage_[N * sizeof(M)];
    std::size_t size_ = 0;
};

// The bytes of a list's first elements that its reading frame holds.
inline constexpr std::size_t LIST_HEAD_BYTES = 512;

template <class M, class C>
struct ListCodec {
    C inner;
    Result<void, Error> read(Reader& r, std::vector<M>& out) const {
        std::vector<M> items;
        const std::size_t start = r.lexer().offset();
        if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool> && !std::is_same_v<M, char32_t> &&
                      std::is_same_v<C, ScalarCodec<M>>) {
            ENGINE_TRY(r.read_list([&](Reader& er) -> Result<void, Error> {
                grow(items, er, start);
                // Room for a short list at once, and the integers after the first read in a loop of
                // their own while it lasts: most lists of numbers are read without the list's
                // round per element.
                if (items.empty()) items.reserve(er.lexer().numbers_ahead());
                M& item = items.emplace_back();
                ENGINE_TRY(inner.read(er, item));
                er.lexer().more_short_integers(items);
                return {};
            }));
        } else if constexpr (std::is_same_v<M, bool>) {
            ENGINE_TRY(r.read_list([&](Reader& er) -> Result<void, Error> {
                grow(items, er, start);
                bool item = false;
                ENGINE_TRY(inner.read(er, item));
                items.push_back(item);
                return {};
            }));
        } else {
            constexpr std::size_t HEAD = std::max<std::size_t>(LIST_HEAD_BYTES / sizeof(M), 1);
            ListHead<M, HEAD> head;
            ENGINE_TRY(r.read_list([&](Reader& er) -> Result<void, Error> {
                if (items.empty()) {
                    if (!head.full()) return read_element(er, head.emplace());
                    head.move_to(items, HEAD);
                }
                grow(items, er, start);
                // The element a few ahead lies in memory not touched yet: asked for early, it
                // is there by the time it is written.
                if (const std::size_t ahead = items.size() + LIST_PREFETCH_BYTES / sizeof(M);
                    ahead < items.capacity()) {
                    const char* p = reinterpret_cast<const char*>(items.data() + ahead);
                    for (std::size_t b = 0; b < sizeof(M); b += 64) __builtin_prefetch(p + b, 1);
                }
                return read_element(er, items.emplace_back());  // read in place
            }));
            if (items.empty()) head.move_to(items, 0);
        }
        out = std::move(items);
        return {};
    }
    void write(Writer& w, const std::vector<M>& v) const {
        // A long list makes room for the rest at the size of its elements so far, and a little
        // more: the text then grows without copying itself and holds one copy at a time.
        constexpr std::size_t SAMPLE = 1024;
        w.begin_list();
        const std::size_t start = w.size();
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i == SAMPLE && v.size() >= 2 * SAMPLE) {
                const std::size_t rest = (w.size() - start) / SAMPLE * (v.size() - SAMPLE);
                w.reserve_more(rest + rest / 32);
            }
            inner.write(w, v[i]);
        }
        w.end_list();
    }

private:
    // A long list grows to what the rest of the text can hold at the size of its elements so
    // far (at most 64 times over) rather than doubling: fewer copies of elements, and fewer
    // pages touched for blocks that are given up.
    static void grow(std::vector<M>& items, Reader& r, std::size_t start) {
        const std::size_t n = items.size();
        if (n != items.capacity() || n < 256) return;
        const std::size_t used = r.lexer().offset() - start;
        const std::size_t left = r.lexer().text().size() - r.lexer().offset();
        const std::size_t estimate = n + left / std::max<std::size_t>(used / n, 1) + 1;
        items.reserve(std::clamp(estimate, n + n / 4, 64 * n));
        if (const std::size_t bytes = items.capacity() * sizeof(M); bytes >= HUGE_LIST_BYTES)
            engine_core::ask_huge_pages(items.data() + n, bytes - n * sizeof(M));
    }
    Result<void, Error> read_element(Reader& r, M& item) const {
        if constexpr (requires { inner.read_fresh(r, item); })
            return inner.read_fresh(r, item);
        else
            return inner.read(r, item);
    }
};

template <class M, std::size_t N, class C>
struct TupleCodec {
    C inner;
    // What the too-short message says was expected; empty for "a tuple of size N".
    std::string expected;
    Result<void, Error> read(Reader& r, std::array<M, N>& out) const {
        static const std::string size_text = "a tuple of size " + std::to_string(N);
        return r.read_tuple(expected.empty() ? size_text : expected, N,
                            [&](Reader& er, std::size_t i) { return inner.read(er, out[i]); });
    }
    void write(Writer& w, const std::array<M, N>& v) const {
        w.begin_tuple();
        for (const M& item : v) inner.write(w, item);
        w.end_tuple();
    }
};

template <class E>
struct UnitEnumCodec {
    const EnumSpec* spec;
    Result<void, Error> read(Reader& r, E& out) const {
        out = static_cast<E>(ENGINE_TRY(r.read_unit_enum(*spec)));
        return {};
    }
    void write(Writer& w, const E& v) const {
        w.unit_variant(spec->variants.at(static_cast<std::size_t>(v)));
    }
};

using engine_core::fields::FunctionCodec;
template <class M>
using RecordCodec = engine_core::fields::TableCodec<Record<M>>;

// The codec a member type has without one given.
template <class M>
struct DefaultCodec {
    static_assert(is_scalar_v<M>, "this member type has no default codec; pass one to field()");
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
template <class M, std::size_t N>
struct DefaultCodec<std::array<M, N>> {
    using type = TupleCodec<M, N, typename DefaultCodec<M>::type>;
};

template <class E>
UnitEnumCodec<E> unit_enum(const EnumSpec& spec) {
    return {&spec};
}
template <class M, class C>
OptionalCodec<M, std::decay_t<C>> optional_of(C&& inner) {
    return {std::forward<C>(inner)};
}
template <class M, class C>
ListCodec<M, std::decay_t<C>> list_of(C&& inner) {
    return {std::forward<C>(inner)};
}
// `std::array<M, N>` as a tuple whose too-short message names it `expected` ("an array of
// length 3") instead of "a tuple of size 3".
template <class M, std::size_t N>
TupleCodec<M, N, typename DefaultCodec<M>::type> tuple_of(std::string expected) {
    return {{}, std::move(expected)};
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

namespace detail {
// What `field` and `required` make their fields of.
using Form = engine_core::fields::Form<Field, DefaultCodec>;
}  // namespace detail

// A field that may be absent. `std::optional<Nested>` members take the nested record as
// `optional_of(NESTED)`, lists of records `list_of(NESTED)`.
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

// A field of an optional member that is written only when the member holds a value (and read
// like `field`, so `None` may still be written by hand).
template <class T, class M>
Field<T> field_when_some(std::string name, std::optional<M> T::*member) {
    Field<T> f = field(std::move(name), member);
    f.present = [member](const T& value) { return (value.*member).has_value(); };
    return f;
}
template <class T, class M, class C>
Field<T> field_when_some(std::string name, std::optional<M> T::*member, const C& codec) {
    Field<T> f = field(std::move(name), member, codec);
    f.present = [member](const T& value) { return (value.*member).has_value(); };
    return f;
}

}  // namespace platform_ron
