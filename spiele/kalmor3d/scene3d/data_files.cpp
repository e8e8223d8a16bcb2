/*
 * Reads the scene's three RON data files (model map, biome, ground material) into typed values and
 * looks up models by building or unit kind. Codecs and records at the top pair field names with
 * members and range checks; the parse functions run them over a text and return a value or an
 * error. The `*_from` functions add the policy on failure: report, fall back to the carried text,
 * and fault if that does not read either. The cached accessors feed them the text from
 * `look::content_text` and keep the result for the rest of the process.
 */
#include "spiele/kalmor3d/scene3d/data_files.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/assets/ground_ron.hpp"
#include "engine/core/fault.hpp"
#include "engine/render/3d/wind_ron.hpp"
#include "platform/ron/checked_float.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/messages.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::scene3d {

// Declared outside the unnamed namespace on purpose: inside it they would get internal linkage and
// could not bind to a definition in another translation unit.
std::string_view builtin_model_map_text_data();
std::string_view builtin_biome_text_data();
std::string_view builtin_ground_material_text_data();

namespace {

using engine_assets::Ground;
using platform_ron::CheckedFloat;
using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// Adapts the engine's own ground reader and name table to the codec shape, so a ground reads and
// writes as a bare variant name, in lists as well as in single fields.
const auto& ground_codec() {
    static const auto codec = platform_ron::codec<Ground>(
        [](Reader& r, Ground& out) -> engine_core::Result<void, Error> {
            out = ENGINE_TRY(engine_assets::read_ground(r));
            return {};
        },
        [](Writer& w, const Ground& g) { w.unit_variant(engine_assets::ground_name(g)); });
    return codec;
}

// These bounds are shared by the records below, and the last argument is the wording that error
// messages show. Only this one sets the flag to true, matching its text "above 0"; the others have
// texts that admit their lower bound.
const CheckedFloat SCALE{0.0f, std::numeric_limits<float>::max(), true, "a finite scale above 0"};
const CheckedFloat UNIT_FACTOR{0.0f, 1.0f, false, "a factor from 0 to 1"};
const CheckedFloat NON_NEGATIVE{0.0f, std::numeric_limits<float>::max(), false,
                                "a finite value of at least 0"};
const CheckedFloat FINITE{-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), false,
                          "a finite value"};

// Foliage models are registered under FOLIAGE_HANDLE_BASE plus the offset: an offset whose id
// passes the 32-bit range would wrap onto the ids of the terrain and the other models.
struct HandleOffset {
    engine_core::Result<void, Error> read(Reader& r, std::uint32_t& out) const {
        // The largest offset for which base plus offset still fits in 32 bits. An offset equal to
        // MAX lands exactly on id 4294967295 and is accepted; MAX + 1 would wrap to id 0 and is
        // refused.
        constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max() - FOLIAGE_HANDLE_BASE;
        std::uint32_t v = 0;
        ENGINE_TRY(r.read_into(v));
        if (v > MAX)
            return std::unexpected(r.error(
                fmt::format("invalid value: integer `{}`, expected a handle offset of at most {}", v, MAX)));
        // Assigned only after the range check, so a refused offset leaves the caller's value
        // untouched.
        out = v;
        return {};
    }
    void write(Writer& w, const std::uint32_t& v) const { w.integer(v); }
};

// The engine reads the wind state first, then the values are checked here, since a plain float
// field may also hold NaN or infinity. Any error stops the read of the whole biome.
const auto& wind_codec() {
    static const auto codec = platform_ron::codec<engine_render::WindState>(
        [](Reader& r, engine_render::WindState& out) -> engine_core::Result<void, Error> {
            ENGINE_TRY(engine_render::read_wind_state(r, out));
            const std::pair<const char*, float> values[] = {
                {"direction", out.direction[0]}, {"direction", out.direction[1]},
                {"strength", out.strength},      {"gust_speed", out.gust_speed},
                {"gust_scale", out.gust_scale},  {"gust_strength", out.gust_strength},
            };
            for (const auto& [name, v] : values) {
                // Matches both `strength` and `gust_strength`, the two values that may not be
                // negative. A `gust_speed` of -2 passes, a `gust_strength` of -0.5 is refused. A
                // new entry in the table whose name ends in "strength" falls under the same rule.
                const bool strength = std::string_view(name).ends_with("strength");
                // The finiteness test has to be there for NaN too, because `v < 0.0f` is false for
                // it.
                if (!std::isfinite(v) || (strength && v < 0.0f))
                    return std::unexpected(r.error(
                        fmt::format("invalid value: floating point `{}` for `{}` in `WindState`, expected {}",
                                    platform_ron::float_text(v), name,
                                    strength ? NON_NEGATIVE.expected : FINITE.expected)));
            }
            return {};
        },
        [](Writer& w, const engine_render::WindState& wind) { engine_render::write_wind_state(w, wind); });
    return codec;
}

