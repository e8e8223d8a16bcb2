/*
 * Gives each component its checksum, binary block and RON reader, and registers the components
 * with the world and the snapshot registry. `KALMOR3D_LAYOUT` ties a type to a field table, and
 * its four member functions pass that table to `mix_fields`, `put_fields`, `take_fields` or
 * `read_layout_text`, which pick the treatment of a field from its member type. Writing and
 * reading walk the same table, so they agree on the order. `Repairing` and `Rally` write their
 * forms by hand. `register_` and `snapshot_registry` go through the component rows and stop at the
 * first error.
 */
#include "spiele/kalmor3d/rules/parts.hpp"

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/fields.hpp"
#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"

namespace kalmor3d::parts {

using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::Writer;

// --- layouts ---------------------------------------------------------------------------------
//
// A component's layout is one table of its fields in order, and its checksum contribution, its
// binary block and its RON text all walk that table. The checksum and the block are folds over
// the table's member pointers, known at compile time, so they compile to the straight-line code
// one would write out by hand. A member's type says how it is mixed, written and read:
//
//   type                          checksum                      block
//   bool                          bool                          byte 0 or 1
//   std::uint8_t, std::int8_t     u8                            the byte
//   std::uint16_t                 u16                           varint, refused above 0xFFFF
//   std::uint32_t, std::int32_t   u32, i32                      varint, zigzag varint
//   float                         f32                           four bytes
//   a kind (enum)                 its index as u8               its index as varint
//   std::optional<std::uint32_t>  tag u8, value or 0 as u32     tag byte, value when present
//   std::vector<std::uint8_t>     length u32, bytes             length varint, bytes
//   EntityId                      index u32, generation u32     index, generation
//   QueueKind                     variant and kind bytes        variant and kind varints
//   std::vector<record>           length u32, each record       length varint, each record
//
// `FLAG_BYTE` mixes a bool as a plain byte instead.
namespace layout {

// Empty tags that choose the overload of `mix`, `put` and `take` at compile time; no data is
// stored in them.
struct ByType {};
struct FlagByte {};
inline constexpr FlagByte FLAG_BYTE{};

// The tag `W` sits in the member's `extra` slot, from where the walks pass it on as the last
// argument.
template <class T, class M, class W = ByType>
using Member = engine_core::fields::Member<T, M, W>;

// `required` and `field` differ in the text reader alone. Checksum and binary block include the
// member in both cases, so switching between the two leaves saved blocks readable.
template <class T, class M, class W = ByType>
constexpr Member<T, M, W> required(std::string_view name, M T::*member, W wire = {}) {
    return {name, member, true, wire};
}
template <class T, class M>
constexpr Member<T, M> field(std::string_view name, M T::*member) {
    return {name, member, false};
}

// The text forms: `Name(field: value, ...)`; `Name(value)` or `Name((a, b))`, the name optional
// either way; the one field's own text.
enum class Form { Record, Newtype, Bare };

// The order of `fields` is the order of the checksum and of the binary block. Moving, adding or
// removing an entry changes both, and blocks written before no longer match.
template <class... F>
struct Table {
    Form form;
    std::string_view name;
    std::tuple<F...> fields;
};

template <class... F>
constexpr Table<F...> record(std::string_view name, F... fields) {
    return {Form::Record, name, {fields...}};
}
template <class... F>
constexpr Table<F...> newtype(std::string_view name, F... fields) {
    return {Form::Newtype, name, {fields...}};
}
// The name stays empty because the `Bare` branch of `read_layout_text` goes straight to the
// payload and never asks for one.
template <class F>
constexpr Table<F> bare(F field) {
    return {Form::Bare, "", {field}};
}

// `Of<T>::TABLE` is the layout of `T`.
template <class T>
struct Of;

using engine_core::fields::is_vector;
template <class M>
using element_of = typename engine_core::fields::value_of<M>::type;

// The number of values of a kind, handed to `read_kind` as its bound. A new enum member type needs
// its own specialisation, since the general case passes 0, and a new enumerator must raise the
// number here.
template <class E>
constexpr std::size_t KIND_COUNT = 0;
template <>
constexpr std::size_t KIND_COUNT<UnitKind> = UNIT_KIND_COUNT;
template <>
constexpr std::size_t KIND_COUNT<BuildingKind> = BUILDING_KIND_COUNT;
template <>
constexpr std::size_t KIND_COUNT<Warhead> = WARHEAD_COUNT;
template <>
constexpr std::size_t KIND_COUNT<FlightProfile> = 2;
template <>
constexpr std::size_t KIND_COUNT<FlightPhase> = 6;
template <>
constexpr std::size_t KIND_COUNT<Stance::Value> = 4;

// Depends on `M` so that the `static_assert` in a last branch fires only when a type really gets
// there. A plain `false` could be rejected without any use of the template.
template <class M>
constexpr bool UNSUPPORTED = false;

// --- checksum

template <class T>
void mix_fields(ChecksumHasher& h, const T& value);

// The order of the branches matters: a byte vector is a vector too and must be caught before the
// `is_vector` branch, which would look for a layout of `std::uint8_t`.
template <class M>
void mix(ChecksumHasher& h, const M& v, ByType) {
    if constexpr (std::is_same_v<M, bool>)
        h.write_bool(v);
    else if constexpr (std::is_enum_v<M> || std::is_same_v<M, std::uint8_t> || std::is_same_v<M, std::int8_t>)
        h.write_u8(static_cast<std::uint8_t>(v));
    else if constexpr (std::is_same_v<M, std::uint16_t>)
        h.write_u16(v);
    else if constexpr (std::is_same_v<M, std::uint32_t>)
        h.write_u32(v);
    else if constexpr (std::is_same_v<M, std::int32_t>)
        h.write_i32(v);
    else if constexpr (std::is_same_v<M, float>)
        h.write_f32(v);
    else if constexpr (std::is_same_v<M, std::optional<std::uint32_t>>) {
        // Both values are mixed even when the option is empty, so the number of writes is
        // constant. The tag keeps the cases apart: empty gives 0, 0 and a stored 0 gives 1, 0.
        h.write_u8(v ? 1 : 0);
        h.write_u32(v.value_or(0));
    } else if constexpr (std::is_same_v<M, std::vector<std::uint8_t>>) {
        // The length goes in first, so that bytes moving from one vector to a neighbouring one
        // change the checksum.
        h.write_u32(static_cast<std::uint32_t>(v.size()));
        h.write_bytes(v);
    } else if constexpr (std::is_same_v<M, EntityId>) {
        h.write_u32(v.index);
        h.write_u32(v.generation);
    } else if constexpr (std::is_same_v<M, QueueKind>)
        write_queue_kind_checksum(h, v);
    else if constexpr (is_vector<M>::value) {
        h.write_u32(static_cast<std::uint32_t>(v.size()));
        for (const auto& item : v) mix_fields(h, item);
    } else
        static_assert(UNSUPPORTED<M>, "a member type without a checksum form");
}
inline void mix(ChecksumHasher& h, bool v, FlagByte) {
    h.write_u8(v ? 1 : 0);
}

// Walks the table in order and mixes each member through its pointer. For a list of records, `mix`
// calls back into this function with the item type, which is why it is declared ahead of `mix`.
template <class T>
void mix_fields(ChecksumHasher& h, const T& value) {
    engine_core::fields::for_each_field(Of<T>::TABLE.fields,
                                        [&](const auto& f) { mix(h, value.*f.member, f.extra); });
}

// --- binary block

template <class T>
void put_fields(BinaryWriter& out, const T& value);

// Must stay the mirror image of `take`, branch by branch: whatever is written here is read there
// with the same calls in the same order.
template <class M>
void put(BinaryWriter& out, const M& v, ByType) {
    if constexpr (std::is_same_v<M, bool>)
        out.boolean(v);
    else if constexpr (std::is_enum_v<M>)
        write_kind(out, v);
    else if constexpr (std::is_same_v<M, std::uint8_t>)
        out.u8(v);
    else if constexpr (std::is_same_v<M, std::int8_t>)
        out.i8(v);
    else if constexpr (std::is_same_v<M, std::uint16_t> || std::is_same_v<M, std::uint32_t>)
        out.u32(v);
    else if constexpr (std::is_same_v<M, std::int32_t>)
        out.i32(v);
    else if constexpr (std::is_same_v<M, float>)
        out.f32(v);
    else if constexpr (std::is_same_v<M, std::optional<std::uint32_t>>) {
        // An empty option ends after its tag, unlike in the checksum, where a 0 follows.
        out.u8(v ? 1 : 0);
        if (v) out.u32(*v);
    } else if constexpr (std::is_same_v<M, std::vector<std::uint8_t>>)
        out.bytes(v);
    else if constexpr (std::is_same_v<M, EntityId>) {
        out.u32(v.index);
        out.u32(v.generation);
    } else if constexpr (std::is_same_v<M, QueueKind>)
        write_queue_kind(out, v);
    else if constexpr (is_vector<M>::value) {
        out.length(v.size());
        for (const auto& item : v) put_fields(out, item);
    } else
        static_assert(UNSUPPORTED<M>, "a member type without a binary form");
}
// The block form equals that of an ordinary bool. The tag makes a difference in the checksum only,
// so adding or removing it keeps blocks readable but changes checksums.
inline void put(BinaryWriter& out, bool v, FlagByte) {
    out.boolean(v);
}

template <class T>
void put_fields(BinaryWriter& out, const T& value) {
    engine_core::fields::for_each_field(Of<T>::TABLE.fields,
                                        [&](const auto& f) { put(out, value.*f.member, f.extra); });
}

template <class T>
Decoded<void> take_fields(BinaryReader& in, T& value);

// Reads into the member in place, so a failure can leave a value half filled. `read_block`
// therefore works on a local value and hands it out only after success.
template <class M>
Decoded<void> take(BinaryReader& in, M& v, ByType) {
    if constexpr (std::is_same_v<M, bool>)
        v = ENGINE_TRY(in.boolean());
    else if constexpr (std::is_enum_v<M>)
        v = ENGINE_TRY(read_kind<M>(in, KIND_COUNT<M>));
    else if constexpr (std::is_same_v<M, std::uint8_t>)
        v = ENGINE_TRY(in.u8());
    else if constexpr (std::is_same_v<M, std::int8_t>)
        v = ENGINE_TRY(in.i8());
    else if constexpr (std::is_same_v<M, std::uint16_t>) {
        // `put` writes 16-bit members as 32-bit ones, so the range is tested before narrowing.
        // 65536 is refused here; the cast alone would turn it into 0.
        const std::uint32_t wide = ENGINE_TRY(in.u32());
        if (wide > 0xFFFF) return std::unexpected(engine_ecs::DecodeError::BadVarint);
        v = static_cast<std::uint16_t>(wide);
    } else if constexpr (std::is_same_v<M, std::uint32_t>)
        v = ENGINE_TRY(in.u32());
    else if constexpr (std::is_same_v<M, std::int32_t>)
        v = ENGINE_TRY(in.i32());
    else if constexpr (std::is_same_v<M, float>)
        v = ENGINE_TRY(in.f32());
    else if constexpr (std::is_same_v<M, std::optional<std::uint32_t>>) {
        // Cleared first, because an absent value assigns nothing and an old one would otherwise
        // remain.
        v.reset();
        if (ENGINE_TRY(in.option_tag())) v = ENGINE_TRY(in.u32());
    } else if constexpr (std::is_same_v<M, std::vector<std::uint8_t>>) {
        const auto bytes = ENGINE_TRY(in.bytes());
        v.assign(bytes.begin(), bytes.end());
    } else if constexpr (std::is_same_v<M, EntityId>) {
        v.index = ENGINE_TRY(in.u32());
        v.generation = ENGINE_TRY(in.u32());
    } else if constexpr (std::is_same_v<M, QueueKind>)
        v = ENGINE_TRY(read_queue_kind(in));
    else if constexpr (is_vector<M>::value) {
        using Element = element_of<M>;
        // The count comes from the input. It reaches `reserve` only by way of `reserve_for`, and
        // the vector grows by items that were really read, so an input that ends early stops at
        // the first item that fails.
        const std::uint64_t count = ENGINE_TRY(in.length());
        v.clear();
        v.reserve(in.reserve_for(count, sizeof(Element)));
        for (std::uint64_t i = 0; i < count; ++i) {
            Element item{};
            ENGINE_TRY(take_fields(in, item));
            v.push_back(std::move(item));
        }
    } else
        static_assert(UNSUPPORTED<M>, "a member type without a binary form");
    return {};
}
inline Decoded<void> take(BinaryReader& in, bool& v, FlagByte) {
    v = ENGINE_TRY(in.boolean());
    return {};
}

// Stops at the first field that fails to read.
template <class T>
Decoded<void> take_fields(BinaryReader& in, T& value) {
    std::optional<engine_ecs::DecodeError> failed;
    // Keeps the error and turns the outcome into a bool for the fold below. `ENGINE_TRY` returns
    // from the function around it, which inside the lambda would not be `take_fields`.
    const auto read = [&](Decoded<void> done) {
        if (!done) failed = done.error();
        return done.has_value();
    };
    // `&&` evaluates from left to right and stops at the first false. If the second of four fields
    // fails, the third and fourth are not read and keep the values they had.
    std::apply([&](const auto&... f) { (void)(read(take(in, value.*f.member, f.extra)) && ...); },
               Of<T>::TABLE.fields);
    if (failed) return std::unexpected(*failed);
    return {};
}

// Starts from a value-initialised `T`; on success every field in the table has been overwritten
// from the block.
template <class T>
Decoded<T> read_block(BinaryReader& in) {
    T value{};
    ENGINE_TRY(take_fields(in, value));
    return value;
}

// --- text

const auto& queue_kind_codec() {
    // Built on the first call and shared afterwards. Callers hold a reference to this static, so
    // it has to outlive them.
    static const auto codec = platform_ron::codec<QueueKind>(
        [](Reader& r, QueueKind& out) { return read_queue_kind_ron(r, out); },
        [](Writer& w, const QueueKind& v) {
            // Index 0 is the building alternative of `QueueKind`, so the names here depend on the
            // order of its alternatives.
            w.begin_variant_newtype(v.index() == 0 ? "Building" : "Unit");
            std::visit(
                [&](auto k) {
                    // The lambda is compiled once for each alternative. The enum value is the
                    // index into the list of names, so that list must keep the order of the
                    // enumerators.
                    if constexpr (std::is_same_v<decltype(k), BuildingKind>)
                        w.unit_variant(building_kind_spec().variants[static_cast<std::size_t>(k)]);
                    else
                        w.unit_variant(unit_kind_spec().variants[static_cast<std::size_t>(k)]);
                },
                v);
            w.end_newtype();
        });
    return codec;
}

// The list has as many names as `KIND_COUNT<Stance::Value>` says. A further stance has to be added
// to both, and `set_stance_of` refuses numbers above 3.
const platform_ron::EnumSpec& stance_spec() {
    static const platform_ron::EnumSpec spec{"Stance", {"Attack", "Guard", "Hold", "Quiet"}};
    return spec;
}

// The names for an enum member. A new kind needs a branch here besides its `KIND_COUNT`; without
// one, the first text codec for it fails to compile.
template <class E>
const platform_ron::EnumSpec& kind_spec() {
    if constexpr (std::is_same_v<E, UnitKind>)
        return unit_kind_spec();
    else if constexpr (std::is_same_v<E, BuildingKind>)
        return building_kind_spec();
    else if constexpr (std::is_same_v<E, Warhead>)
        return warhead_spec();
    else if constexpr (std::is_same_v<E, FlightProfile>)
        return flight_profile_spec();
    else if constexpr (std::is_same_v<E, FlightPhase>)
        return flight_phase_spec();
    else if constexpr (std::is_same_v<E, Stance::Value>)
        return stance_spec();
    else
        static_assert(UNSUPPORTED<E>, "a kind without a text form");
}

// Declared early because the two need each other: a record asks `text_codec` for each member, and
// a list member asks for the record of its items.
template <class T>
const Record<T>& text_record();

// The member's text codec; the member types `platform_ron` reads on its own take its default.
template <class M>
decltype(auto) text_codec() {
    // `decltype(auto)` as the return type keeps the reference that `queue_kind_codec` returns,
    // while the default codec comes back as a new value. Plain `auto` would copy the shared codec
    // on each call.
    if constexpr (std::is_enum_v<M>)
        return platform_ron::unit_enum<M>(kind_spec<M>());
    else if constexpr (std::is_same_v<M, EntityId>)
        return engine_ecs::entity_id_record();
    else if constexpr (std::is_same_v<M, QueueKind>)
        return queue_kind_codec();
    else if constexpr (is_vector<M>::value && !std::is_same_v<M, std::vector<std::uint8_t>>)
        return platform_ron::list_of(text_record<element_of<M>>());
    else
        return typename platform_ron::DefaultCodec<M>::type{};
}

// Here the `required` flag takes effect, choosing between the two field makers of `platform_ron`.
// The name is copied because the table holds only a view.
template <class T, class M, class W>
platform_ron::Field<T> text_field(const Member<T, M, W>& f) {
    std::string name(f.name);
    return f.required ? platform_ron::required(std::move(name), f.member, text_codec<M>())
                      : platform_ron::field(std::move(name), f.member, text_codec<M>());
}

// Turns the compile-time table into a runtime record, once per type on first use. `text_field`
// gives fields of different member types the same type `Field<T>`, which lets them share one
// vector.
template <class T>
const Record<T>& text_record() {
    static const Record<T> RECORD{
        std::string(Of<T>::TABLE.name),
        std::apply([](const auto&... f) { return std::vector{text_field(f)...}; }, Of<T>::TABLE.fields)};
    return RECORD;
}

template <class T, class F>
engine_core::Result<T, platform_ron::Error> read_text(std::string_view text, F&& read) {
    return engine_ecs::read_ron_text<T>(text, std::forward<F>(read));
}

template <class M>
RonResult<void> read_member_text(Reader& r, M& out) {
    return text_codec<M>().read(r, out);
}

// A newtype's payload: its one field, or its fields as a tuple.
template <class T>
RonResult<void> read_payload(Reader& r, T& value) {
    // The number of fields decides the form, known at compile time: `Owner` has one and reads its
    // player directly, `Position` has two and reads a tuple.
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Of<T>::TABLE.fields)>>;
    if constexpr (n == 1) {
        return read_member_text(r, value.*std::get<0>(Of<T>::TABLE.fields).member);
    } else {
        static const std::string expected = "a tuple of size " + std::to_string(n);
        return r.read_tuple(expected, n, [&](Reader& er, std::size_t i) {
            RonResult<void> result;
            // The index is a runtime number, but tuple members can only be picked at compile time.
            // The fold counts `k` along the fields and reads where it equals `i`: for i = 1 in
            // `Position`, x is passed over, y is read, and the true ends the fold.
            std::size_t k = 0;
            std::apply(
                [&](const auto&... f) {
                    (void)((k++ == i ? (result = read_member_text(er, value.*f.member), true) : false) ||
                           ...);
                },
                Of<T>::TABLE.fields);
            return result;
        });
    }
}

// The form picks the reader: `Health` goes through its record of named fields, `Owner` through
// `read_newtype` with its name, and `Stance` takes only the text of its value, such as `Guard`.
template <class T>
engine_core::Result<T, platform_ron::Error> read_layout_text(std::string_view text) {
    if constexpr (Of<T>::TABLE.form == Form::Record) {
        return read_text<T>(text, [](Reader& r) { return text_record<T>().read(r); });
    } else if constexpr (Of<T>::TABLE.form == Form::Newtype) {
        return read_text<T>(text, [](Reader& r) -> RonResult<T> {
            T value{};
            ENGINE_TRY(
                r.read_newtype(Of<T>::TABLE.name, [&](Reader& ir) { return read_payload(ir, value); }));
            return value;
        });
    } else {
        return read_text<T>(text, [](Reader& r) -> RonResult<T> {
            T value{};
            ENGINE_TRY(read_payload(r, value));
            return value;
        });
    }
}

}  // namespace layout

