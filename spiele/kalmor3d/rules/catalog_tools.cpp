/*
 * Turns catalog rows into text in two styles: the canonical RON document, and JSON for the check
 * report, errors and the schema. Catalog text comes in through parse_catalog_data; the rows are
 * then written by direct string building for RON, or through tables of output fields for JSON.
 * Those tables are function-local statics, built on first use and reached through accessor
 * functions, so a table can use another without any initialisation order to arrange. Both styles
 * share one number formatter, called with different bounds and a different float width.
 */
#include "spiele/kalmor3d/rules/catalog_tools.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/json/fields.hpp"

namespace kalmor3d::catalog {

using platform_json::JsonWriter;

namespace {

// Shortest round-trip digits of `v` (no sign) and the exponent of the first digit.
template <class F>
std::pair<std::string, int> shortest_digits(F v) {
    // The value has to be finite, as infinity and NaN have no exponent part to split at; the
    // public float functions deal with those first. The shortest scientific form of a float or
    // double is far below 64 characters, so the buffer suffices.
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same value of
    // type F. The type therefore decides the text: 1.2f gives 1.2 as a float, but
    // 1.2000000476837158 once widened to double.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    // from_chars accepts a minus sign but no plus, so "+16" has to be read from its second
    // character, while "-07" is read whole and gives -7.
    int exponent = 0;
    const std::string_view exp_text = text.substr(e + 1);
    std::from_chars(exp_text.data() + (exp_text[0] == '+' ? 1 : 0), exp_text.data() + exp_text.size(),
                    exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, exponent};
}

// Plain decimal with at least one fraction digit, or d.ddde-7 outside [low, high).
// The bounds compare in the value's own type, so 0.0001 as a float is not below 0.0001.
template <class F>
std::string decimal_text(F v, F low, F high) {
    // signbit also sees the sign of -0.0, which a comparison with zero would miss. Zero returns on
    // the next line because its magnitude lies below the lower bound and would otherwise take the
    // exponent form.
    std::string out = std::signbit(v) ? "-" : "";
    if (v == 0) return out + "0.0";
    const auto [digits, exponent] = shortest_digits(v);
    const F magnitude = std::fabs(v);
    if (magnitude < low || magnitude >= high) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + "e" + std::to_string(exponent);
    }
    // The number of digits in front of the decimal point. 0.0001 has digits "1" and exponent -4,
    // so this is -3 and three zeros go before the digit. 9 has one digit and a point of 1, and
    // gets ".0" appended. 123456.5 is split after 6 of its 7 digits.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point <= 0)
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (point >= count)
        out += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    else
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    return out;
}

std::string id_literal(std::string_view id) {
    std::string out = "\"";
    // Backslash and double quote are escaped because either would change where the literal ends;
    // other characters are copied as they are.
    for (char c : id) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

const char* flag(bool v) {
    return v ? "true" : "false";
}

using platform_json::out_field;
using platform_json::out_value;
using platform_json::writes;

const auto& report_float_writer() {
    // The text goes out as a bare number, so float fields follow report_float and not the writer's
    // own formatting.
    static const auto writer = writes<float>([](JsonWriter& w, float v) { w.number_text(report_float(v)); });
    return writer;
}

// Keys are written in the order of this list, which is alphabetical and not the declaration order.
// Moving a line changes the JSON text that the tests compare.
const platform_json::Report<Weapon>& weapon_report() {
    static const platform_json::Report<Weapon> report{{
        out_field("bergauf_reichweite", &Weapon::bergauf_reichweite),
        out_field("climbing", &Weapon::climbing),
        out_field("cooldown", &Weapon::cooldown),
        out_field("damage", &Weapon::damage),
        out_field("feuert_bergab", &Weapon::feuert_bergab),
        out_field("min_range", &Weapon::min_range, report_float_writer()),
        out_field("range", &Weapon::range, report_float_writer()),
        out_field("salvo_count", &Weapon::salvo_count),
        out_field("salvo_delay", &Weapon::salvo_delay),
        out_field("splash_radius", &Weapon::splash_radius, report_float_writer()),
        out_field("warhead", &Weapon::warhead,
                  writes<Warhead>([](JsonWriter& w, Warhead h) { w.string(parts::warhead_name(h)); })),
    }};
    return report;
}

const platform_json::Report<BlueprintData>& entry_report() {
    static const platform_json::Report<BlueprintData> report{{
        out_field("armor", &BlueprintData::armor,
                  writes<Armor>([](JsonWriter& w, Armor a) { w.string(armor_name(a)); })),
        out_field("category", &BlueprintData::category,
                  writes<Category>([](JsonWriter& w, Category c) { w.string(category_name(c)); })),
        out_field("cost", &BlueprintData::cost),
        out_field("energy", &BlueprintData::energy),
        out_field("exit", &BlueprintData::exit,
                  writes<ExitDir>([](JsonWriter& w, ExitDir e) { w.string(exit_name(e)); })),
        out_field("health", &BlueprintData::health),
        out_field("height", &BlueprintData::height),
        out_field("id", &BlueprintData::id),
        out_field("prerequisites", &BlueprintData::prerequisites),
        out_field("producers", &BlueprintData::producers),
        out_field("sight", &BlueprintData::sight, report_float_writer()),
        out_field("speed", &BlueprintData::speed, report_float_writer()),
        out_field("weapon", &BlueprintData::weapon, platform_json::optional_of(weapon_report())),
        out_field("width", &BlueprintData::width),
    }};
    return report;
}

struct CheckReport {
    std::string canonical;
    std::vector<BlueprintData> entries;
};

const platform_json::Report<CheckReport>& check_report() {
    // The status is a constant without a field behind it. Errors carry the same key with "error",
    // so a reader can tell the two results apart by it.
    static const platform_json::Report<CheckReport> report{{
        out_field("canonical", &CheckReport::canonical),
        out_field("entries", &CheckReport::entries, platform_json::list_of(entry_report())),
        out_value<CheckReport>("status", [](JsonWriter& w, const CheckReport&) { w.string("ok"); }),
    }};
    return report;
}

const platform_json::Report<engine_core::EngineError>& error_report() {
    static const platform_json::Report<engine_core::EngineError> report{{
        out_value<engine_core::EngineError>(
            "code",
            [](JsonWriter& w, const engine_core::EngineError& e) { w.string(engine_core::as_str(e.code)); }),
        out_field("file", &engine_core::EngineError::file),
        out_field("hint", &engine_core::EngineError::hint),
        out_field("line", &engine_core::EngineError::line),
        out_field("message", &engine_core::EngineError::message),
        out_value<engine_core::EngineError>(
            "status", [](JsonWriter& w, const engine_core::EngineError&) { w.string("error"); }),
    }};
    return report;
}

// A field of the schema: its name and type, and the enum an enum field takes.
struct Descriptor {
    // These are views, not copies, so the texts have to outlive the descriptor; the string
    // literals passed in catalog_schema_json do.
    std::string_view name;
    std::string_view type;
    std::string_view enum_name;  // empty: not an enum
};

Descriptor plain(std::string_view name, std::string_view type) {
    return {name, type, {}};
}
Descriptor enumerated(std::string_view name, std::string_view enum_name) {
    return {name, "enum", enum_name};
}

void write_text(JsonWriter& w, std::string_view text) {
    w.string(text);
}

const auto& text_writer() {
    static const auto writer = writes<std::string_view>(write_text);
    return writer;
}

// There are two tables because a plain field has to lack the "enum" key altogether, not show it
// empty. descriptors_writer picks between them by whether enum_name is empty.
const platform_json::Report<Descriptor>& plain_report() {
    static const platform_json::Report<Descriptor> report{{
        out_field("name", &Descriptor::name, text_writer()),
        out_field("type", &Descriptor::type, text_writer()),
    }};
    return report;
}

const platform_json::Report<Descriptor>& enumerated_report() {
    static const platform_json::Report<Descriptor> report{{
        out_field("enum", &Descriptor::enum_name, text_writer()),
        out_field("name", &Descriptor::name, text_writer()),
        out_field("type", &Descriptor::type, text_writer()),
    }};
    return report;
}

const auto& descriptors_writer() {
    static const auto writer =
        writes<std::vector<Descriptor>>([](JsonWriter& w, const std::vector<Descriptor>& list) {
            w.begin_array();
            for (const Descriptor& d : list)
                (d.enum_name.empty() ? plain_report() : enumerated_report()).write(w, d);
            w.end_array();
        });
    return writer;
}

const auto& names_writer() {
    static const auto writer = platform_json::list_of<std::string_view>(text_writer());
    return writer;
}

struct Enums {
    std::vector<std::string_view> armor, category, exit_dir, warhead;
};

const platform_json::Report<Enums>& enums_report() {
    static const platform_json::Report<Enums> report{{
        out_field("Armor", &Enums::armor, names_writer()),
        out_field("Category", &Enums::category, names_writer()),
        out_field("ExitDir", &Enums::exit_dir, names_writer()),
        out_field("Warhead", &Enums::warhead, names_writer()),
    }};
    return report;
}

struct Schema {
    std::vector<std::string_view> buildings;
    Enums enums;
    std::vector<Descriptor> fields;
    std::vector<std::string_view> units;
    std::vector<Descriptor> weapon;
};

const platform_json::Report<Schema>& schema_report() {
    static const platform_json::Report<Schema> report{{
        out_field("buildings", &Schema::buildings, names_writer()),
        out_field("enums", &Schema::enums, enums_report()),
        out_field("fields", &Schema::fields, descriptors_writer()),
        out_field("units", &Schema::units, names_writer()),
        out_field("weapon", &Schema::weapon, descriptors_writer()),
    }};
    return report;
}

}  // namespace

std::string canonical_float(float v) {
    // Spelled as the catalog text spells them, so a row with such a value can still be rendered;
    // decimal_text could not split it into digits and exponent.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return decimal_text(v, 1e-4f, 1e16f);
}

std::string report_float(float v) {
    // JSON has no spelling for infinity or NaN, hence null. Finite values are widened before
    // formatting, so 0.1f gives 0.10000000149011612.
    if (!std::isfinite(v)) return "null";
    return decimal_text(static_cast<double>(v), 1e-5, 1e16);
}

std::pair<std::uint8_t, std::uint8_t> order_key(std::string_view id) {
    // The first number is the group and the second the kind's index, so buildings sort before
    // units and unknown ids come last, all equal to one another. "artillery" gives {1, 12}.
    if (auto b = building_kind_from_name(id)) return {0, static_cast<std::uint8_t>(*b)};
    if (auto u = unit_kind_from_name(id)) return {1, static_cast<std::uint8_t>(*u)};
    return {2, 0};
}

std::string render_id_list(std::span<const std::string> ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += id_literal(ids[i]);
    }
    return out + "]";
}

