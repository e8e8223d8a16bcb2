/*
 * Reads the demo's component types back from their two stored forms and registers them with a
 * world. The binary reads take fields off a BinaryReader in the order the matching write_binary
 * put them there, and ENGINE_TRY hands the first failure straight back. The RON reads all pass
 * through read_ron_value, fed either by a static Record or by a closure for the types without
 * named fields. The two registration functions at the end must list the types in the same order,
 * because the order of the calls decides the ids.
 */
#include "engine/sim/demo/components.hpp"

#include <utility>

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/messages.hpp"

namespace engine_sim::demo {

using engine_core::Result;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;

namespace {

// The reader's error, naming the expected type when the reader did not; the position stays.
platform_ron::Error ron_text(platform_ron::Error error, std::string_view type_name) {
    // The search uses the name as identifier_text writes it, so a message that already holds the
    // type in that form goes back untouched and the name is never added twice.
    const std::string type = platform_ron::identifier_text(type_name);
    std::string message = error.message();
    if (message.find(type) != std::string::npos) return error;
    // Only the span and the finished message carry over into the new error.
    platform_ron::Error named;
    named.span = error.span;
    named.text = message + " while reading " + type;
    return named;
}

// Common path of the RON reads: the callback parses one value, read_document runs it over the
// text, and ron_text sees an error before it leaves. Text after the value is refused, so `((1.5,
// -2.0)) 3` gives no Position.
template <class T, class F>
engine_core::Result<T, platform_ron::Error> read_ron_value(std::string_view text, std::string_view type_name,
                                                           F&& read) {
    Result<T, platform_ron::Error> value = platform_ron::read_document<T>(text, std::forward<F>(read));
    if (!value) return std::unexpected(ron_text(std::move(value.error()), type_name));
    return std::move(*value);
}

// The record is built on the first call and then shared by reference for the rest of the program.
// Fields match by name: `(max: 30, current: 12)` reads as 12 of 30 and an unknown `armour: 2` is
// passed over, while a missing or repeated field fails.
const Record<Health>& health_record() {
    static const Record<Health> record{
        "Health", {required("current", &Health::current), required("max", &Health::max)}};
    return record;
}
const Record<Lifetime>& lifetime_record() {
    static const Record<Lifetime> record{"Lifetime", {required("remaining", &Lifetime::remaining)}};
    return record;
}
// The field is an unsigned 32-bit number, so a text value of -1 or 4294967296 is refused rather
// than wrapped.
const Record<Cooldown>& cooldown_record() {
    static const Record<Cooldown> record{"Cooldown", {required("remaining", &Cooldown::remaining)}};
    return record;
}
// The entity field is read by a record of its own, which wants both parts of the id: `(entity:
// (index: 4))` fails for lack of a generation.
const Record<Target>& target_record() {
    static const Record<Target> record{"Target",
                                       {required("entity", &Target::entity, engine_ecs::entity_id_record())}};
    return record;
}

// The record supplies both the parser and the type name for errors, so the two cannot disagree.
template <class T>
engine_core::Result<T, platform_ron::Error> read_record_ron(std::string_view text, const Record<T>& record) {
    return read_ron_value<T>(text, record.name(), [&](Reader& r) { return record.read(r); });
}

// Lifetime and Cooldown share this because the whole block of each is one u32 of variable length:
// 90 takes the byte 5A, 200 takes C8 01.
Result<std::uint32_t, engine_ecs::DecodeError> read_remaining_binary(BinaryReader& in) {
    return in.u32();
}

}  // namespace

namespace detail {

// x has to come first, as write_vec_binary writes it. A block that ends inside y returns the
// reader's error and no half-filled vector.
Result<Vec2, engine_ecs::DecodeError> read_vec_binary(BinaryReader& in) {
    const auto x = ENGINE_TRY(in.f32());
    const auto y = ENGINE_TRY(in.f32());
    return Vec2{x, y};
}

// The outer parentheses belong to the wrapper type and the inner ones to the pair, so a plain
// `(1.5, -2.0)` is refused.
engine_core::Result<Vec2, platform_ron::Error> read_vec_ron(std::string_view text,
                                                            std::string_view type_name) {
    return read_ron_value<Vec2>(text, type_name, [&](Reader& r) -> Result<Vec2, platform_ron::Error> {
        Vec2 v;
        // The nested callbacks fill v in place, element 0 into x and element 1 into y, so only the
        // error of this result is of interest.
        auto outer = r.read_newtype(type_name, [&](Reader& rn) {
            return rn.read_tuple("a tuple of size 2", 2,
                                 [&](Reader& rt, std::size_t i) { return rt.read_into(i == 0 ? v.x : v.y); });
        });
        if (!outer) return std::unexpected(std::move(outer.error()));
        return v;
    });
}

}  // namespace detail

// --- binary ----------------------------------------------------------------------------------

Result<Position, engine_ecs::DecodeError> Position::read_binary(BinaryReader& in) {
    auto v = ENGINE_TRY(detail::read_vec_binary(in));
    return Position{v};
}

Result<Velocity, engine_ecs::DecodeError> Velocity::read_binary(BinaryReader& in) {
    auto v = ENGINE_TRY(detail::read_vec_binary(in));
    return Velocity{v};
}

Result<Destination, engine_ecs::DecodeError> Destination::read_binary(BinaryReader& in) {
    auto v = ENGINE_TRY(detail::read_vec_binary(in));
    return Destination{v};
}

// Signed numbers are stored zigzag, which keeps small negative ones short: -1 of 30 is the two
// bytes 01 3C. The values are not compared with each other.
Result<Health, engine_ecs::DecodeError> Health::read_binary(BinaryReader& in) {
    const auto current = ENGINE_TRY(in.i32());
    const auto max = ENGINE_TRY(in.i32());
    return Health{current, max};
}

Result<Team, engine_ecs::DecodeError> Team::read_binary(BinaryReader& in) {
    const auto v = ENGINE_TRY(in.u8());
    return Team{v};
}

Result<Lifetime, engine_ecs::DecodeError> Lifetime::read_binary(BinaryReader& in) {
    const auto v = ENGINE_TRY(read_remaining_binary(in));
    return Lifetime{v};
}

Result<Cooldown, engine_ecs::DecodeError> Cooldown::read_binary(BinaryReader& in) {
    const auto v = ENGINE_TRY(read_remaining_binary(in));
    return Cooldown{v};
}

// The id is rebuilt as stored, without asking whether such an entity exists, so a Target can be
// read before or without its unit.
Result<Target, engine_ecs::DecodeError> Target::read_binary(BinaryReader& in) {
    const auto index = ENGINE_TRY(in.u32());
    const auto generation = ENGINE_TRY(in.u32());
    return Target{EntityId{index, generation}};
}

// --- RON -------------------------------------------------------------------------------------

engine_core::Result<Position, platform_ron::Error> Position::read_ron(std::string_view text) {
    auto v = ENGINE_TRY(detail::read_vec_ron(text, "Position"));
    return Position{v};
}

engine_core::Result<Velocity, platform_ron::Error> Velocity::read_ron(std::string_view text) {
    auto v = ENGINE_TRY(detail::read_vec_ron(text, "Velocity"));
    return Velocity{v};
}

engine_core::Result<Destination, platform_ron::Error> Destination::read_ron(std::string_view text) {
    auto v = ENGINE_TRY(detail::read_vec_ron(text, "Destination"));
    return Destination{v};
}

engine_core::Result<Health, platform_ron::Error> Health::read_ron(std::string_view text) {
    return read_record_ron(text, health_record());
}

// `Team(1)` and `(255)` are read; a bare `1` lacks the parentheses, and 256 does not fit the byte.
engine_core::Result<Team, platform_ron::Error> Team::read_ron(std::string_view text) {
    return read_ron_value<Team>(text, "Team", [&](Reader& r) -> Result<Team, platform_ron::Error> {
        Team t;
        ENGINE_TRY(r.read_newtype("Team", [&](Reader& rn) { return rn.read_into(t.value); }));
        return t;
    });
}

engine_core::Result<Lifetime, platform_ron::Error> Lifetime::read_ron(std::string_view text) {
    return read_record_ron(text, lifetime_record());
}

engine_core::Result<Cooldown, platform_ron::Error> Cooldown::read_ron(std::string_view text) {
    return read_record_ron(text, cooldown_record());
}

engine_core::Result<Target, platform_ron::Error> Target::read_ron(std::string_view text) {
    return read_record_ron(text, target_record());
}

engine_core::Result<Held, platform_ron::Error> Held::read_ron(std::string_view text) {
    return read_ron_value<Held>(text, "Held", [&](Reader& r) -> Result<Held, platform_ron::Error> {
        // Looks at the next character without consuming it to choose the form: an identifier
        // character means the type name must follow, otherwise the text must be `()`.
        if (r.lexer().check_ident_continue_at(0)) {
            auto name = ENGINE_TRY(r.read_identifier());
            // The message spells out the expected name itself, so ron_text has nothing to add.
            if (name != "Held")
                return std::unexpected(r.error("Expected struct " + platform_ron::identifier_text("Held") +
                                               " but found " + platform_ron::identifier_text(name)));
            // Parentheses after the name are left unread and then refused as trailing text, so
            // `Held()` fails although `Held` and `()` each pass.
            return Held{};
        }
        ENGINE_TRY(r.read_unit());
        return Held{};
    });
}

// --- registration ----------------------------------------------------------------------------

engine_core::Result<void> register_components(engine_ecs::World& world) {
    // In an empty world these calls give Position id 0 through Held id 8. Types registered before
    // a failure stay in the world: with 58 others present the first six get in and Target fails.
    ENGINE_TRY(world.register_<Position>());
    ENGINE_TRY(world.register_<Velocity>());
    ENGINE_TRY(world.register_<Health>());
    ENGINE_TRY(world.register_<Team>());
    ENGINE_TRY(world.register_<Lifetime>());
    ENGINE_TRY(world.register_<Cooldown>());
    ENGINE_TRY(world.register_<Target>());
    ENGINE_TRY(world.register_<Destination>());
    ENGINE_TRY(world.register_<Held>());
    return {};
}

// On a failure the partly filled registry is dropped, but the types it has already added to the
// world stay there.
engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world) {
    engine_ecs::SnapshotRegistry registry;
    ENGINE_TRY(registry.register_serializable<Position>(world, SNAPSHOT_POSITION));
    ENGINE_TRY(registry.register_serializable<Velocity>(world, SNAPSHOT_VELOCITY));
    ENGINE_TRY(registry.register_serializable<Health>(world, SNAPSHOT_HEALTH));
    ENGINE_TRY(registry.register_serializable<Team>(world, SNAPSHOT_TEAM));
    ENGINE_TRY(registry.register_serializable<Lifetime>(world, SNAPSHOT_LIFETIME));
    ENGINE_TRY(registry.register_serializable<Cooldown>(world, SNAPSHOT_COOLDOWN));
    ENGINE_TRY(registry.register_serializable<Target>(world, SNAPSHOT_TARGET));
    ENGINE_TRY(registry.register_serializable<Destination>(world, SNAPSHOT_DESTINATION));
    ENGINE_TRY(registry.register_serializable<Held>(world, SNAPSHOT_HELD));
    return registry;
}

}  // namespace engine_sim::demo
