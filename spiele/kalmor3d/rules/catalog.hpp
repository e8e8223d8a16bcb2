#pragma once
// The catalog model: one resolved row per build kind, looked up by kind. A `Catalog` owns its
// rows and never changes once built, so references into it stay valid as long as it lives and
// lookups take no lock. A match holds the catalog it was built with in its world's resources
// (`of`, `hold`), shared with the game that built it: two matches of one process may hold
// different catalogs. The shipped catalog is built from the text inside the program on its
// first use and kept for the process, since it is the same for every match.
//
//     const catalog::Catalog& rows = catalog::of(world);   // in a system
//     const std::uint32_t price = rows.unit(UnitKind::Tank).cost;

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"

namespace engine_sim {
class World;
}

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

class Catalog {
public:
    explicit Catalog(std::vector<Blueprint> rows) : rows_(std::move(rows)) {}
    // The rows of a catalog text that passes every check, or its first problem.
    static engine_core::Result<Catalog> from_text(std::string_view text);

    std::span<const Blueprint> blueprints() const { return rows_; }
    // A kind without a row is a fault: every checked catalog has one row per kind.
    const Blueprint& unit(UnitKind kind) const;
    const Blueprint& building(BuildingKind kind) const;
    bool produces_units(BuildingKind kind) const;

private:
    std::vector<Blueprint> rows_;
};

// The shipped catalog, shared by every match built with it.
const std::shared_ptr<const Catalog>& shipped();
// The catalog the match was built with; a match world without one is a fault.
const Catalog& of(const engine_sim::World& world);
// Gives the match its catalog, at its build.
void hold(engine_sim::World& world, std::shared_ptr<const Catalog> catalog);

// At least 1; saturates at the 32-bit limits.
std::int32_t warhead_damage(Warhead warhead, Armor armor, std::int32_t base);

engine_core::Result<std::vector<Blueprint>> build_rows(std::vector<BlueprintData> rows);

}  // namespace kalmor3d::catalog