// One layout per type: its table, and the four member functions that walk it. The type has its
// row in `COMPONENTS`, or it does not compile.
#define KALMOR3D_LAYOUT(Type, ...)                                                         \
    template <>                                                                            \
    struct layout::Of<Type> {                                                              \
        static constexpr auto TABLE = __VA_ARGS__;                                         \
    };                                                                                     \
    void Type::write_checksum(ChecksumHasher& h) const {                                   \
        layout::mix_fields(h, *this);                                                      \
    }                                                                                      \
    void Type::write_binary(BinaryWriter& out) const {                                     \
        layout::put_fields(out, *this);                                                    \
    }                                                                                      \
    Decoded<Type> Type::read_binary(BinaryReader& in) {                                    \
        return layout::read_block<Type>(in);                                               \
    }                                                                                      \
    engine_core::Result<Type, platform_ron::Error> Type::read_ron(std::string_view text) { \
        return layout::read_layout_text<Type>(text);                                       \
    }                                                                                      \
    static_assert(detail::in_components<Type>())

using layout::bare;
using layout::field;
using layout::FLAG_BYTE;
using layout::newtype;
using layout::record;
using layout::required;

// --- the layouts -----------------------------------------------------------------------------

KALMOR3D_LAYOUT(Position, newtype("Position", required("x", &Position::x), required("y", &Position::y)));
KALMOR3D_LAYOUT(Owner, newtype("Owner", required("player", &Owner::player)));
KALMOR3D_LAYOUT(Health,
                record("Health", required("current", &Health::current), required("max", &Health::max)));
