/*
 * Turns catalog rows read from text into resolved blueprints and answers lookups on them. Names
 * become ids and the build time is derived once, in build_rows, so later lookups compare ids
 * instead of strings. A bad text handed to from_text comes back as an error, while a broken
 * embedded catalog, a kind without a row or a world without a catalog is a fault. A world must be
 * given its catalog with hold before anything calls of on it.
 */
#include "spiele/kalmor3d/rules/catalog.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/sim/world.hpp"

namespace kalmor3d::catalog {

namespace {

// A linear scan that returns the first match, or null. The pointer refers into the span, so it is
// valid only as long as the rows are.
template <class Match>
const Blueprint* find_row(std::span<const Blueprint> rows, Match&& match) {
    for (const Blueprint& b : rows)
        if (match(b.id)) return &b;
    return nullptr;
}

}  // namespace

// The full checks run before the rows are built, so a catalog made this way has exactly one row
// per kind and unit() and building() find each of them.
engine_core::Result<Catalog> Catalog::from_text(std::string_view text) {
    std::vector<BlueprintData> data = ENGINE_TRY(parse_catalog_data(text));
    return Catalog(ENGINE_TRY(build_rows(std::move(data))));
}

const Blueprint& Catalog::unit(UnitKind kind) const {
    const Blueprint* b = find_row(rows_, [&](Id id) { return id == Id::unit(kind); });
    if (!b) engine_core::fault(fmt::format("no catalog row for unit {}", parts::name(kind)));
    return *b;
}

const Blueprint& Catalog::building(BuildingKind kind) const {
    const Blueprint* b = find_row(rows_, [&](Id id) { return id == Id::building(kind); });
    if (!b) engine_core::fault(fmt::format("no catalog row for building {}", building_id(kind)));
    return *b;
}

// A building produces if some row lists it as a producer, so this follows from the catalog's data
// and not from a fixed list of kinds.
bool Catalog::produces_units(BuildingKind kind) const {
    for (const Blueprint& b : rows_)
        if (std::find(b.producers.begin(), b.producers.end(), kind) != b.producers.end()) return true;
    return false;
}

const std::shared_ptr<const Catalog>& shipped() {
    // A function-local static is initialised once even when several threads arrive together, and
    // later calls just return the pointer. The rows are read without the checks of
    // parse_catalog_data; names are still resolved by build_rows.
    static const std::shared_ptr<const Catalog> catalog = [] {
        auto data = read_catalog_rows(shipped_catalog_text());
        if (!data)
            engine_core::fault("embedded catalog RON must parse: " + data.error().message + " (line " +
                               std::to_string(data.error().line.value_or(0)) + ")");
        auto built = build_rows(std::move(*data));
        if (!built) engine_core::fault("embedded catalog RON must parse: " + built.error().message);
        return std::make_shared<const Catalog>(std::move(*built));
    }();
    return catalog;
}

const Catalog& of(const engine_sim::World& world) {
    const Catalog* catalog = world.resources().find<Catalog>();
    if (!catalog) engine_core::fault("a match world holds the catalog it was built with");
    return *catalog;
}

void hold(engine_sim::World& world, std::shared_ptr<const Catalog> catalog) {
    world.resources().set(std::move(catalog));
}

std::int32_t warhead_damage(Warhead warhead, Armor armor, std::int32_t base) {
    const std::int64_t p = DAMAGE_PERCENT[static_cast<std::size_t>(warhead)][static_cast<std::size_t>(armor)];
    // Computed in 64 bits, since base × percent can exceed 32. With 60 percent a base of 15 gives
    // 9; with 20 percent a base of 3 gives 0, which the clamp lifts to 1. A zero or negative base
    // also ends at 1.
    const std::int64_t damage = std::int64_t{base} * p / 100;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(damage, 1, std::numeric_limits<std::int32_t>::max()));
}

// Keeps the order of the input and stops at the first name it can't resolve, returning no rows.
engine_core::Result<std::vector<Blueprint>> build_rows(std::vector<BlueprintData> rows) {
    std::vector<Blueprint> out;
    out.reserve(rows.size());
    for (BlueprintData& row : rows) {
        const std::optional<Id> id = id_from_name(row.id);
        if (!id)
            return engine_core::fail(engine_core::ErrorCode::INVALID_ARGUMENT,
                                     fmt::format("catalog entry has unknown id {}", quoted(row.id)));
        Blueprint b;
        b.id = *id;
        for (const std::string& p : row.prerequisites) {
            const std::optional<Id> pid = id_from_name(p);
            if (!pid)
                return engine_core::fail(
                    engine_core::ErrorCode::INVALID_ARGUMENT,
                    fmt::format("entry {} names an unknown prerequisite {}", quoted(row.id), quoted(p)));
            b.prerequisites.push_back(*pid);
        }
        for (const std::string& p : row.producers) {
            const std::optional<BuildingKind> kind = building_kind_from_name(p);
            if (!kind)
                return engine_core::fail(
                    engine_core::ErrorCode::INVALID_ARGUMENT,
                    fmt::format("entry {} names an unknown producer building {}", quoted(row.id), quoted(p)));
            b.producers.push_back(*kind);
        }
        // Wide arithmetic, saturating: a cost that would wrap must not give a tiny build time.
        const std::uint64_t steps = std::uint64_t{row.cost} * 10 / (id->is_building() ? 22 : 32);
        b.build_time = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(steps, 20, std::numeric_limits<std::uint32_t>::max()));
        b.category = row.category;
        b.cost = row.cost;
        b.health = row.health;
        b.width = row.width;
        b.height = row.height;
        b.energy = row.energy;
        b.armor = row.armor;
        b.speed = row.speed;
        b.weapon = row.weapon;
        b.exit = row.exit;
        b.sight = row.sight;
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace kalmor3d::catalog
