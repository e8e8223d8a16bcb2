#pragma once
// The 23 component types of a match. Their order in `register_` fixes their component ids, the
// manifest of world snapshots and the order in which an entity's components enter the checksum,
// so it never changes; new types go at the end. Each type has its checksum contribution, its
// compact binary block and its RON text (record names optional, unknown fields skipped, every
// field required unless it is optional).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::parts {

using engine_core::ChecksumHasher;
using engine_ecs::BinaryReader;
using engine_ecs::BinaryWriter;
using engine_ecs::EntityId;

#define KALMOR3D_COMPONENT(Type, path)                                       \
    static constexpr std::string_view REGISTRY_NAME = path;                  \
    void write_checksum(ChecksumHasher& h) const;                            \
    void write_binary(BinaryWriter& out) const;                              \
    static Decoded<Type> read_binary(BinaryReader& in);                      \
    static std::expected<Type, std::string> read_ron(std::string_view text); \
    bool operator==(const Type&) const = default

// Tile units; whole numbers are tile centres, a building stands at its top-left tile.
struct Position {
    float x = 0;
    float y = 0;
    KALMOR3D_COMPONENT(Position, "kalmor3d::parts::Position");
};

struct Owner {
    std::uint8_t player = 0;
    KALMOR3D_COMPONENT(Owner, "kalmor3d::parts::Owner");
};

// `current` may fall below 1 before the death rule removes the entity.
struct Health {
    std::int32_t current = 0;
    std::int32_t max = 0;
    KALMOR3D_COMPONENT(Health, "kalmor3d::parts::Health");
};

struct Unit {
    UnitKind kind = UnitKind::Rifleman;
    KALMOR3D_COMPONENT(Unit, "kalmor3d::parts::Unit");
};

// The navigation costs under the footprint before placement, given back when the building goes.
struct Building {
    BuildingKind kind = BuildingKind::Base;
    std::uint32_t tile = 0;
    std::uint8_t ground_cost = 0;
    std::vector<std::uint8_t> footprint_cost;
    KALMOR3D_COMPONENT(Building, "kalmor3d::parts::Building");
};

struct Order {
    std::optional<std::uint32_t> goal;
    KALMOR3D_COMPONENT(Order, "kalmor3d::parts::Order");
};

// A harvester's load.
struct Cargo {
    std::uint32_t amount = 0;
    bool heading_home = false;
    KALMOR3D_COMPONENT(Cargo, "kalmor3d::parts::Cargo");
};

// Ticks until the weapon may fire again; 0 is ready.
struct Cooldown {
    std::uint32_t ticks = 0;
    KALMOR3D_COMPONENT(Cooldown, "kalmor3d::parts::Cooldown");
};

struct Treasury {
    std::uint8_t player = 0;
    std::uint32_t credits = 0;
    std::uint32_t harvested = 0;
    std::uint32_t produced = 0;
    KALMOR3D_COMPONENT(Treasury, "kalmor3d::parts::Treasury");
};

// The resource on every tile, indexed by tile number.
struct Field {
    std::uint32_t width = 0;
    std::vector<std::uint8_t> amount;

    // Takes at most `wanted` from the tile; a tile past the end gives nothing.
    std::uint8_t take(std::uint32_t tile, std::uint8_t wanted);
    std::uint64_t total() const;
    KALMOR3D_COMPONENT(Field, "kalmor3d::parts::Field");
};

struct Shot {
    EntityId shooter;
    EntityId target;
    Warhead warhead = Warhead::Gun;
    std::int32_t base_damage = 0;
    float splash_radius = 0;
    std::uint32_t remaining = 0;
    KALMOR3D_COMPONENT(Shot, "kalmor3d::parts::Shot");
};

struct QueueEntry {
    std::uint8_t post = 0;
    QueueKind kind;
    std::uint32_t progress = 0;
    std::uint32_t paid = 0;
    std::uint16_t akku = 0;
    bool operator==(const QueueEntry&) const = default;
};

struct ProductionQueue {
    std::vector<QueueEntry> entries;
    std::optional<std::uint32_t> rally;
    KALMOR3D_COMPONENT(ProductionQueue, "kalmor3d::parts::ProductionQueue");
};

struct AttackTarget {
    EntityId entity;
    KALMOR3D_COMPONENT(AttackTarget, "kalmor3d::parts::AttackTarget");
};