KALMOR3D_LAYOUT(Unit, newtype("Unit", required("kind", &Unit::kind)));
KALMOR3D_LAYOUT(Building,
                record("Building", required("kind", &Building::kind), required("tile", &Building::tile),
                       required("ground_cost", &Building::ground_cost),
                       required("footprint_cost", &Building::footprint_cost)));
// `goal` may be treated as optional in text only, like `rally` and `mission` further down; the
// block contains it every time.
KALMOR3D_LAYOUT(Order, record("Order", field("goal", &Order::goal)));
KALMOR3D_LAYOUT(Cargo, record("Cargo", required("amount", &Cargo::amount),
                              required("heading_home", &Cargo::heading_home)));
KALMOR3D_LAYOUT(Cooldown, newtype("Cooldown", required("ticks", &Cooldown::ticks)));
KALMOR3D_LAYOUT(Treasury,
                record("Treasury", required("player", &Treasury::player),
                       required("credits", &Treasury::credits), required("harvested", &Treasury::harvested),
                       required("produced", &Treasury::produced)));
KALMOR3D_LAYOUT(Field, record("Field", required("width", &Field::width), required("amount", &Field::amount)));
KALMOR3D_LAYOUT(Shot, record("Shot", required("shooter", &Shot::shooter), required("target", &Shot::target),
                             required("warhead", &Shot::warhead), required("base_damage", &Shot::base_damage),
                             required("splash_radius", &Shot::splash_radius),
                             required("remaining", &Shot::remaining)));
