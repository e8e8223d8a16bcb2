#pragma once
// The catalog file: one RON document with a row per build kind, read into `BlueprintData` rows
// and checked in a fixed order. Catalog text may come from outside (the editor's previews), so
// every check stops at the first problem and nothing of a refused text is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::catalog {

using parts::BuildingKind;
using parts::UnitKind;
using parts::Warhead;

enum class Category : std::uint8_t { Building, Infantry, Vehicle, Air };
enum class Armor : std::uint8_t { None, Light, Heavy, Structure };
enum class ExitDir : std::uint8_t { Nord, Ost, Sued, West };

std::string_view category_name(Category c);
std::string_view armor_name(Armor a);
std::string_view exit_name(ExitDir e);

// Which kind a row describes: family 0 buildings, 1 units, and the kind's index.
struct Id {
    std::uint8_t family = 0;
    std::uint8_t index = 0;
    static Id building(BuildingKind k) { return {0, static_cast<std::uint8_t>(k)}; }
    static Id unit(UnitKind k) { return {1, static_cast<std::uint8_t>(k)}; }
    bool is_building() const { return family == 0; }
    bool operator==(const Id&) const = default;
};

struct Weapon {
    float range = 0;
    std::int32_t damage = 0;
    std::uint32_t cooldown = 0;
    Warhead warhead = Warhead::Gun;
    float splash_radius = 0;
    std::uint32_t salvo_count = 0;
    std::uint32_t salvo_delay = 0;
    float min_range = 0;
    bool feuert_bergab = false;
    std::int32_t bergauf_reichweite = 0;
    bool climbing = false;
    bool operator==(const Weapon&) const = default;
};

// Flight keeps a speed as thousandths of a tile per second in signed 32 bits and changes it by
// this much a tick, so a row's speed × 1000 must stay this far below the 32-bit limit.
inline constexpr std::int32_t FLIGHT_RAMP_MT = 400;

// A row as read: ids stay texts.
struct BlueprintData {
    std::string id;
    Category category = Category::Building;
    std::uint32_t cost = 0;
    std::int32_t health = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t energy = 0;
    Armor armor = Armor::None;
    std::vector<std::string> prerequisites;
    std::vector<std::string> producers;
    float speed = 0;
    std::optional<Weapon> weapon;
    ExitDir exit = ExitDir::Nord;
    float sight = 0;
    bool operator==(const BlueprintData&) const = default;
};

// The id texts in kind order.
std::string_view building_id(BuildingKind kind);
std::optional<BuildingKind> building_kind_from_name(std::string_view text);
std::optional<UnitKind> unit_kind_from_name(std::string_view text);
// Building ids first, then unit ids.
std::optional<Id> id_from_name(std::string_view text);
std::string_view id_text(Id id);

// Only reads the text into rows, without the content checks (the shipped text needs no more).
// With `spend_text` the text is given up to the read, as a file's just read is: the memory of
// what was read goes back as the read goes on (platform_ron's `Options::spend_text`).
engine_core::Result<std::vector<BlueprintData>> read_catalog_rows(std::string_view text,
                                                                  bool spend_text = false);
// Reads and checks; the rows in file order, or the first problem.
engine_core::Result<std::vector<BlueprintData>> parse_catalog_data(std::string_view text);
engine_core::Result<void> validate_catalog(std::string_view text);

// The text between double quotes with backslash escapes, as messages quote ids.
std::string quoted(std::string_view text);

}  // namespace kalmor3d::catalog