std::string render_canonical(std::span<const BlueprintData> rows) {
    // Sorting pointers leaves the caller's rows in their order and copies none of their strings.
    std::vector<const BlueprintData*> sorted;
    for (const BlueprintData& r : rows) sorted.push_back(&r);
    // The sort has to be stable: unknown or repeated ids compare equal, and an unstable sort could
    // put them in any order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BlueprintData* a, const BlueprintData* b) {
        return order_key(a->id) < order_key(b->id);
    });
    std::string out = "(\n    entries: [\n";
    for (const BlueprintData* r : sorted) {
        out += "        (\n";
        out += "            id: " + id_literal(r->id) +
               ", category: " + std::string(category_name(r->category)) +
               ", cost: " + std::to_string(r->cost) + ", health: " + std::to_string(r->health) + ",\n";
        out += "            width: " + std::to_string(r->width) + ", height: " + std::to_string(r->height) +
               ", energy: " + std::to_string(r->energy) + ", armor: " + std::string(armor_name(r->armor)) +
               ",\n";
        out += "            prerequisites: " + render_id_list(r->prerequisites) +
               ", producers: " + render_id_list(r->producers) + ", speed: " + canonical_float(r->speed) +
               ",\n";
        if (!r->weapon) {
            // Written out although the reader also accepts a row without the field, so the rows
            // all show the same fields.
            out += "            weapon: None,\n";
        } else {
            const Weapon& w = *r->weapon;
            out += "            weapon: Some((\n";
            out += "                range: " + canonical_float(w.range) +
                   ", damage: " + std::to_string(w.damage) + ", cooldown: " + std::to_string(w.cooldown) +
                   ", warhead: " + std::string(parts::warhead_name(w.warhead)) +
                   ", splash_radius: " + canonical_float(w.splash_radius) + ",\n";
            out += "                salvo_count: " + std::to_string(w.salvo_count) +
                   ", salvo_delay: " + std::to_string(w.salvo_delay) +
                   ", min_range: " + canonical_float(w.min_range) +
                   ", feuert_bergab: " + flag(w.feuert_bergab) + ",\n";
            out += "                bergauf_reichweite: " + std::to_string(w.bergauf_reichweite) +
                   ", climbing: " + flag(w.climbing) + ",\n";
            out += "            )),\n";
        }
        out += "            exit: " + std::string(exit_name(r->exit)) +
               ", sight: " + canonical_float(r->sight) + ",\n";
        out += "        ),\n";
    }
    out += "    ],\n)\n";
    return out;
}

