#pragma once
// What every field table shares, whatever form it reads and writes (RON, JSON, command-line
// arguments, the game's binary blocks): a field names one member of a record and says whether
// it must be given; optional members may be absent and list members take many values; a table
// binds a codec to a member once and walks its fields in order. Each form keeps its own reading
// and writing.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine_core::fields {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// The value type one occurrence holds: T itself, or the element of an optional or a list.
template <class T>
struct value_of {
    using type = T;
};
template <class T>
struct value_of<std::optional<T>> {
    using type = T;
};
template <class T>
struct value_of<std::vector<T>> {
    using type = T;
};

// A field known at compile time: its name, the member it fills, whether it must be given, and
// what else its form needs to know of it (a wire width, say).
struct Plain {};
template <class T, class M, class Extra = Plain>
struct Member {
    std::string_view name;
    M T::*member;
    bool required;
    Extra extra{};
};

// Calls `f` with each field of a compile-time table, in order.
template <class Tuple, class F>
constexpr void for_each_field(const Tuple& table, F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, table);
}

// A codec's read applied to one member: `read(reader, record)` for a table built at run time.
template <class T, class M, class C>
auto member_reader(M T::*member, C codec) {
    return [member, codec](auto& reader, T& out) { return codec.read(reader, out.*member); };
}
// A codec's write applied to one member: `write(writer, record)`.
template <class T, class M, class C>
auto member_writer(M T::*member, C codec) {
    return [member, codec](auto& writer, const T& value) { codec.write(writer, value.*member); };
}

// A codec of two callables, whatever reader and writer its form has (`codec<M>(read, write)`).
template <class M, class R, class W>
struct FunctionCodec {
    R read_fn;
    W write_fn;
    template <class Reader>
    auto read(Reader& r, M& out) const {
        return read_fn(r, out);
    }
    template <class Writer>
    void write(Writer& w, const M& v) const {
        write_fn(w, v);
    }
};

// A nested table (a form's `Record<M>`, or a write-only table) as a codec: referred to, so the
// table must outlive it (tables are constants). It reads and writes as far as the table does.
template <class Table, class M = typename Table::Value>
struct TableCodec {
    const Table* table;
    template <class Reader>
    auto read(Reader& r, M& out) const {
        return table->read(r, out);
    }
    // Into an `out` that is fresh already (a list's new element), without making another.
    template <class Reader>
    auto read_fresh(Reader& r, M& out) const {
        return table->read_into(r, out);
    }
    template <class Writer>
    void write(Writer& w, const M& v) const {
        table->write(w, v);
    }
};

template <class C>
concept IsTable = requires {
    typename C::Value;
};

// The codecs every form has alike: `codec<M>(read, write)` of two callables and `codec_of(table)`
// of a nested table.
template <class M, class R, class W>
FunctionCodec<M, std::decay_t<R>, std::decay_t<W>> codec(R&& read, W&& write) {
    return {std::forward<R>(read), std::forward<W>(write)};
}
template <IsTable Table>
TableCodec<Table> codec_of(const Table& table) {
    return {&table};
}

// What a form's `field` and `required` make their fields of: the form's `Field<T>`, the codec a
// member type has when none is given (`DefaultCodec<M>::type`), and the codecs given kept as
// they are, but tables, which are referred to.
template <template <class> class FieldOf, template <class> class DefaultCodec>
struct Form {
    template <class T>
    using Field = FieldOf<T>;
    template <class M>
    using Codec = typename DefaultCodec<M>::type;
    template <class C>
    static C keep(const C& c) {
        return c;
    }
    template <IsTable C>
    static TableCodec<C> keep(const C& table) {
        return {&table};
    }
};

// A run-time table's field, as a text form's `field` and `required` make it: `Form` names the
// form's `Field<T>` (name, required, read and write; anything further left as it starts),
// `Codec<M>`, the codec a member type has when none is given, and `keep(codec)`, what a table
// stores of a codec it is given (a nested record: a codec that refers to it).
template <class Form, bool Required, class T, class M, class... Given>
typename Form::template Field<T> make_field(std::string name, M T::*member, const Given&... given) {
    static_assert(sizeof...(Given) <= 1, "a field takes one codec at most");
    const auto codec = [&] {
        if constexpr (sizeof...(Given) == 0)
            return typename Form::template Codec<M>{};
        else
            return Form::keep(given...);
    }();
    typename Form::template Field<T> f;
    f.name = std::move(name);
    f.required = Required;
    f.read = member_reader(member, codec);
    f.write = member_writer(member, codec);
    return f;
}

}  // namespace engine_core::fields
