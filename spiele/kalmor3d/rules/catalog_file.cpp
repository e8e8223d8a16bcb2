/*
 * Reads the catalog text into plain rows and rejects values the game's arithmetic could not carry.
 * Record tables tie each field name in the text to a struct member, and the reader uses them to
 * parse the entries. Parsing and checking are separate steps: read_catalog_rows reports only text
 * that does not fit the records, and parse_catalog_data adds the checks within a row and then
 * those across rows. The first problem ends the work and is returned as an error with a hint. The
 * name functions translate between kinds and their spelling in the text, and the checks and
 * messages rely on them.
 */
#include "spiele/kalmor3d/rules/catalog_file.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/ron/fields.hpp"
#include "platform/ron/messages.hpp"

namespace kalmor3d::catalog {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::RecordOptions;
using platform_ron::required;
using platform_ron::unit_enum;

namespace {

// Indexed by the number of the BuildingKind, so the order must follow that enum. A name left out
// at the end would compile and leave an empty id for its kind.
constexpr std::array<std::string_view, parts::BUILDING_KIND_COUNT> BUILDING_IDS = {
    "base",  "refinery",   "barracks",  "powerplant",   "warfactory",
    "radar", "techcenter", "gunturret", "rocketturret",
};

// The position of a name is the number of its enum value: category_name indexes this list with the
// cast enum. The armour and exit lists below work the same way, so reordering an enum means
// reordering its list.
const platform_ron::EnumSpec& category_spec() {
    static const platform_ron::EnumSpec spec{"Category", {"Building", "Infantry", "Vehicle", "Air"}};
    return spec;
}
const platform_ron::EnumSpec& armor_spec() {
    static const platform_ron::EnumSpec spec{"Armor", {"None", "Light", "Heavy", "Structure"}};
    return spec;
}
const platform_ron::EnumSpec& exit_dir_spec() {
    static const platform_ron::EnumSpec spec{"ExitDir", {"Nord", "Ost", "Sued", "West"}};
    return spec;
}

// An unknown field is an error, so a misspelled name is reported and not silently dropped.
constexpr RecordOptions STRICT{.deny_unknown_fields = true};

// All weapon fields are required; there are no defaults to fall back on, so a new member listed
// here must also be added to every weapon in the text.
const Record<Weapon>& weapon_record() {
    static const Record<Weapon> record{
        "Weapon",
        {
            required("range", &Weapon::range),
            required("damage", &Weapon::damage),
            required("cooldown", &Weapon::cooldown),
            required("warhead", &Weapon::warhead, unit_enum<Warhead>(parts::warhead_spec())),
            required("splash_radius", &Weapon::splash_radius),
            required("salvo_count", &Weapon::salvo_count),
            required("salvo_delay", &Weapon::salvo_delay),
            required("min_range", &Weapon::min_range),
            required("feuert_bergab", &Weapon::feuert_bergab),
            required("bergauf_reichweite", &Weapon::bergauf_reichweite),
            required("climbing", &Weapon::climbing),
        },
        STRICT};
    return record;
}

// The weapon is the one optional entry; the rest must be present. Prerequisites and producers stay
// strings here and are resolved later, which lets a bad name be reported together with the row
// that holds it.
const Record<BlueprintData>& blueprint_record() {
    static const Record<BlueprintData> record{
        "BlueprintData",
        {
            required("id", &BlueprintData::id),
            required("category", &BlueprintData::category, unit_enum<Category>(category_spec())),
            required("cost", &BlueprintData::cost),
            required("health", &BlueprintData::health),
            required("width", &BlueprintData::width),
            required("height", &BlueprintData::height),
            required("energy", &BlueprintData::energy),
            required("armor", &BlueprintData::armor, unit_enum<Armor>(armor_spec())),
            required("prerequisites", &BlueprintData::prerequisites),
            required("producers", &BlueprintData::producers),
            required("speed", &BlueprintData::speed),
            field("weapon", &BlueprintData::weapon, platform_ron::optional_of(weapon_record())),
            required("exit", &BlueprintData::exit, unit_enum<ExitDir>(exit_dir_spec())),
            required("sight", &BlueprintData::sight),
        },
        STRICT};
    return record;
}

// Mirrors the outer level of the text, which has a single field, entries. It exists only for
// reading; callers get the list inside.
struct CatalogData {
    std::vector<BlueprintData> entries;
};
const Record<CatalogData>& catalog_data_record() {
    static const Record<CatalogData> record{
        "CatalogData",
        {required("entries", &CatalogData::entries, platform_ron::list_of(blueprint_record()))},
        STRICT};
    return record;
}

// Builds the error for a text that parses but holds a bad value. The hint carries the field name,
// so the message itself need not repeat it.
EngineError invalid(std::string message, std::string_view field_name) {
    return EngineError(ErrorCode::CATALOG_INVALID, std::move(message))
        .with_hint(fmt::format("field: {}", field_name));
}

// Finite and not below zero; negative zero passes.
bool non_negative(float v) {
    return std::isfinite(v) && !(v < 0);
}

std::string number(float v) {
    return platform_ron::float_text(v);
}

// The arithmetic of production (cost × progress with progress up to the build time) and of
// selling and the computer player (cost × 50) runs in 32 bits.
bool cost_fits(const BlueprintData& row, bool building) {
    // Uses the same build time as build_rows, in 64 bits, where even the largest 32-bit cost can't
    // wrap the product. A building costing 100000 takes 45454 steps, and the product 4545400000 is
    // above 4294967295, so it is refused. A unit at the same cost takes 31250 steps, and
    // 3125000000 fits.
    const std::uint64_t cost = row.cost;
    const std::uint64_t build_time = std::max<std::uint64_t>(20, cost * 10 / (building ? 22 : 32));
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint32_t>::max();
    return cost * build_time <= MAX && cost * 50 <= MAX;
}

// Power supply multiplies energies by 100 in signed 32 bits.
bool energy_fits(std::int32_t energy) {
    // The division rounds down to 21474836, so the limit times 100 still fits and 21474837 is the
    // first value refused. The same bound applies below zero.
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int32_t>::max() / 100;
    return std::int64_t{energy} >= -LIMIT && std::int64_t{energy} <= LIMIT;
}

// Flight rounds speed × 1000 (in floats, as here) into signed 32 bits and ramps it up from there.
bool speed_fits(float speed) {
    // The ramp is subtracted from the limit so that adding it later still stays in range. A
    // product too large for a float becomes infinity and fails the comparison as well.
    constexpr double LIMIT = std::numeric_limits<std::int32_t>::max() - FLIGHT_RAMP_MT;
    return double{speed * 1000.0f} <= LIMIT;
}

// Checks one row on its own and returns its resolved id, which the caller uses to compare rows.
// The order matters: the name must resolve first because the family and cost checks depend on it,
// and speed is known to be finite and not negative before speed_fits sees it.
engine_core::Result<Id> check_row(const BlueprintData& row) {
    const std::string id = quoted(row.id);
    const std::optional<Id> resolved = id_from_name(row.id);
    if (!resolved)
        return std::unexpected(invalid(fmt::format("entry id {} is no known building or unit", id), "id"));
    // The family comes from the id and the category from the text, and they must agree: a building
    // id needs category Building, and a unit id any other. Otherwise a unit could be queued on the
    // building post.
    if (resolved->is_building() != (row.category == Category::Building))
        return std::unexpected(
            invalid(fmt::format("entry {} has category {} that does not match its id family", id,
                                category_name(row.category)),
                    "category"));
    // Zero is refused along with negative values.
    if (row.health <= 0)
        return std::unexpected(
            invalid(fmt::format("entry {} has health {} (must be > 0)", id, row.health), "health"));
    if (!cost_fits(row, resolved->is_building()))
        return std::unexpected(invalid(
            fmt::format(
                "entry {} has cost {} that overflows the production arithmetic (cost × build time must fit "
                "in 32 bits)",
                id, row.cost),
            "cost"));
    if (!energy_fits(row.energy))
        return std::unexpected(invalid(fmt::format("entry {} has energy {} that overflows the power "
                                                   "arithmetic (energy × 100 must fit in 32 bits)",
                                                   id, row.energy),
                                       "energy"));
    if (!non_negative(row.speed))
        return std::unexpected(
            invalid(fmt::format("entry {} has an invalid speed {}", id, number(row.speed)), "speed"));
    if (!speed_fits(row.speed))
        return std::unexpected(
            invalid(fmt::format("entry {} has speed {} that overflows the flight arithmetic "
                                "(speed × 1000 must fit in 32 bits)",
                                id, number(row.speed)),
                    "speed"));
    if (!non_negative(row.sight))
        return std::unexpected(
            invalid(fmt::format("entry {} has an invalid sight {}", id, number(row.sight)), "sight"));
    // A row without a weapon passes. Negated as a whole, the condition also catches NaN and
    // infinity in the float values.
    if (const auto& w = row.weapon; w && !(non_negative(w->range) && non_negative(w->min_range) &&
                                           non_negative(w->splash_radius) && w->bergauf_reichweite >= 0))
        return std::unexpected(invalid(fmt::format("entry {} has an invalid weapon value (range {}, "
                                                   "min_range {}, splash_radius {}, bergauf_reichweite {})",
                                                   id, number(w->range), number(w->min_range),
                                                   number(w->splash_radius), w->bergauf_reichweite),
                                       "weapon"));
    // A prerequisite may be any known id, building or unit, whereas a producer below must be a
    // building. Neither has to have appeared earlier in the text.
    for (const std::string& p : row.prerequisites)
        if (!id_from_name(p))
            return std::unexpected(invalid(
                fmt::format("entry {} names an unknown prerequisite {}", id, quoted(p)), "prerequisites"));
    for (const std::string& p : row.producers)
        if (!building_kind_from_name(p))
            return std::unexpected(
                invalid(fmt::format("entry {} names {} as a producer, but only a building may produce", id,
                                    quoted(p)),
                        "producers"));
    return *resolved;
}

}  // namespace

// The cast value is used as an index without a bounds check, so it must be a real enumerator. The
// view points into a static list and stays valid.
std::string_view category_name(Category c) {
    return category_spec().variants[static_cast<std::size_t>(c)];
}
std::string_view armor_name(Armor a) {
    return armor_spec().variants[static_cast<std::size_t>(a)];
}
std::string_view exit_name(ExitDir e) {
    return exit_dir_spec().variants[static_cast<std::size_t>(e)];
}

std::string_view building_id(BuildingKind kind) {
    return BUILDING_IDS[static_cast<std::size_t>(kind)];
}

// Compares exactly, so "Base" does not match "base". An unknown name gives an empty result and
// leaves the error wording to the caller.
std::optional<BuildingKind> building_kind_from_name(std::string_view text) {
    for (BuildingKind k : parts::ALL_BUILDING_KINDS)
        if (building_id(k) == text) return k;
    return std::nullopt;
}

std::optional<UnitKind> unit_kind_from_name(std::string_view text) {
    for (UnitKind k : parts::ALL_UNIT_KINDS)
        if (parts::name(k) == text) return k;
    return std::nullopt;
}

// Buildings are tried first, so a name used by both families would resolve to the building and the
// unit could not be reached by name.
std::optional<Id> id_from_name(std::string_view text) {
    if (auto b = building_kind_from_name(text)) return Id::building(*b);
    if (auto u = unit_kind_from_name(text)) return Id::unit(*u);
    return std::nullopt;
}

std::string_view id_text(Id id) {
    return id.is_building() ? building_id(static_cast<BuildingKind>(id.index))
                            : parts::name(static_cast<UnitKind>(id.index));
}

// Writes text as a RON string literal, so names from the text appear in messages the way they
// would be spelled there.
std::string quoted(std::string_view text) {
    std::string out;
    platform_ron::append_ron_string(out, text);
    return out;
}

// Checks form only: unknown kinds, duplicates and bad numbers in well-formed rows pass through
// here.
engine_core::Result<std::vector<BlueprintData>> read_catalog_rows(std::string_view text, bool spend_text) {
    platform_ron::Options options;
    options.spend_text = spend_text;
    auto doc = platform_ron::read_document<CatalogData>(
        text, [](Reader& r) { return catalog_data_record().read(r); }, options);
    if (!doc) {
        const std::size_t line = doc.error().span ? doc.error().span->start.line : 1;
        return std::unexpected(
            EngineError(ErrorCode::CATALOG_PARSE_FAILED,
                        "catalog RON does not parse: " + doc.error().message())
                .with_file("catalog.ron", static_cast<std::uint32_t>(std::min<std::size_t>(
                                              line, std::numeric_limits<std::uint32_t>::max())))
                .with_hint("the catalog is a RON tuple struct `( entries: [ ( id: ..., ... ), ... ] )`"));
    }
    return std::move(doc->entries);
}

// On success the rows hold each building and unit kind exactly once, in the order of the text. Row
// checks come first, then duplicates, then gaps, so a text with several problems reports the
// earliest of these.
engine_core::Result<std::vector<BlueprintData>> parse_catalog_data(std::string_view text) {
    std::vector<BlueprintData> rows = ENGINE_TRY(read_catalog_rows(text));
    std::vector<Id> ids;
    ids.reserve(rows.size());
    // One id is added per row, in order, so ids[i] belongs to rows[i]; the duplicate message below
    // relies on that.
    for (const BlueprintData& row : rows) ids.push_back(ENGINE_TRY(check_row(row)));
    // Compares each row with the ones before it, so the repeat is reported and not the first use.
    // For base, refinery, base the match is found at i = 2 and j = 0.
    for (std::size_t i = 1; i < ids.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (ids[j] == ids[i])
                return std::unexpected(
                    invalid(fmt::format("catalog lists id {} more than once", quoted(rows[i].id)), "id"));
    auto present = [&](Id id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // Buildings are searched before units, so a text lacking both kinds of row names the missing
    // building.
    for (BuildingKind k : parts::ALL_BUILDING_KINDS)
        if (!present(Id::building(k)))
            return std::unexpected(
                invalid(fmt::format("catalog is missing the building {}", quoted(building_id(k))), "id"));
    for (UnitKind k : parts::ALL_UNIT_KINDS)
        if (!present(Id::unit(k)))
            return std::unexpected(
                invalid(fmt::format("catalog is missing the unit {}", quoted(parts::name(k))), "id"));
    return rows;
}

// Runs the same checks as a real load and drops the rows, for callers that need only the verdict
// or the first error.
engine_core::Result<void> validate_catalog(std::string_view text) {
    ENGINE_TRY(parse_catalog_data(text));
    return {};
}

}  // namespace kalmor3d::catalog