// A unit without one behaves as `Attack`.
struct Stance {
    enum Value : std::uint8_t { Attack, Guard, Hold, Quiet };
    Value value = Attack;
    KALMOR3D_COMPONENT(Stance, "kalmor3d::parts::Stance");
};

// A building its owner pays to repair.
struct Repairing {
    KALMOR3D_COMPONENT(Repairing, "kalmor3d::parts::Repairing");
};

// Shots of the running salvo still to fire.
struct SalvoState {
    std::uint32_t left = 0;
    KALMOR3D_COMPONENT(SalvoState, "kalmor3d::parts::SalvoState");
};

// A harvester unloading at a refinery.
struct Docking {
    std::uint32_t ticks = 0;
    std::uint32_t rest = 0;
    KALMOR3D_COMPONENT(Docking, "kalmor3d::parts::Docking");
};

// Where the units finished at a production building gather: a tile, or steps of four tiles from
// the building's exit.
struct Punkt {
    std::uint32_t tile = 0;
    bool operator==(const Punkt&) const = default;
};
struct Richtung {
    std::int8_t dx = 0;
    std::int8_t dy = 0;
    bool operator==(const Richtung&) const = default;
};
struct Rally {
    std::variant<Punkt, Richtung> value;
    KALMOR3D_COMPONENT(Rally, "kalmor3d::parts::Rally");
};

// One height byte per tile; the same layout as `Field`, named `Hoehen` in text.
struct Heights {
    std::uint32_t width = 0;
    std::vector<std::uint8_t> amount;
    KALMOR3D_COMPONENT(Heights, "kalmor3d::parts::Heights");
};

struct Flight {
    FlightProfile profile = FlightProfile::Hover;
    FlightPhase phase = FlightPhase::Launching;
    std::int32_t altitude = 0;
    std::int32_t speed_mt = 0;
    std::uint32_t ammo = 0;
    std::uint32_t rearm = 0;
    std::uint8_t ring = 0;
    std::optional<std::uint32_t> mission;
    KALMOR3D_COMPONENT(Flight, "kalmor3d::parts::Flight");
};

struct CheatFlags {
    bool unlimited_power = false;
    bool instant_build = false;
    KALMOR3D_COMPONENT(CheatFlags, "kalmor3d::parts::CheatFlags");
};

#undef KALMOR3D_COMPONENT

// Snapshot keys, in registration order.
inline constexpr std::string_view KEY_POSITION = "k3d.position";
inline constexpr std::string_view KEY_OWNER = "k3d.owner";
inline constexpr std::string_view KEY_HEALTH = "k3d.health";
inline constexpr std::string_view KEY_UNIT = "k3d.unit";
inline constexpr std::string_view KEY_BUILDING = "k3d.building";
inline constexpr std::string_view KEY_ORDER = "k3d.order";
inline constexpr std::string_view KEY_CARGO = "k3d.cargo";
inline constexpr std::string_view KEY_COOLDOWN = "k3d.cooldown";
inline constexpr std::string_view KEY_TREASURY = "k3d.treasury";
inline constexpr std::string_view KEY_FIELD = "k3d.field";
inline constexpr std::string_view KEY_SHOT = "k3d.shot";
inline constexpr std::string_view KEY_COMPUTER = "k3d.computer";
inline constexpr std::string_view KEY_EXPLOSION = "k3d.explosion";
inline constexpr std::string_view KEY_PRODUCTION_QUEUE = "k3d.production_queue";
inline constexpr std::string_view KEY_ATTACK_TARGET = "k3d.attack_target";
inline constexpr std::string_view KEY_STANCE = "k3d.stance";
inline constexpr std::string_view KEY_REPAIRING = "k3d.repairing";
inline constexpr std::string_view KEY_SALVO_STATE = "k3d.salvo_state";
inline constexpr std::string_view KEY_DOCKING = "k3d.docking";
inline constexpr std::string_view KEY_RALLY = "k3d.rally";
inline constexpr std::string_view KEY_HEIGHTS = "k3d.hoehen";
inline constexpr std::string_view KEY_FLIGHT = "k3d.flight";
inline constexpr std::string_view KEY_CHEAT_FLAGS = "k3d.cheat_flags";

// Registers the 23 types in their fixed order; a type the world knows keeps its id. The first
// failure is returned unchanged.
engine_core::Result<void> register_(engine_ecs::World& world);

// A new registry with the 23 types under their keys, registering each in the world when it does
// not know it yet. No type gets an entity-reference rewriter: entity ids survive save and load.
engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world);

}  // namespace kalmor3d::parts