// No component: the record of a production queue's list.
template <>
struct layout::Of<QueueEntry> {
    // Only a table and no member functions, since entries are reached through the vector branches
    // of `mix`, `put`, `take` and `text_codec`. It stands before `ProductionQueue` because a
    // specialisation must be declared before the first use that would instantiate the template.
    static constexpr auto TABLE =
        record("QueueEntry", required("post", &QueueEntry::post), required("kind", &QueueEntry::kind),
               required("progress", &QueueEntry::progress), required("paid", &QueueEntry::paid),
               required("akku", &QueueEntry::akku));
};
KALMOR3D_LAYOUT(ProductionQueue, record("ProductionQueue", required("entries", &ProductionQueue::entries),
                                        field("rally", &ProductionQueue::rally)));
KALMOR3D_LAYOUT(AttackTarget, newtype("AttackTarget", required("entity", &AttackTarget::entity)));
// Its text is the bare name of the value; the checksum mixes the value as one byte and the block
// stores it through `write_kind`.
KALMOR3D_LAYOUT(Stance, bare(required("value", &Stance::value)));
KALMOR3D_LAYOUT(SalvoState, record("SalvoState", required("left", &SalvoState::left)));
KALMOR3D_LAYOUT(Docking,
                record("Docking", required("ticks", &Docking::ticks), required("rest", &Docking::rest)));
