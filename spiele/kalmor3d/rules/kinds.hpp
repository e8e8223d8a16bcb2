#pragma once
// The game's value types: unit and building kinds, warheads, flight profile and phase, what a
// queue entry produces and a unit's stance. A variant's position in its list is its binary index
// and what the checksum mixes; its name is its text form. The orders never change.

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"
#include "platform/ron/reader.hpp"

namespace kalmor3d::parts {

// A value read from a binary block, or why not.
template <class T>
using Decoded = engine_core::Result<T, engine_ecs::DecodeError>;
// A value read from RON text, or the reader's error.
template <class T>
using RonResult = engine_core::Result<T, platform_ron::Error>;

enum class UnitKind : std::uint8_t {
    Rifleman,
    Tank,
    Harvester,
    RocketSoldier,
    Scout,
    HeavyTank,
    Mcv,
    Gunship,
    LightTank,
    RocketTank,
    FlakTank,
    Airplane,
    Artillery,
};
inline constexpr std::size_t UNIT_KIND_COUNT = 13;

enum class BuildingKind : std::uint8_t {
    Base,
    Refinery,
    Barracks,
    PowerPlant,
    WarFactory,
    Radar,
    TechCenter,
    GunTurret,
    RocketTurret,
};
inline constexpr std::size_t BUILDING_KIND_COUNT = 9;

enum class Warhead : std::uint8_t { Gun, Cannon, Rocket, Explosive, Flame };
inline constexpr std::size_t WARHEAD_COUNT = 5;

enum class FlightProfile : std::uint8_t { Hover, FixedWing };
enum class FlightPhase : std::uint8_t { Launching, Cruising, Attacking, Returning, Landing, Rearming };

// Index 0 a building, index 1 a unit.
using QueueKind = std::variant<BuildingKind, UnitKind>;

// The unit kind's catalog id ("rifleman", "light_tank", ...).
std::string_view name(UnitKind kind);

inline constexpr std::array<UnitKind, UNIT_KIND_COUNT> ALL_UNIT_KINDS = {
    UnitKind::Rifleman,  UnitKind::Tank,       UnitKind::Harvester, UnitKind::RocketSoldier,
    UnitKind::Scout,     UnitKind::HeavyTank,  UnitKind::Mcv,       UnitKind::Gunship,
    UnitKind::LightTank, UnitKind::RocketTank, UnitKind::FlakTank,  UnitKind::Airplane,
    UnitKind::Artillery,
};
inline constexpr std::array<BuildingKind, BUILDING_KIND_COUNT> ALL_BUILDING_KINDS = {
    BuildingKind::Base,       BuildingKind::Refinery,   BuildingKind::Barracks,
    BuildingKind::PowerPlant, BuildingKind::WarFactory, BuildingKind::Radar,
    BuildingKind::TechCenter, BuildingKind::GunTurret,  BuildingKind::RocketTurret,
};

// Text forms: the variant names in index order.
const platform_ron::EnumSpec& unit_kind_spec();
const platform_ron::EnumSpec& building_kind_spec();
const platform_ron::EnumSpec& warhead_spec();
const platform_ron::EnumSpec& flight_profile_spec();
const platform_ron::EnumSpec& flight_phase_spec();

// The variant name ("Explosive"): the text and JSON form of a warhead.
std::string_view warhead_name(Warhead warhead);

// A variant index read as a varint, refused past the last variant.
Decoded<std::uint8_t> read_index(engine_ecs::BinaryReader& in, std::size_t count);

template <class E>
Decoded<E> read_kind(engine_ecs::BinaryReader& in, std::size_t count) {
    return static_cast<E>(ENGINE_TRY(read_index(in, count)));
}
template <class E>
void write_kind(engine_ecs::BinaryWriter& out, E kind) {
    out.u32(static_cast<std::uint8_t>(kind));
}

void write_queue_kind(engine_ecs::BinaryWriter& out, const QueueKind& kind);
Decoded<QueueKind> read_queue_kind(engine_ecs::BinaryReader& in);
// The variant index, then the inner kind's index, each as a byte.
void write_queue_kind_checksum(engine_core::ChecksumHasher& h, const QueueKind& kind);
// `Building(PowerPlant)` or `Unit(Tank)`.
RonResult<void> read_queue_kind_ron(platform_ron::Reader& r, QueueKind& out);

}  // namespace kalmor3d::parts
