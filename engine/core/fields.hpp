#pragma once
// What every field table shares, whatever form it reads and writes (RON, JSON, command-line
// arguments, the game's binary blocks): a field names one member of a record and says whether
// it must be given; optional members may be absent and list members take many values; a table
// binds a codec to a member once and walks its fields in order. Each form keeps its own reading
// and writing.

#include <optional>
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

}  // namespace engine_core::fields