// The same layout as `Field`, named `Hoehen` in text.
KALMOR3D_LAYOUT(Heights,
                record("Hoehen", required("width", &Heights::width), required("amount", &Heights::amount)));
KALMOR3D_LAYOUT(Flight,
                record("Flight", required("profile", &Flight::profile), required("phase", &Flight::phase),
                       required("altitude", &Flight::altitude), required("speed_mt", &Flight::speed_mt),
                       required("ammo", &Flight::ammo), required("rearm", &Flight::rearm),
                       required("ring", &Flight::ring), field("mission", &Flight::mission)));
// Both flags as bytes with tag 1, unlike the flag of `Cargo`.
KALMOR3D_LAYOUT(CheatFlags,
                record("CheatFlags", required("unlimited_power", &CheatFlags::unlimited_power, FLAG_BYTE),
                       required("instant_build", &CheatFlags::instant_build, FLAG_BYTE)));

#undef KALMOR3D_LAYOUT

// --- the forms no layout covers --------------------------------------------------------------

namespace {

using layout::read_text;

// The record has no name of its own: in `Rally::read_ron` the variant name has already been read
// when this record takes over the payload.
const Record<Richtung>& richtung_record() {
    static const Record<Richtung> record{
        "", {platform_ron::required("dx", &Richtung::dx), platform_ron::required("dy", &Richtung::dy)}};
    return record;
}
// The position in this list is the variant number that `Rally::read_ron` tests. It has to agree
// with the order of the alternatives in `value`, whose index goes into the block, and with the 0
// and 1 of the checksum.
const platform_ron::EnumSpec& rally_spec() {
    static const platform_ron::EnumSpec spec{"Rally", {"Punkt", "Richtung"}};
    return spec;
}

}  // namespace

