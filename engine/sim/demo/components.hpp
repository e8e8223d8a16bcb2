#pragma once
// The nine component types of the built-in skirmish and of the stress run. Their registration
// order fixes their component ids, the component manifest of world snapshots and the order in
// which an entity's components enter the checksum, so it never changes. Each type carries its
// checksum contribution, its compact binary form (a snapshot block) and its RON form (a prefab
// value).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"

namespace engine_sim::demo {

using engine_core::Result;
using engine_ecs::BinaryReader;
using engine_ecs::BinaryWriter;
using engine_ecs::EntityId;

// Two floats, x then y; the one vector type of the demo.
struct Vec2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vec2&) const = default;
};

// Shared forms of the three single-vector wrappers.
namespace detail {
inline void write_vec_checksum(Vec2 v, engine_core::ChecksumHasher& h) {
    h.write_f32(v.x);
    h.write_f32(v.y);
}
inline void write_vec_binary(Vec2 v, BinaryWriter& out) {
    out.f32(v.x);
    out.f32(v.y);
}
Result<Vec2, engine_ecs::DecodeError> read_vec_binary(BinaryReader& in);
// `Name((x, y))` or `((x, y))`.
engine_core::Result<Vec2, platform_ron::Error> read_vec_ron(std::string_view text,
                                                            std::string_view type_name);
}  // namespace detail

// Where the entity stands, in world units.
struct Position {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Position";
    Vec2 value;

    void write_checksum(engine_core::ChecksumHasher& h) const { detail::write_vec_checksum(value, h); }
    void write_binary(BinaryWriter& out) const { detail::write_vec_binary(value, out); }
    static Result<Position, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Position, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Position&) const = default;
};

// World units per second; a tick moves by the velocity divided by the tick rate.
struct Velocity {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Velocity";
    Vec2 value;

    void write_checksum(engine_core::ChecksumHasher& h) const { detail::write_vec_checksum(value, h); }
    void write_binary(BinaryWriter& out) const { detail::write_vec_binary(value, out); }
    static Result<Velocity, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Velocity, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Velocity&) const = default;
};

// Hit points left and hit points when whole; nothing limits either.
struct Health {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Health";
    std::int32_t current = 0;
    std::int32_t max = 0;

    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_i32(current);
        h.write_i32(max);
    }
    void write_binary(BinaryWriter& out) const {
        out.i32(current);
        out.i32(max);
    }
    static Result<Health, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Health, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Health&) const = default;
};

// The side a unit fights for.
struct Team {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Team";
    std::uint8_t value = 0;

    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u8(value); }
    void write_binary(BinaryWriter& out) const { out.u8(value); }
    static Result<Team, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Team, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Team&) const = default;
};

// Ticks a projectile still flies.
struct Lifetime {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Lifetime";
    std::uint32_t remaining = 0;

    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u32(remaining); }
    void write_binary(BinaryWriter& out) const { out.u32(remaining); }
    static Result<Lifetime, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Lifetime, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Lifetime&) const = default;
};

// Ticks until a unit may fire again.
struct Cooldown {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Cooldown";
    std::uint32_t remaining = 0;

    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u32(remaining); }
    void write_binary(BinaryWriter& out) const { out.u32(remaining); }
    static Result<Cooldown, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Cooldown, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Cooldown&) const = default;
};

// The unit a projectile flies at. Only the id is kept: the systems look the unit up and pass
// over one that is gone.
struct Target {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Target";
    EntityId entity;

    void write_checksum(engine_core::ChecksumHasher& h) const { entity.write_checksum(h); }
    void write_binary(BinaryWriter& out) const {
        out.u32(entity.index);
        out.u32(entity.generation);
    }
    static Result<Target, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Target, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Target&) const = default;
};

// The point a move order steers the unit to.
struct Destination {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Destination";
    Vec2 value;

    void write_checksum(engine_core::ChecksumHasher& h) const { detail::write_vec_checksum(value, h); }
    void write_binary(BinaryWriter& out) const { detail::write_vec_binary(value, out); }
    static Result<Destination, engine_ecs::DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Destination, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Destination&) const = default;
};

// Marker of a unit ordered to stop: it neither seeks enemies nor keeps a destination.
struct Held {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::demo::Held";

    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_bool(true); }
    void write_binary(BinaryWriter&) const {}
    static Result<Held, engine_ecs::DecodeError> read_binary(BinaryReader&) { return Held{}; }
    static engine_core::Result<Held, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Held&) const = default;
};

// Snapshot names, in registration order.
inline constexpr std::string_view SNAPSHOT_POSITION = "sim.position";
inline constexpr std::string_view SNAPSHOT_VELOCITY = "sim.velocity";
inline constexpr std::string_view SNAPSHOT_HEALTH = "sim.health";
inline constexpr std::string_view SNAPSHOT_TEAM = "sim.team";
inline constexpr std::string_view SNAPSHOT_LIFETIME = "sim.lifetime";
inline constexpr std::string_view SNAPSHOT_COOLDOWN = "sim.cooldown";
inline constexpr std::string_view SNAPSHOT_TARGET = "sim.target";
inline constexpr std::string_view SNAPSHOT_DESTINATION = "sim.destination";
inline constexpr std::string_view SNAPSHOT_HELD = "sim.held";

// Registers the nine types in their fixed order; a type the world knows keeps its id. The
// first failure is returned unchanged and the later types are not tried.
engine_core::Result<void> register_components(engine_ecs::World& world);

// A new registry with the nine types under their snapshot names, registering each in the world
// when it does not know it yet. No type gets an entity-reference rewriter.
engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world);

}  // namespace engine_sim::demo