const Record<BuildingModel>& building_model_record() {
    static const Record<BuildingModel> record{
        "BuildingModel",
        {
            required("kind", &BuildingModel::kind,
                     platform_ron::unit_enum<BuildingKind>(parts::building_kind_spec())),
            required("slug", &BuildingModel::slug),
            required("scale", &BuildingModel::scale, SCALE),
        }};
    return record;
}

const Record<UnitModel>& unit_model_record() {
    static const Record<UnitModel> record{
        "UnitModel",
        {
            required("kind", &UnitModel::kind, platform_ron::unit_enum<UnitKind>(parts::unit_kind_spec())),
            required("slug", &UnitModel::slug),
            required("scale", &UnitModel::scale, SCALE),
        }};
    return record;
}

const Record<GroundTexture>& ground_texture_record() {
    static const Record<GroundTexture> record{"GroundTexture",
                                              {
                                                  required("ground", &GroundTexture::ground, ground_codec()),
                                                  required("slug", &GroundTexture::slug),
                                              }};
    return record;
}

const Record<FoliageModel>& foliage_model_record() {
    static const Record<FoliageModel> record{
        "FoliageModel",
        {
            required("handle_offset", &FoliageModel::handle_offset, HandleOffset{}),
            required("slug", &FoliageModel::slug),
        }};
    return record;
}

// Nests the three model records and the ground texture record as lists. Each is a function-local
// static, so it is built on first call and the inner ones are ready whatever order the functions
// stand in.
const Record<ModelMap>& model_map_record() {
    static const Record<ModelMap> record{
        "ModelMap",
        {
            required("buildings", &ModelMap::buildings, platform_ron::list_of(building_model_record())),
            required("units", &ModelMap::units, platform_ron::list_of(unit_model_record())),
            required("ground_textures", &ModelMap::ground_textures,
                     platform_ron::list_of(ground_texture_record())),
            required("foliage", &ModelMap::foliage, platform_ron::list_of(foliage_model_record())),
        }};
    return record;
}

// Checks each field on its own: both scales lie above 0 and `sway` within 0 to 1. How the two
// scales relate is left to `species_codec`, so lists should go through that codec rather than this
// record.
const Record<FoliageSpecies>& foliage_species_record() {
    static const Record<FoliageSpecies> record{
        "FoliageSpecies",
        {
            required("handle_offset", &FoliageSpecies::handle_offset, HandleOffset{}),
            required("weight", &FoliageSpecies::weight),
            required("min_scale", &FoliageSpecies::min_scale, SCALE),
            required("max_scale", &FoliageSpecies::max_scale, SCALE),
            required("sway", &FoliageSpecies::sway, UNIT_FACTOR),
        }};
    return record;
}

// An instance's scale is drawn between the two, so the smaller comes first.
const auto& species_codec() {
    static const auto codec = platform_ron::codec<FoliageSpecies>(
        [](Reader& r, FoliageSpecies& out) -> engine_core::Result<void, Error> {
            ENGINE_TRY(foliage_species_record().read(r, out));
            // Compared only after the record has filled both fields. A pair of 1.2 and 0.8 is
            // refused, while 1.0 and 1.0 passes and gives a fixed scale.
            if (out.min_scale > out.max_scale)
                return std::unexpected(r.error(fmt::format(
                    "invalid value: `min_scale` {} above `max_scale` {} in `FoliageSpecies`",
                    platform_ron::float_text(out.min_scale), platform_ron::float_text(out.max_scale))));
            return {};
        },
        [](Writer& w, const FoliageSpecies& species) { foliage_species_record().write(w, species); });
    return codec;
}

// Species go through `species_codec`, not the bare record, which is what brings the check of the
// scale order into a biome.
const Record<Biome>& biome_record() {
    static const Record<Biome> record{
        "Biome",
        {
            required("species", &Biome::species, platform_ron::list_of<FoliageSpecies>(species_codec())),
            required("ground_kinds", &Biome::ground_kinds, platform_ron::list_of<Ground>(ground_codec())),
            required("density_permille", &Biome::density_permille),
            required("wind", &Biome::wind, wind_codec()),
        }};
    return record;
}

// Base colour, metallic and roughness stay within 0 to 1. The emissive factors have no such
// ceiling, so 2.5 is valid there, and `normal_scale` may be zero or negative as long as it is
// finite.
const Record<GroundMaterial>& ground_material_record() {
    static const Record<GroundMaterial> record{
        "BodenMaterial",
        {
            required("base_color_factor", &GroundMaterial::base_color_factor,
                     platform_ron::TupleCodec<float, 4, CheckedFloat>{UNIT_FACTOR, {}}),
            required("metallic_factor", &GroundMaterial::metallic_factor, UNIT_FACTOR),
            required("roughness_factor", &GroundMaterial::roughness_factor, UNIT_FACTOR),
            required("emissive_factor", &GroundMaterial::emissive_factor,
                     platform_ron::TupleCodec<float, 3, CheckedFloat>{NON_NEGATIVE, {}}),
            required("normal_scale", &GroundMaterial::normal_scale, FINITE),
        }};
    return record;
}

