#pragma once
// The component types of a match and `COMPONENTS`, the one list that registers them. Each type
// has its checksum contribution, its compact binary block and its RON text (record names
// optional, unknown fields skipped, every field required unless it is optional), all three
// defined by the type's one layout table in `parts.cpp`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::parts {

using engine_core::ChecksumHasher;
using engine_ecs::BinaryReader;
using engine_ecs::BinaryWriter;
using engine_ecs::EntityId;

// A component type under its snapshot key: one row of `COMPONENTS`.
template <class T>
struct Row {
    using Type = T;
    std::string_view key;
};

// The match's component types under their snapshot keys. A type's position fixes its
// component id, its place in the snapshot manifest and the order in which an entity's
// components enter the checksum, so the rows never move; a new type goes at the end. The list
// stands before the types (`Row<struct Position>` declares `Position`), so that each type's
// declaration below can hold it to its row.
inline constexpr std::tuple COMPONENTS{
    Row<struct Position>{"k3d.position"},
    Row<struct Owner>{"k3d.owner"},
    Row<struct Health>{"k3d.health"},
    Row<struct Unit>{"k3d.unit"},
    Row<struct Building>{"k3d.building"},
    Row<struct Order>{"k3d.order"},
    Row<struct Cargo>{"k3d.cargo"},
    Row<struct Cooldown>{"k3d.cooldown"},
    Row<struct Treasury>{"k3d.treasury"},
    Row<struct Field>{"k3d.field"},
    Row<struct Shot>{"k3d.shot"},
    Row<common::computer::Computer>{"k3d.computer"},
    Row<common::explosion::Explosion>{"k3d.explosion"},
    Row<struct ProductionQueue>{"k3d.production_queue"},
    Row<struct AttackTarget>{"k3d.attack_target"},
    Row<struct Stance>{"k3d.stance"},
    Row<struct Repairing>{"k3d.repairing"},
    Row<struct SalvoState>{"k3d.salvo_state"},
    Row<struct Docking>{"k3d.docking"},
    Row<struct Rally>{"k3d.rally"},
    Row<struct Heights>{"k3d.hoehen"},
    Row<struct Flight>{"k3d.flight"},
    Row<struct CheatFlags>{"k3d.cheat_flags"},
};

namespace detail {
// Never defined: a type declared as a component without its row in `COMPONENTS` names itself
// in the one error this gives, where it would otherwise compile and fail only when a save
// meets it.
template <class T>
struct missing_from_components;

template <class T, class Rows>
inline constexpr bool has_row = false;
template <class T, class... Rows>
inline constexpr bool has_row<T, const std::tuple<Rows...>> = (std::is_same_v<T, typename Rows::Type> || ...);

template <class T>
constexpr bool in_components() {
    if constexpr (has_row<T, decltype(COMPONENTS)>) {
        return true;
    } else {
        static_assert(missing_from_components<T>::value,
                      "every component type has its Row<struct Type>{\"k3d.type\"} at the end of COMPONENTS "
                      "in rules/parts.hpp");
        return false;
    }
}
}  // namespace detail

#define KALMOR3D_COMPONENT(Type, path)                                                     \
    static constexpr std::string_view REGISTRY_NAME = path;                                \
    void write_checksum(ChecksumHasher& h) const;                                          \
    void write_binary(BinaryWriter& out) const;                                            \
    static Decoded<Type> read_binary(BinaryReader& in);                                    \
    static engine_core::Result<Type, platform_ron::Error> read_ron(std::string_view text); \
    bool operator==(const Type&) const = default;                                          \
    static_assert(detail::in_components<Type>())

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

inline constexpr std::size_t COMPONENT_COUNT = std::tuple_size_v<decltype(COMPONENTS)>;

// Calls `visit(row)` for each row of `COMPONENTS` in order, while it returns true.
template <class F>
constexpr bool each_component(F&& visit) {
    return std::apply([&](const auto&... row) { return (visit(row) && ...); }, COMPONENTS);
}

namespace detail {
constexpr bool keys_are_distinct() {
    std::array<std::string_view, COMPONENT_COUNT> keys{};
    std::size_t n = 0;
    each_component([&](const auto& row) { return keys[n++] = row.key, true; });
    for (std::size_t i = 0; i < n; ++i) {
        if (keys[i].empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (keys[i] == keys[j]) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::keys_are_distinct(), "every component type needs a snapshot key of its own");

// Registers the types of `COMPONENTS` in their order; a type the world knows keeps its id. The
// first failure is returned unchanged.
engine_core::Result<void> register_(engine_ecs::World& world);

// A new registry with the types of `COMPONENTS` under their keys, registering each in the world
// when it does not know it yet. No type gets an entity-reference rewriter: entity ids survive
// save and load.
engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world);

}  // namespace kalmor3d::parts
