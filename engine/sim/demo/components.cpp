#include "engine/sim/demo/components.hpp"

#include <utility>

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/messages.hpp"

namespace engine_sim::demo {

using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::RonResult;

namespace {

// The reader's "line:column: message", naming the expected type when the reader did not.
std::string ron_text(const platform_ron::Error& error, std::string_view type_name) {
    std::string text = error.to_string();
    if (text.find(platform_ron::identifier_text(type_name)) == std::string::npos)
        text += " while reading " + platform_ron::identifier_text(type_name);
    return text;
}

template <class T, class F>
std::expected<T, std::string> read_ron_value(std::string_view text, std::string_view type_name, F&& read) {
    RonResult<T> value = platform_ron::read_document<T>(text, std::forward<F>(read));
    if (!value) return std::unexpected(ron_text(value.error(), type_name));
    return std::move(*value);
}

const Record<Health> HEALTH{"Health", {required("current", &Health::current), required("max", &Health::max)}};
const Record<Lifetime> LIFETIME{"Lifetime", {required("remaining", &Lifetime::remaining)}};
const Record<Cooldown> COOLDOWN{"Cooldown", {required("remaining", &Cooldown::remaining)}};
const Record<Target> TARGET{"Target", {required("entity", &Target::entity, engine_ecs::entity_id_record())}};

template <class T>
std::expected<T, std::string> read_record_ron(std::string_view text, const Record<T>& record) {
    return read_ron_value<T>(text, record.name(), [&](Reader& r) { return record.read(r); });
}

Decoded<std::uint32_t> read_remaining_binary(BinaryReader& in) {
    return in.u32();
}

}  // namespace

namespace detail {

Decoded<Vec2> read_vec_binary(BinaryReader& in) {
    const auto x = in.f32();
    if (!x) return std::unexpected(x.error());
    const auto y = in.f32();
    if (!y) return std::unexpected(y.error());
    return Vec2{*x, *y};
}

std::expected<Vec2, std::string> read_vec_ron(std::string_view text, std::string_view type_name) {
    return read_ron_value<Vec2>(text, type_name, [&](Reader& r) -> RonResult<Vec2> {
        Vec2 v;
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

Decoded<Position> Position::read_binary(BinaryReader& in) {
    auto v = detail::read_vec_binary(in);
    if (!v) return std::unexpected(v.error());
    return Position{*v};
}

Decoded<Velocity> Velocity::read_binary(BinaryReader& in) {
    auto v = detail::read_vec_binary(in);
    if (!v) return std::unexpected(v.error());
    return Velocity{*v};
}

Decoded<Destination> Destination::read_binary(BinaryReader& in) {
    auto v = detail::read_vec_binary(in);
    if (!v) return std::unexpected(v.error());
    return Destination{*v};
}

Decoded<Health> Health::read_binary(BinaryReader& in) {
    const auto current = in.i32();
    if (!current) return std::unexpected(current.error());
    const auto max = in.i32();
    if (!max) return std::unexpected(max.error());
    return Health{*current, *max};
}

Decoded<Team> Team::read_binary(BinaryReader& in) {
    const auto v = in.u8();
    if (!v) return std::unexpected(v.error());
    return Team{*v};
}

Decoded<Lifetime> Lifetime::read_binary(BinaryReader& in) {
    const auto v = read_remaining_binary(in);
    if (!v) return std::unexpected(v.error());
    return Lifetime{*v};
}

Decoded<Cooldown> Cooldown::read_binary(BinaryReader& in) {
    const auto v = read_remaining_binary(in);
    if (!v) return std::unexpected(v.error());
    return Cooldown{*v};
}

Decoded<Target> Target::read_binary(BinaryReader& in) {
    const auto index = in.u32();
    if (!index) return std::unexpected(index.error());
    const auto generation = in.u32();
    if (!generation) return std::unexpected(generation.error());
    return Target{EntityId{*index, *generation}};
}

// --- RON -------------------------------------------------------------------------------------

std::expected<Position, std::string> Position::read_ron(std::string_view text) {
    auto v = detail::read_vec_ron(text, "Position");
    if (!v) return std::unexpected(std::move(v.error()));
    return Position{*v};
}

std::expected<Velocity, std::string> Velocity::read_ron(std::string_view text) {
    auto v = detail::read_vec_ron(text, "Velocity");
    if (!v) return std::unexpected(std::move(v.error()));
    return Velocity{*v};
}

std::expected<Destination, std::string> Destination::read_ron(std::string_view text) {
    auto v = detail::read_vec_ron(text, "Destination");
    if (!v) return std::unexpected(std::move(v.error()));
    return Destination{*v};
}

std::expected<Health, std::string> Health::read_ron(std::string_view text) {
    return read_record_ron(text, HEALTH);
}

std::expected<Team, std::string> Team::read_ron(std::string_view text) {
    return read_ron_value<Team>(text, "Team", [&](Reader& r) -> RonResult<Team> {
        Team t;
        auto outer = r.read_newtype("Team", [&](Reader& rn) { return rn.read_into(t.value); });
        if (!outer) return std::unexpected(std::move(outer.error()));
        return t;
    });
}

std::expected<Lifetime, std::string> Lifetime::read_ron(std::string_view text) {
    return read_record_ron(text, LIFETIME);
}

std::expected<Cooldown, std::string> Cooldown::read_ron(std::string_view text) {
    return read_record_ron(text, COOLDOWN);
}

std::expected<Target, std::string> Target::read_ron(std::string_view text) {
    return read_record_ron(text, TARGET);
}

std::expected<Held, std::string> Held::read_ron(std::string_view text) {
    return read_ron_value<Held>(text, "Held", [&](Reader& r) -> RonResult<Held> {
        if (r.lexer().check_ident_continue_at(0)) {
            auto name = r.read_identifier();
            if (!name) return std::unexpected(std::move(name.error()));
            if (*name != "Held")
                return std::unexpected(r.error("Expected struct " + platform_ron::identifier_text("Held") +
                                               " but found " + platform_ron::identifier_text(*name)));
            return Held{};
        }
        auto unit = r.read_unit();
        if (!unit) return std::unexpected(std::move(unit.error()));
        return Held{};
    });
}

// --- registration ----------------------------------------------------------------------------

engine_core::Result<void> register_components(engine_ecs::World& world) {
    if (auto r = world.register_<Position>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Velocity>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Health>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Team>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Lifetime>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Cooldown>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Target>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Destination>(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = world.register_<Held>(); !r) return std::unexpected(std::move(r.error()));
    return {};
}

engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world) {
    engine_ecs::SnapshotRegistry registry;
    if (auto r = registry.register_serializable<Position>(world, SNAPSHOT_POSITION); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Velocity>(world, SNAPSHOT_VELOCITY); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Health>(world, SNAPSHOT_HEALTH); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Team>(world, SNAPSHOT_TEAM); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Lifetime>(world, SNAPSHOT_LIFETIME); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Cooldown>(world, SNAPSHOT_COOLDOWN); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Target>(world, SNAPSHOT_TARGET); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Destination>(world, SNAPSHOT_DESTINATION); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = registry.register_serializable<Held>(world, SNAPSHOT_HELD); !r)
        return std::unexpected(std::move(r.error()));
    return registry;
}

}  // namespace engine_sim::demo