// Takes at most what the tile holds and returns that amount, so the cell cannot drop below 0. With
// 4 left and 10 wanted it returns 4 and leaves 0; a tile outside the field yields 0.
std::uint8_t Field::take(std::uint32_t tile, std::uint8_t wanted) {
    if (tile >= amount.size()) return 0;
    const std::uint8_t taken = std::min(wanted, amount[tile]);
    amount[tile] = static_cast<std::uint8_t>(amount[tile] - taken);
    return taken;
}
// Sums in 64 bits, since a byte would already wrap with two cells of 200.
std::uint64_t Field::total() const {
    std::uint64_t sum = 0;
    for (std::uint8_t cell : amount) sum += cell;
    return sum;
}
// The component has no data, so its presence says everything: nothing is mixed or written, and
// `read_binary` consumes no input and cannot fail.
void Repairing::write_checksum(ChecksumHasher&) const {}
void Repairing::write_binary(BinaryWriter&) const {}
Decoded<Repairing> Repairing::read_binary(BinaryReader&) {
    return Repairing{};
}
engine_core::Result<Repairing, platform_ron::Error> Repairing::read_ron(std::string_view text) {
    return read_text<Repairing>(text, [](Reader& r) -> RonResult<Repairing> {
        // Two spellings are accepted, the name `Repairing` alone or the unit value. Looking at the
        // next character decides which, without consuming it; any other name is an error that
        // quotes both names.
        if (r.lexer().check_ident_continue_at(0)) {
            const std::string name = ENGINE_TRY(r.read_identifier());
            if (name != "Repairing")
                return std::unexpected(r.error("Expected struct " +
                                               platform_ron::identifier_text("Repairing") + " but found " +
                                               platform_ron::identifier_text(name)));
            return Repairing{};
        }
        ENGINE_TRY(r.read_unit());
        return Repairing{};
    });
}

