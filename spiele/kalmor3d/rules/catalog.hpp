#pragma once
// The catalog model: one resolved row per build kind, looked up by kind. The rows come from the
// shipped catalog text, built on the first lookup, unless a preview catalog was installed first;
// both lists are built at most once per process and never change, so references stay valid and
// lookups take no lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"

namespace kalmor3d::catalog {

struct Blueprint {
    Id id;
    Category category = Category::Building;
    std::uint32_t cost = 0;
    // Production steps, derived from the cost.
    std::uint32_t build_time = 0;
    std::int32_t health = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t energy = 0;
    Armor armor = Armor::None;
    std::vector<Id> prerequisites;
    std::vector<BuildingKind> producers;
    float speed = 0;
    std::optional<Weapon> weapon;
    ExitDir exit = ExitDir::Nord;
    float sight = 0;
};

// Percent of a hit's base damage, by warhead (rows) and armour (columns).
inline constexpr std::uint16_t DAMAGE_PERCENT[parts::WARHEAD_COUNT][4] = {
    {100, 50, 25, 20}, {60, 100, 100, 100}, {50, 90, 110, 110}, {90, 75, 60, 110}, {130, 60, 35, 85},
};

// The shipped catalog text, built into the program.
std::string_view shipped_catalog_text();

std::span<const Blueprint> blueprints();
const Blueprint& unit(UnitKind kind);
const Blueprint& building(BuildingKind kind);
bool produces_units(BuildingKind kind);
// At least 1; saturates at the 32-bit limits.
std::int32_t warhead_damage(Warhead warhead, Armor armor, std::int32_t base);

engine_core::Result<std::vector<Blueprint>, std::string> build_rows(std::vector<BlueprintData> rows);
// Installs the checked rows as the preview catalog; a second install keeps the first.
engine_core::Result<void> set_preview_catalog(std::string_view text);

}  // namespace kalmor3d::catalog