engine_core::Result<std::string> canonical_catalog(std::string_view text) {
    // The text passes the full check first, so unknown or repeated ids do not get this far, unlike
    // in a direct call of render_canonical.
    const std::vector<BlueprintData> rows = ENGINE_TRY(parse_catalog_data(text));
    return render_canonical(rows);
}

std::string catalog_error_json(const engine_core::EngineError& error) {
    return error_report().text(error);
}

std::string catalog_check_json(std::string_view text) {
    auto rows = parse_catalog_data(text);
    if (!rows) return catalog_error_json(rows.error());
    // Rendered before the next statement moves the rows away.
    const std::string canonical = render_canonical(*rows);
    return check_report().text({canonical, std::move(*rows)});
}

std::string catalog_schema_json() {
    Schema s;
    // The ids come from the kind lists and grow with them, while the enum names below are written
    // out by hand and need an edit when an enum gains a value.
    for (BuildingKind k : parts::ALL_BUILDING_KINDS) s.buildings.push_back(building_id(k));
    // Filled by position, in the order of the members of Enums: armor, category, exit_dir,
    // warhead. The four lists have the same type, so swapped ones would compile and appear under
    // the wrong key.
    s.enums = {{"None", "Light", "Heavy", "Structure"},
               {"Building", "Infantry", "Vehicle", "Air"},
               {"Nord", "Ost", "Sued", "West"},
               {"Gun", "Cannon", "Rocket", "Explosive", "Flame"}};
    // The second argument of enumerated has to equal a key written by enums_report, as it is the
    // name under which the permitted values are listed.
    s.fields = {
        plain("id", "id_readonly"),
        enumerated("category", "Category"),
        plain("cost", "u32"),
        plain("health", "i32"),
        plain("width", "u32"),
        plain("height", "u32"),
        plain("energy", "i32"),
        enumerated("armor", "Armor"),
        plain("prerequisites", "id_list"),
        plain("producers", "building_id_list"),
        plain("speed", "f32"),
        plain("weapon", "weapon_option"),
        enumerated("exit", "ExitDir"),
        plain("sight", "f32"),
    };
    for (UnitKind k : parts::ALL_UNIT_KINDS) s.units.push_back(parts::name(k));
    // A new member of Weapon has to be added here, in weapon_report and in render_canonical, since
    // none of them is derived from the struct.
    s.weapon = {
        plain("range", "f32"),          plain("damage", "i32"),
        plain("cooldown", "u32"),       enumerated("warhead", "Warhead"),
        plain("splash_radius", "f32"),  plain("salvo_count", "u32"),
        plain("salvo_delay", "u32"),    plain("min_range", "f32"),
        plain("feuert_bergab", "bool"), plain("bergauf_reichweite", "i32"),
        plain("climbing", "bool"),
    };
    return schema_report().text(s);
}

}  // namespace kalmor3d::catalog