// Always four values, so both variants mix alike.
void Rally::write_checksum(ChecksumHasher& h) const {
    // The first byte tells the variants apart and unused places are filled with 0. A `Punkt` on
    // tile 7 mixes 0, 7, 0, 0; a `Richtung` with dx = -1 and dy = 1 mixes 1, 0, 255, 1, as the
    // cast maps -1 to 255.
    if (const auto* p = std::get_if<Punkt>(&value)) {
        h.write_u8(0);
        h.write_u32(p->tile);
        h.write_u8(0);
        h.write_u8(0);
        return;
    }
    const auto& r = std::get<Richtung>(value);
    h.write_u8(1);
    h.write_u32(0);
    h.write_u8(static_cast<std::uint8_t>(r.dx));
    h.write_u8(static_cast<std::uint8_t>(r.dy));
}
void Rally::write_binary(BinaryWriter& out) const {
    // The variant index leads, followed only by the values of that variant, without the filler of
    // the checksum.
    out.u32(static_cast<std::uint32_t>(value.index()));
    if (const auto* p = std::get_if<Punkt>(&value)) return out.u32(p->tile);
    const auto& r = std::get<Richtung>(value);
    out.i8(r.dx);
    out.i8(r.dy);
}
Decoded<Rally> Rally::read_binary(BinaryReader& in) {
    // `read_index` gets 2 as the number of variants. Index 0 is followed by a tile, the other by
    // two signed bytes.
    if (ENGINE_TRY(read_index(in, 2)) == 0) return Rally{Punkt{ENGINE_TRY(in.u32())}};
    // dx is read before dy, in the order `write_binary` puts them.
    const std::int8_t dx = ENGINE_TRY(in.i8());
    return Rally{Richtung{dx, ENGINE_TRY(in.i8())}};
}
engine_core::Result<Rally, platform_ron::Error> Rally::read_ron(std::string_view text) {
    return read_text<Rally>(text, [](Reader& r) -> RonResult<Rally> {
        Rally rally;
        // `read_enum` reads the variant name and passes its number in `rally_spec`. The callback
        // then reads the matching payload and stores it in `rally` only once it is complete.
        ENGINE_TRY(r.read_enum(rally_spec(), [&](Reader& vr, std::size_t variant) -> RonResult<void> {
            if (variant == 0) {
                Punkt p;
                ENGINE_TRY(vr.read_newtype_payload([&](Reader& ir) { return ir.read_into(p.tile); }));
                rally.value = p;
                return {};
            }
            Richtung d;
            ENGINE_TRY(richtung_record().read_payload(vr, d));
            rally.value = d;
            return {};
        }));
        return rally;
    });
}

// --- registration ----------------------------------------------------------------------------

engine_core::Result<void> register_(engine_ecs::World& world) {
    // Remains a success unless a registration fails. The bool returned by the lambda merely ends
    // the walk, so the error itself has to leave through this variable.
    engine_core::Result<void> result;
    // Stops at the first failure; the types before it stay registered.
    each_component([&]<class T>(const Row<T>&) {
        auto id = world.register_<T>();
        if (!id) result = std::unexpected(std::move(id.error()));
        return id.has_value();
    });
    return result;
}

engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world) {
    engine_ecs::SnapshotRegistry registry;
    engine_core::Result<void> result;
    // `result` is overwritten for each type, but a failure ends the walk and is therefore the last
    // value stored. In that case the partly filled registry is dropped and only the error
    // returned.
    each_component([&]<class T>(const Row<T>& row) {
        result = registry.register_serializable<T>(world, row.key);
        return result.has_value();
    });
    if (!result) return std::unexpected(std::move(result.error()));
    return registry;
}

}  // namespace kalmor3d::parts
