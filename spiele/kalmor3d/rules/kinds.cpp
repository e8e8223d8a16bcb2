/*
 * Ties the kinds to their indices: a plain cast turns a kind into its slot in a name table, its
 * number in a save and its byte in the checksum. Readers go the other way and test the index
 * against a count before casting. A queue entry nests two such indices, first which alternative it
 * holds and then the kind inside it. The name lists here must therefore follow the enums' order
 * entry by entry.
 */
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::parts {

namespace {

// Indexed by the enum's value, so LightTank, value 8, finds "light_tank" in slot 8. Swapping two
// entries would give both units the other's catalog id.
constexpr std::array<std::string_view, UNIT_KIND_COUNT> UNIT_IDS = {
    "rifleman", "tank",       "harvester",   "rocketsoldier", "scout",    "heavytank", "mcv",
    "gunship",  "light_tank", "rocket_tank", "flak_tank",     "airplane", "artillery",
};

// The order matches the alternatives of QueueKind, since the RON reader below picks the type by
// this index. The static is built on the first call and lives on, so the reference stays good.
const platform_ron::EnumSpec& queue_kind_spec() {
    static const platform_ron::EnumSpec spec{"QueueKind", {"Building", "Unit"}};
    return spec;
}

}  // namespace

std::string_view name(UnitKind kind) {
    return UNIT_IDS[static_cast<std::size_t>(kind)];
}

const platform_ron::EnumSpec& unit_kind_spec() {
    static const platform_ron::EnumSpec spec{
        "UnitKind",
        {"Rifleman", "Tank", "Harvester", "RocketSoldier", "Scout", "HeavyTank", "Mcv", "Gunship",
         "LightTank", "RocketTank", "FlakTank", "Airplane", "Artillery"}};
    return spec;
}

const platform_ron::EnumSpec& building_kind_spec() {
    static const platform_ron::EnumSpec spec{"BuildingKind",
                                             {"Base", "Refinery", "Barracks", "PowerPlant", "WarFactory",
                                              "Radar", "TechCenter", "GunTurret", "RocketTurret"}};
    return spec;
}

const platform_ron::EnumSpec& warhead_spec() {
    static const platform_ron::EnumSpec spec{"Warhead", {"Gun", "Cannon", "Rocket", "Explosive", "Flame"}};
    return spec;
}

const platform_ron::EnumSpec& flight_profile_spec() {
    static const platform_ron::EnumSpec spec{"FlightProfile", {"Hover", "FixedWing"}};
    return spec;
}

const platform_ron::EnumSpec& flight_phase_spec() {
    static const platform_ron::EnumSpec spec{
        "FlightPhase", {"Launching", "Cruising", "Attacking", "Returning", "Landing", "Rearming"}};
    return spec;
}

std::string_view warhead_name(Warhead warhead) {
    return warhead_spec().variants[static_cast<std::size_t>(warhead)];
}

Decoded<std::uint8_t> read_index(engine_ecs::BinaryReader& in, std::size_t count) {
    const std::uint32_t index = ENGINE_TRY(in.u32());
    // Tested before the narrowing: an index of 256 cast first would become 0 and pass as a valid
    // kind.
    if (index >= count) return std::unexpected(engine_ecs::DecodeError::Value);
    return static_cast<std::uint8_t>(index);
}

void write_queue_kind(engine_ecs::BinaryWriter& out, const QueueKind& kind) {
    // The alternative goes first because the reader needs it to know which enum, and which count,
    // the next index belongs to.
    out.u32(static_cast<std::uint32_t>(kind.index()));
    std::visit([&](auto k) { write_kind(out, k); }, kind);
}

Decoded<QueueKind> read_queue_kind(engine_ecs::BinaryReader& in) {
    if (ENGINE_TRY(read_index(in, 2)) == 0)
        return QueueKind{ENGINE_TRY(read_kind<BuildingKind>(in, BUILDING_KIND_COUNT))};
    return QueueKind{ENGINE_TRY(read_kind<UnitKind>(in, UNIT_KIND_COUNT))};
}

void write_queue_kind_checksum(engine_core::ChecksumHasher& h, const QueueKind& kind) {
    h.write_u8(static_cast<std::uint8_t>(kind.index()));
    std::visit([&](auto k) { h.write_u8(static_cast<std::uint8_t>(k)); }, kind);
}

RonResult<void> read_queue_kind_ron(platform_ron::Reader& r, QueueKind& out) {
    return r.read_enum(queue_kind_spec(), [&](platform_ron::Reader& vr, std::size_t variant) {
        return vr.read_newtype_payload([&](platform_ron::Reader& ir) -> RonResult<void> {
            // The index is that of queue_kind_spec, 0 for Building. `out` is assigned only once
            // the inner name has been read, so a failed read leaves it as it was.
            if (variant == 0)
                out = static_cast<BuildingKind>(ENGINE_TRY(ir.read_unit_enum(building_kind_spec())));
            else
                out = static_cast<UnitKind>(ENGINE_TRY(ir.read_unit_enum(unit_kind_spec())));
            return {};
        });
    });
}

}  // namespace kalmor3d::parts