// The text of one data file, else the carried copy; a carried copy that does not read is a
// fault of the build, not of the player's files.
template <class T, class Parse>
T read_or_carried(std::string_view file, std::string_view record, std::string_view text,
                  std::string_view carried, Parse parse) {
    auto value = parse(text);
    if (value) return std::move(*value);
    // Compares contents, not addresses. If the text already is the carried copy, a second parse
    // would only fail the same way, so control goes straight to the fault.
    if (text != carried) {
        std::fputs(fmt::format("kalmor3d: {} ist kein gueltiges {}-RON ({}), die eingebaute Fassung gilt\n",
                               file, record, value.error().to_string())
                       .c_str(),
                   stderr);
        std::fflush(stderr);
        // Overwrites the first error. If the carried copy fails as well, the fault below reports
        // its error, the file's own having gone to stderr already.
        value = parse(carried);
        if (value) return std::move(*value);
    }
    engine_core::fault(
        fmt::format("{} ist kein gueltiges {}-RON: {}", file, record, value.error().to_string()));
}

}  // namespace

engine_core::Result<ModelMap, Error> parse_model_map(std::string_view text) {
    return platform_ron::read_document<ModelMap>(text, [](Reader& r) { return model_map_record().read(r); });
}

engine_core::Result<Biome, Error> parse_biome(std::string_view text) {
    return platform_ron::read_document<Biome>(text, [](Reader& r) { return biome_record().read(r); });
}

// Returns the error to the caller without any fallback; `ground_material_from` adds that.
engine_core::Result<GroundMaterial, Error> parse_ground_material(std::string_view text) {
    return platform_ron::read_document<GroundMaterial>(
        text, [](Reader& r) -> engine_core::Result<GroundMaterial, Error> {
            // The record is named "BodenMaterial" in the text, but a value of another kind is
            // refused as not being the ground material at all.
            const auto c = r.lexer().peek_char();
            // An opening parenthesis or the start of a name goes on to the record, as does an
            // empty text, whose error then comes from there. A text such as `[1, 2]` takes this
            // branch and is reported as the wrong type.
            if (c && *c != '(' && !platform_ron::is_ident_first_char(*c)) {
                // Reads the whole value so that the message can describe it; if the value itself
                // is malformed, that error is returned instead.
                auto value = ENGINE_TRY(r.read_value());
                return std::unexpected(r.wrong_type(value, "struct GroundMaterial"));
            }
            return ground_material_record().read(r);
        });
}

std::string_view builtin_model_map_text() {
    return builtin_model_map_text_data();
}
std::string_view builtin_biome_text() {
    return builtin_biome_text_data();
}
std::string_view builtin_ground_material_text() {
    return builtin_ground_material_text_data();
}

// Both texts are parameters, so the fallback can be exercised with any pair and without touching
// the cached map.
ModelMap model_map_from(std::string_view text, std::string_view carried) {
    return read_or_carried<ModelMap>(MODEL_MAP_FILE, "ModelMap", text, carried, parse_model_map);
}

Biome biome_from(std::string_view text, std::string_view carried) {
    return read_or_carried<Biome>(BIOME_FILE, "Biome", text, carried, parse_biome);
}

GroundMaterial ground_material_from(std::string_view text, std::string_view carried) {
    return read_or_carried<GroundMaterial>(GROUND_MATERIAL_FILE, "BodenMaterial", text, carried,
                                           parse_ground_material);
}

// Function-local statics: the first caller loads, a concurrent one waits, nobody loads twice.
const ModelMap& model_map() {
    // The built-in text goes in twice, as the second argument of `content_text` and as the carried
    // copy. When both turn out equal, `read_or_carried` skips the retry.
    static const ModelMap map = model_map_from(look::content_text(MODEL_MAP_FILE, builtin_model_map_text()),
                                               builtin_model_map_text());
    return map;
}

// Loaded on first use and then fixed: a change to the biome file afterwards has no effect in the
// running process.
const Biome& wasteland() {
    static const Biome biome =
        biome_from(look::content_text(BIOME_FILE, builtin_biome_text()), builtin_biome_text());
    return biome;
}

const GroundMaterial& ground_material() {
    static const GroundMaterial material =
        ground_material_from(look::content_text(GROUND_MATERIAL_FILE, builtin_ground_material_text()),
                             builtin_ground_material_text());
    return material;
}

// Linear search in file order: with two rows of the same kind the first wins, and a kind without a
// row gives null, which callers must handle. The pointer refers into `map`, so it is valid only
// while that map lives and its list is unchanged.
const BuildingModel* building_model(const ModelMap& map, BuildingKind kind) {
    for (const BuildingModel& row : map.buildings)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Same contract as `building_model`, over the unit rows.
const UnitModel* unit_model(const ModelMap& map, UnitKind kind) {
    for (const UnitModel& row : map.units)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace kalmor3d::scene3d
