#include "spiele/kalmor3d/rules/catalog_tools.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/json/writer.hpp"

namespace kalmor3d::catalog {

using platform_json::JsonWriter;

namespace {

// Shortest round-trip digits of `v` (no sign) and the exponent of the first digit.
template <class F>
std::pair<std::string, int> shortest_digits(F v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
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
    std::string out = std::signbit(v) ? "-" : "";
    if (v == 0) return out + "0.0";
    const auto [digits, exponent] = shortest_digits(v);
    const F magnitude = std::fabs(v);
    if (magnitude < low || magnitude >= high) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + "e" + std::to_string(exponent);
    }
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
    for (char c : id) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

const char* flag(bool v) {
    return v ? "true" : "false";
}

void write_float(JsonWriter& w, float v) {
    w.number_text(report_float(v));
}

void write_strings(JsonWriter& w, std::span<const std::string> texts) {
    w.begin_array();
    for (const std::string& t : texts) w.string(t);
    w.end_array();
}

void write_optional_string(JsonWriter& w, const std::optional<std::string>& v) {
    if (v)
        w.string(*v);
    else
        w.null();
}

void write_weapon(JsonWriter& w, const Weapon& weapon) {
    w.begin_object();
    w.key("bergauf_reichweite");
    w.signed_number(weapon.bergauf_reichweite);
    w.key("climbing");
    w.boolean(weapon.climbing);
    w.key("cooldown");
    w.unsigned_number(weapon.cooldown);
    w.key("damage");
    w.signed_number(weapon.damage);
    w.key("feuert_bergab");
    w.boolean(weapon.feuert_bergab);
    w.key("min_range");
    write_float(w, weapon.min_range);
    w.key("range");
    write_float(w, weapon.range);
    w.key("salvo_count");
    w.unsigned_number(weapon.salvo_count);
    w.key("salvo_delay");
    w.unsigned_number(weapon.salvo_delay);
    w.key("splash_radius");
    write_float(w, weapon.splash_radius);
    w.key("warhead");
    w.string(parts::warhead_name(weapon.warhead));
    w.end_object();
}

void write_entry(JsonWriter& w, const BlueprintData& row) {
    w.begin_object();
    w.key("armor");
    w.string(armor_name(row.armor));
    w.key("category");
    w.string(category_name(row.category));
    w.key("cost");
    w.unsigned_number(row.cost);
    w.key("energy");
    w.signed_number(row.energy);
    w.key("exit");
    w.string(exit_name(row.exit));
    w.key("health");
    w.signed_number(row.health);
    w.key("height");
    w.unsigned_number(row.height);
    w.key("id");
    w.string(row.id);
    w.key("prerequisites");
    write_strings(w, row.prerequisites);
    w.key("producers");
    write_strings(w, row.producers);
    w.key("sight");
    write_float(w, row.sight);
    w.key("speed");
    write_float(w, row.speed);
    w.key("weapon");
    if (row.weapon)
        write_weapon(w, *row.weapon);
    else
        w.null();
    w.key("width");
    w.unsigned_number(row.width);
    w.end_object();
}

void write_descriptor(JsonWriter& w, std::string_view name, std::string_view type) {
    w.begin_object();
    w.key("name");
    w.string(name);
    w.key("type");
    w.string(type);
    w.end_object();
}

void write_enum_descriptor(JsonWriter& w, std::string_view name, std::string_view enum_name) {
    w.begin_object();
    w.key("enum");
    w.string(enum_name);
    w.key("name");
    w.string(name);
    w.key("type");
    w.string("enum");
    w.end_object();
}

void write_names(JsonWriter& w, const std::vector<std::string_view>& names) {
    w.begin_array();
    for (std::string_view n : names) w.string(n);
    w.end_array();
}

}  // namespace

std::string canonical_float(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return decimal_text(v, 1e-4f, 1e16f);
}

std::string report_float(float v) {
    if (!std::isfinite(v)) return "null";
    return decimal_text(static_cast<double>(v), 1e-5, 1e16);
}

std::pair<std::uint8_t, std::uint8_t> order_key(std::string_view id) {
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
    std::vector<const BlueprintData*> sorted;
    for (const BlueprintData& r : rows) sorted.push_back(&r);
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
    const std::vector<BlueprintData> rows = ENGINE_TRY(parse_catalog_data(text));
    return render_canonical(rows);
}

std::string catalog_error_json(const engine_core::EngineError& error) {
    JsonWriter w;
    w.begin_object();
    w.key("code");
    w.string(engine_core::as_str(error.code));
    w.key("file");
    write_optional_string(w, error.file);
    w.key("hint");
    write_optional_string(w, error.hint);
    w.key("line");
    if (error.line)
        w.unsigned_number(*error.line);
    else
        w.null();
    w.key("message");
    w.string(error.message);
    w.key("status");
    w.string("error");
    w.end_object();
    return w.take();
}

std::string catalog_check_json(std::string_view text) {
    auto rows = parse_catalog_data(text);
    if (!rows) return catalog_error_json(rows.error());
    JsonWriter w;
    w.begin_object();
    w.key("canonical");
    w.string(render_canonical(*rows));
    w.key("entries");
    w.begin_array();
    for (const BlueprintData& row : *rows) write_entry(w, row);
    w.end_array();
    w.key("status");
    w.string("ok");
    w.end_object();
    return w.take();
}

std::string catalog_schema_json() {
    JsonWriter w;
    w.begin_object();
    w.key("buildings");
    w.begin_array();
    for (BuildingKind k : parts::ALL_BUILDING_KINDS) w.string(building_id(k));
    w.end_array();
    w.key("enums");
    w.begin_object();
    w.key("Armor");
    write_names(w, {"None", "Light", "Heavy", "Structure"});
    w.key("Category");
    write_names(w, {"Building", "Infantry", "Vehicle", "Air"});
    w.key("ExitDir");
    write_names(w, {"Nord", "Ost", "Sued", "West"});
    w.key("Warhead");
    write_names(w, {"Gun", "Cannon", "Rocket", "Explosive", "Flame"});
    w.end_object();
    w.key("fields");
    w.begin_array();
    write_descriptor(w, "id", "id_readonly");
    write_enum_descriptor(w, "category", "Category");
    write_descriptor(w, "cost", "u32");
    write_descriptor(w, "health", "i32");
    write_descriptor(w, "width", "u32");
    write_descriptor(w, "height", "u32");
    write_descriptor(w, "energy", "i32");
    write_enum_descriptor(w, "armor", "Armor");
    write_descriptor(w, "prerequisites", "id_list");
    write_descriptor(w, "producers", "building_id_list");
    write_descriptor(w, "speed", "f32");
    write_descriptor(w, "weapon", "weapon_option");
    write_enum_descriptor(w, "exit", "ExitDir");
    write_descriptor(w, "sight", "f32");
    w.end_array();
    w.key("units");
    w.begin_array();
    for (UnitKind k : parts::ALL_UNIT_KINDS) w.string(parts::name(k));
    w.end_array();
    w.key("weapon");
    w.begin_array();
    write_descriptor(w, "range", "f32");
    write_descriptor(w, "damage", "i32");
    write_descriptor(w, "cooldown", "u32");
    write_enum_descriptor(w, "warhead", "Warhead");
    write_descriptor(w, "splash_radius", "f32");
    write_descriptor(w, "salvo_count", "u32");
    write_descriptor(w, "salvo_delay", "u32");
    write_descriptor(w, "min_range", "f32");
    write_descriptor(w, "feuert_bergab", "bool");
    write_descriptor(w, "bergauf_reichweite", "i32");
    write_descriptor(w, "climbing", "bool");
    w.end_array();
    w.end_object();
    return w.take();
}

}  // namespace kalmor3d::catalog
