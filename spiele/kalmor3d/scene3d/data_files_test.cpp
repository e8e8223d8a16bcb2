/*
 * Tests the readers of the three data files against the carried texts, damaged texts and
 * replacements. Each parser is wrapped into a function that yields its error text, so cases for
 * different result types run through a single loop. Small builders assemble documents with fixed
 * line breaks, and the expected positions count on those breaks. The later tests move on to the
 * functions that fall back to the carried copy, capturing standard error to check the report, and
 * end with the process-wide values.
 */
#include "spiele/kalmor3d/scene3d/data_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace kalmor3d::scene3d {
namespace {

using engine_assets::Ground;
using testing::HasSubstr;
using testing::StartsWith;

// The error text of a refused document, or "" when it read.
using Refusal = std::function<std::string(std::string_view)>;

// Hides the parser's type: the three parsers return results of different value types, which one
// table could not hold, while the error text is a string for each of them. A text that reads gives
// an empty string, so a test can tell success from failure without a second flag.
template <class Parse>
Refusal refusal_of(Parse parse) {
    return [parse](std::string_view text) {
        auto value = parse(text);
        return value ? std::string() : value.error().to_string();
    };
}

const Refusal MAP = refusal_of(parse_model_map);
const Refusal BIOME = refusal_of(parse_biome);
const Refusal MATERIAL = refusal_of(parse_ground_material);

// Exactly 60 characters on one line. The case with text after the record appends to it and expects
// the error to begin at 1:61, so a change of length here moves that position.
constexpr std::string_view EMPTY_LISTS = "(buildings: [], units: [], ground_textures: [], foliage: [])";

std::string biome_with(std::string_view species,
                       std::string_view rest = "ground_kinds: [Earth], density_permille: 300,") {
    return std::string("Biome(\n species: [") + std::string(species) + "],\n " + std::string(rest) +
           "\n wind: (direction: (1.0, 0.35), strength: 0.07, gust_speed: 1.8, gust_scale: 0.5, "
           "gust_strength: "
           "0.12),\n)";
}

constexpr std::string_view SPECIES =
    "(handle_offset: 0, weight: 6, min_scale: 0.5, max_scale: 0.8, sway: 1.0)";

std::string material_with(std::string_view base, std::string_view emissive) {
    return "BodenMaterial(\n base_color_factor: " + std::string(base) +
           ",\n metallic_factor: 0.0,\n roughness_factor: 0.95,\n emissive_factor: " + std::string(emissive) +
           ",\n normal_scale: 1.0,\n)";
}

TEST(DataFiles, TheShippedModelMapHoldsItsRowsInOrder) {
    auto map = parse_model_map(builtin_model_map_text());
    ASSERT_TRUE(map) << map.error().to_string();
    // ASSERT rather than EXPECT: the rows are indexed below, up to buildings[8] and units[12], and
    // a shorter list must end the test before that.
    ASSERT_EQ(map->buildings.size(), 9u);
    ASSERT_EQ(map->units.size(), 13u);
    ASSERT_EQ(map->ground_textures.size(), 7u);
    ASSERT_EQ(map->foliage.size(), 3u);
    EXPECT_EQ(map->buildings[0], (BuildingModel{BuildingKind::Base, "base", 0.306f}));
    EXPECT_EQ(map->buildings[8], (BuildingModel{BuildingKind::WarFactory, "war-factory", 0.349f}));
    EXPECT_EQ(map->units[1], (UnitModel{UnitKind::RocketSoldier, "rocket-soldier", 0.99f}));
    EXPECT_EQ(map->units[12], (UnitModel{UnitKind::Artillery, "artillery", 0.26f}));
    std::vector<std::string> slugs;
    for (const GroundTexture& g : map->ground_textures) slugs.push_back(g.slug);
    EXPECT_THAT(slugs, testing::ElementsAre("earth", "sand", "rock", "rock", "rock", "earth", "road"));
    EXPECT_EQ(map->ground_textures[6].ground, Ground::Road);
    EXPECT_EQ(map->foliage[2], (FoliageModel{2, "foliage-rock"}));
    // Each kind stands in exactly one row.
    for (BuildingKind kind : parts::ALL_BUILDING_KINDS) EXPECT_NE(building_model(*map, kind), nullptr);
    for (UnitKind kind : parts::ALL_UNIT_KINDS) EXPECT_NE(unit_model(*map, kind), nullptr);

    // The same text without its struct names reads the same.
    const std::string text(builtin_model_map_text());
    // Removes a record name only where an opening bracket follows it directly, so
    // `BuildingModel(kind: ...` becomes `(kind: ...` and the fields stay as they are.
    const std::string unnamed = std::regex_replace(
        text, std::regex(R"((ModelMap|BuildingModel|UnitModel|GroundTexture|FoliageModel)\()"), "(");
    // Without this check a carried text that held no struct names would pass unchanged, and the
    // comparison below would prove nothing.
    ASSERT_NE(unnamed, text);
    auto again = parse_model_map(unnamed);
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_EQ(*again, *map);
}

TEST(DataFiles, TheShippedBiomeAndGroundMaterialHoldTheirValues) {
    auto biome = parse_biome(builtin_biome_text());
    ASSERT_TRUE(biome) << biome.error().to_string();
    // Order counts as well as content: the plant placement walks the species in this order when it
    // sums their weights, so swapping two rows changes which plant a tile gets.
    EXPECT_THAT(biome->species, testing::ElementsAre(FoliageSpecies{0, 6, 0.55f, 0.85f, 1.0f},
                                                     FoliageSpecies{1, 3, 0.3f, 0.46f, 0.6f},
                                                     FoliageSpecies{2, 2, 0.24f, 0.42f, 0.0f}));
    EXPECT_THAT(biome->ground_kinds, testing::ElementsAre(Ground::Earth, Ground::Sand));
    EXPECT_EQ(biome->density_permille, 300u);
    EXPECT_EQ(biome->wind, (engine_render::WindState{{1.0f, 0.35f}, 0.07f, 1.8f, 0.5f, 0.12f}));

    auto material = parse_ground_material(builtin_ground_material_text());
    ASSERT_TRUE(material) << material.error().to_string();
    EXPECT_EQ(*material, (GroundMaterial{{1, 1, 1, 1}, 0.0f, 0.95f, {0, 0, 0}, 1.0f}));
    // Another order and no struct name read the same.
    auto reordered = parse_ground_material(
        "(normal_scale: 1.0, emissive_factor: (0.0, 0.0, 0.0), roughness_factor: 0.95,\n"
        " metallic_factor: 0.0, base_color_factor: (1.0, 1.0, 1.0, 1.0))");
    ASSERT_TRUE(reordered) << reordered.error().to_string();
    EXPECT_EQ(*reordered, *material);
}

// Reading stops at the first problem, so a document need only be complete up to the spot the case
// aims at: `Mapping(buildings: [])` also lacks three lists, yet the name is what gets reported.
TEST(DataFiles, DocumentsThatDoNotReadAreRefusedWithTheirLine) {
    struct Case {
        const char* what;
        const Refusal* read;
        std::string text;
        std::string span;  // the position the error starts with
        std::string message;
    };
    const std::vector<Case> cases = {
        {"top record of another name", &MAP, "\n\nMapping(buildings: [])",
         "1:1-3:8:", "Expected struct `ModelMap` but found `Mapping`"},
        {"braces", &MAP, "ModelMap {buildings: []}", "1:", "Expected opening `(` for struct `ModelMap`"},
        {"building without scale", &MAP,
         "(\n buildings: [\n  (kind: Base, slug: \"base\"),\n ],\n units: [], ground_textures: [], foliage: "
         "[])",
         "3:", "missing field named `scale` in `BuildingModel`"},
        {"map without foliage", &MAP, "(\n buildings: [],\n units: [],\n ground_textures: [],\n)",
         "4:22-5:1:", "missing field named `foliage` in `ModelMap`"},
        {"field given twice", &MAP,
         "(buildings: [\n (kind: Base, slug: \"a\", slug: \"b\", scale: 1.0)], units: [], ground_textures: "
         "[], foliage: [])",
         "2:", "duplicate field named `slug`"},
        {"kind in lower case", &MAP,
         "(buildings: [\n (kind: base, slug: \"a\", scale: 1.0)], units: [], ground_textures: [], foliage: "
         "[])",
         "2:", "variant named `base` in enum `BuildingKind`"},
        {"unit kind among the buildings", &MAP,
         "(buildings: [\n (kind: Tank, slug: \"a\", scale: 1.0)], units: [], ground_textures: [], foliage: "
         "[])",
         "2:", "variant named `Tank`"},
        {"ground of another case", &MAP,
         "(buildings: [], units: [], ground_textures: [\n (ground: earth, slug: \"e\")], foliage: [])",
         "2:", "variant named `earth`"},
        {"negative handle offset", &MAP,
         "(buildings: [], units: [], ground_textures: [], foliage: [\n (handle_offset: -1, slug: \"g\")])",
         "2:17", "out of bounds"},
        {"fractional handle offset", &MAP,
         "(buildings: [], units: [], ground_textures: [], foliage: [\n (handle_offset: 1.5, slug: \"g\")])",
         "2:", ""},
        {"handle offset past 32 bits", &MAP,
         "(buildings: [], units: [], ground_textures: [], foliage: [\n (handle_offset: 4294967296, slug: "
         "\"g\")])",
         "2:17", "out of bounds"},
        {"a number for a list", &MAP, "(buildings: 3,\n units: [], ground_textures: [], foliage: [])", "1:12",
         "Expected opening `[`"},
        {"text after the record", &MAP, std::string(EMPTY_LISTS) + "\n// fine\nModelMap()",
         "1:61-3:1:", "trailing characters"},
        {"species without sway", &BIOME,
         biome_with("\n  FoliageSpecies(handle_offset: 0, weight: 6, min_scale: 0.5, max_scale: 0.8),\n"),
         "3:", "missing field named `sway` in `FoliageSpecies`"},
        {"direction in brackets", &BIOME,
         "Biome(species: [], ground_kinds: [], density_permille: 0,\n wind: (direction: [1.0, 0.35], "
         "strength: 0.07, "
         "gust_speed: 1.8, gust_scale: 0.5, gust_strength: 0.12))",
         "2:19", "Expected opening `(`"},
        {"direction of three numbers", &BIOME,
         "Biome(species: [], ground_kinds: [], density_permille: 0,\n wind: (direction: (1.0, 0.35, 2.0), "
         "strength: "
         "0.07, gust_speed: 1.8, gust_scale: 0.5, gust_strength: 0.12))",
         "2:31", "Expected closing `)`"},
        {"negative density", &BIOME, biome_with(SPECIES, "ground_kinds: [Earth],\n density_permille: -1,"),
         "4:19", "out of bounds"},
        {"ground in lower case", &BIOME,
         biome_with(SPECIES, "ground_kinds: [\n sand],\n density_permille: 3,"),
         "3:17-4:6:", "variant named `sand`"},
        {"biome named as its wind", &BIOME, "WindState(direction: (1.0, 0.35))",
         "1:", "Expected struct `Biome` but found `WindState`"},
        {"material named in English", &MATERIAL, "GroundMaterial(normal_scale: 1.0)",
         "1:", "Expected struct `BodenMaterial` but found `GroundMaterial`"},
        {"emissive of four", &MATERIAL, material_with("(1.0, 1.0, 1.0, 1.0)", "(0.0, 0.0, 0.0, 0.0)"), "5:34",
         "Expected closing `)`"},
        {"base colour of three", &MATERIAL, material_with("(1.0, 1.0, 1.0)", "(0.0, 0.0, 0.0)"), "2:35",
         "tuple of size 4 but found 3"},
        {"base colour in brackets", &MATERIAL, material_with("[1.0, 1.0, 1.0, 1.0]", "(0.0, 0.0, 0.0)"),
         "2:20", "Expected opening `(`"},
        {"emissive in brackets", &MATERIAL, material_with("(1.0, 1.0, 1.0, 1.0)", "[0.0, 0.0, 0.0]"), "5:18",
         "Expected opening `(`"},
        {"material without normal scale", &MATERIAL,
         "BodenMaterial(\n base_color_factor: (1.0, 1.0, 1.0, 1.0), metallic_factor: 0.0, roughness_factor: "
         "0.95,\n "
         "emissive_factor: (0.0, 0.0, 0.0),\n)",
         "3:35-4:1:", "missing field named `normal_scale` in `BodenMaterial`"},
        {"a number for the material", &MATERIAL, "\n5", "2:", "struct GroundMaterial"},
    };
    for (const Case& c : cases) {
        const std::string error = (*c.read)(c.text);
        // ASSERT leaves the whole test at the first document that reads, because an empty text has
        // no position or message to compare.
        ASSERT_FALSE(error.empty()) << c.what << " was read";
        EXPECT_THAT(error, StartsWith(c.span)) << c.what;
        // An empty message is contained in any text, so the case of the fractional offset checks
        // the line alone.
        EXPECT_THAT(error, HasSubstr(c.message)) << c.what;
    }
}

std::string map_with(std::string_view building_scale, std::string_view unit_scale, std::string_view offset) {
    return "(buildings: [\n (kind: Base, slug: \"b\", scale: " + std::string(building_scale) +
           ")],\n units: [\n (kind: Tank, slug: \"t\", scale: " + std::string(unit_scale) +
           ")],\n ground_textures: [],\n foliage: [\n (handle_offset: " + std::string(offset) +
           ", slug: \"g\")])";
}

std::string species_with(std::string_view offset, std::string_view min, std::string_view max,
                         std::string_view sway) {
    return biome_with("\n  (handle_offset: " + std::string(offset) +
                      ", weight: 6, min_scale: " + std::string(min) + ", max_scale: " + std::string(max) +
                      ", sway: " + std::string(sway) + "),\n");
}

std::string wind_with(std::string_view direction, std::string_view strength, std::string_view gust_speed) {
    return "Biome(species: [], ground_kinds: [], density_permille: 0,\n wind: (direction: " +
           std::string(direction) + ", strength: " + std::string(strength) +
           ", gust_speed: " + std::string(gust_speed) + ", gust_scale: 0.5, gust_strength: 0.12))";
}

std::string factors_with(std::string_view base, std::string_view metallic, std::string_view roughness,
                         std::string_view emissive, std::string_view normal) {
    return "BodenMaterial(\n base_color_factor: " + std::string(base) +
           ",\n metallic_factor: " + std::string(metallic) +
           ",\n roughness_factor: " + std::string(roughness) +
           ",\n emissive_factor: " + std::string(emissive) + ",\n normal_scale: " + std::string(normal) +
           ",\n)";
}

// A value that reads as a number but would put NaN or infinity into a frame (the light-fit box of
// the shadows, a model matrix, the wind's sway) is refused where it stands, like any misspelling.
TEST(DataFiles, ValuesAFrameCannotUseAreRefusedAtTheirPlace) {
    const std::string ok_base = "(1.0, 1.0, 1.0, 1.0)", ok_emissive = "(0.0, 0.0, 0.0)";
    struct Case {
        const char* what;
        const Refusal* read;
        std::string text;
        std::string span;  // "" for a text that reads
        std::string message;
    };
    // Model handles are 32-bit and foliage starts at FOLIAGE_HANDLE_BASE, 400, so the greatest
    // usable offset is 4294967295 - 400 = 4294966895; 4294966900 would wrap round to 4. A scale of
    // 1e30 still fits a float, whose greatest finite value is about 3.4e38, while a wind strength
    // of 1e39 does not and is refused. Sway and roughness are limited to 0 to 1, a normal scale
    // only has to be finite, and equal minimum and maximum scales are allowed.
    const std::vector<Case> cases = {
        {"the shipped bounds", &MAP, map_with("0.306", "1e30", "4294966895"), "", ""},
        {"building scale NaN", &MAP, map_with("NaN", "0.3", "0"),
         "2:", "floating point `NaN`, expected a finite scale above 0"},
        {"unit scale past the float range", &MAP, map_with("0.3", "-1e39", "0"),
         "4:", "expected a finite scale above 0"},
        {"unit scale infinite", &MAP, map_with("0.3", "inf", "0"), "4:", "floating point `inf`"},
        {"scale 0", &MAP, map_with("0.0", "0.3", "0"), "2:", "floating point `0`"},
        {"negative scale", &MAP, map_with("-0.5", "0.3", "0"), "2:", "floating point `-0.5`"},
        {"model offset wrapping onto the terrain", &MAP, map_with("0.3", "0.3", "4294966900"),
         "7:", "integer `4294966900`, expected a handle offset of at most 4294966895"},
        {"species offset wrapping", &BIOME, species_with("4294967295", "0.5", "0.8", "1.0"),
         "3:", "handle offset"},
        {"sway NaN", &BIOME, species_with("0", "0.5", "0.8", "NaN"),
         "3:", "floating point `NaN`, expected a factor from 0 to 1"},
        {"sway past 1", &BIOME, species_with("0", "0.5", "0.8", "1.5"),
         "3:", "expected a factor from 0 to 1"},
        {"min scale above max scale", &BIOME, species_with("0", "0.9", "0.5", "1.0"),
         "3:", "`min_scale` 0.9 above `max_scale` 0.5 in `FoliageSpecies`"},
        {"min scale equal to max scale", &BIOME, species_with("0", "0.5", "0.5", "0.0"), "", ""},
        {"negative min scale", &BIOME, species_with("0", "-0.2", "0.5", "1.0"),
         "3:", "expected a finite scale above 0"},
        {"wind strength past the float range", &BIOME, wind_with("(1.0, 0.35)", "1e39", "1.8"),
         "2:", "`strength` in `WindState`"},
        {"negative wind strength", &BIOME, wind_with("(1.0, 0.35)", "-0.1", "1.8"),
         "2:", "floating point `-0.1` for `strength`"},
        {"wind direction NaN", &BIOME, wind_with("(NaN, 0.35)", "0.07", "1.8"), "2:", "for `direction`"},
        {"gust speed infinite", &BIOME, wind_with("(1.0, 0.35)", "0.07", "-inf"),
         "2:", "`-inf` for `gust_speed`"},
        {"roughness -5", &MATERIAL, factors_with(ok_base, "0.0", "-5.0", ok_emissive, "1.0"),
         "4:", "floating point `-5`, expected a factor from 0 to 1"},
        {"metallic NaN", &MATERIAL, factors_with(ok_base, "NaN", "0.95", ok_emissive, "1.0"), "3:", "`NaN`"},
        {"normal scale infinite", &MATERIAL, factors_with(ok_base, "0.0", "0.95", ok_emissive, "inf"),
         "6:", "floating point `inf`, expected a finite value"},
        {"base colour past 1", &MATERIAL,
         factors_with("(1.0, 2.0, 1.0, 1.0)", "0.0", "0.95", ok_emissive, "1.0"), "2:", "floating point `2`"},
        {"negative emissive", &MATERIAL, factors_with(ok_base, "0.0", "0.95", "(0.0, -1.0, 0.0)", "1.0"),
         "5:", "floating point `-1`"},
    };
    for (const Case& c : cases) {
        const std::string error = (*c.read)(c.text);
        // A case without a span must read: it sits at the edge of the allowed range and keeps a
        // check from becoming too strict.
        if (c.span.empty()) {
            EXPECT_EQ(error, "") << c.what;
            continue;
        }
        ASSERT_FALSE(error.empty()) << c.what << " was read";
        EXPECT_THAT(error, StartsWith(c.span)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.what << ": " << error;
    }

    // A replacement with such a value is a damaged copy: reported, and the carried copy draws.
    testing::internal::CaptureStderr();
    // The document is well formed and fails on a single value, yet the whole replacement is
    // dropped: the tank row, valid in itself, does not survive into the result.
    EXPECT_EQ(model_map_from(map_with("NaN", "0.3", "0")), *parse_model_map(builtin_model_map_text()));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                StartsWith("kalmor3d: models/mapping.ron ist kein gueltiges ModelMap-RON (2:"));
}

TEST(DataFiles, UnknownFieldsAreSkippedAndEmptyListsRead) {
    // The unknown field stands between two known ones and holds nested brackets, so the reader
    // must skip the whole value, inner commas included, to find `scale` after it.
    auto map = parse_model_map(
        "(buildings: [(kind: Radar, slug: \"radar\", colour: (1, [2, 3]), scale: 0.4)],\n"
        " units: [], ground_textures: [], foliage: [], remark: \"later\")");
    ASSERT_TRUE(map) << map.error().to_string();
    EXPECT_EQ(map->buildings.at(0), (BuildingModel{BuildingKind::Radar, "radar", 0.4f}));

    auto empty = parse_model_map(EMPTY_LISTS);
    ASSERT_TRUE(empty) << empty.error().to_string();
    EXPECT_EQ(*empty, ModelMap{});
    EXPECT_EQ(building_model(*empty, BuildingKind::Base), nullptr);
    EXPECT_EQ(unit_model(*empty, UnitKind::Tank), nullptr);

    // Zero is allowed for both the weight and the density, and no ground kind need be named; such
    // a biome reads but grows nothing.
    auto biome =
        parse_biome(biome_with("(handle_offset: 1, weight: 0, min_scale: 0.3, max_scale: 0.4, sway: 0.6, "
                               "leaves: 12)",
                               "ground_kinds: [], density_permille: 0,"));
    ASSERT_TRUE(biome) << biome.error().to_string();
    EXPECT_EQ(biome->species.at(0), (FoliageSpecies{1, 0, 0.3f, 0.4f, 0.6f}));
    EXPECT_TRUE(biome->ground_kinds.empty());
    EXPECT_EQ(biome->density_permille, 0u);

    auto material =
        parse_ground_material(material_with("(1.0, 0.5, 0.25, 1.0)", "(0.0, 0.1, 0.0)") + " // end");
    ASSERT_TRUE(material) << material.error().to_string();
    EXPECT_EQ(material->base_color_factor, (std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}));
}

TEST(DataFiles, TheFirstRowOfAKindCounts) {
    // Duplicate rows are no error for the parser; the lookups settle them by returning the first
    // match. The second rows differ in slug and scale, so a lookup that took the last one would
    // show.
    auto map = parse_model_map(
        "(buildings: [(kind: Radar, slug: \"one\", scale: 0.4), (kind: Radar, slug: \"two\", scale: 0.9)],\n"
        " units: [(kind: Scout, slug: \"a\", scale: 0.5), (kind: Scout, slug: \"b\", scale: 0.7)],\n"
        " ground_textures: [], foliage: [])");
    ASSERT_TRUE(map) << map.error().to_string();
    ASSERT_NE(building_model(*map, BuildingKind::Radar), nullptr);
    EXPECT_EQ(building_model(*map, BuildingKind::Radar)->slug, "one");
    EXPECT_EQ(unit_model(*map, UnitKind::Scout)->scale, 0.5f);
    EXPECT_EQ(building_model(*map, BuildingKind::Base), nullptr);
}

TEST(DataFiles, ADamagedReplacementIsReportedWithItsLineAndTheCarriedCopyIsUsed) {
    const std::string broken =
        "// a hand-edited copy\n(buildings: [\n (kind: Castle, slug: \"c\", scale: 1.0)])";
    testing::internal::CaptureStderr();
    const ModelMap map = model_map_from(broken);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(map, *parse_model_map(builtin_model_map_text()));
    EXPECT_THAT(err, StartsWith("kalmor3d: models/mapping.ron ist kein gueltiges ModelMap-RON (3:"));
    EXPECT_THAT(err, HasSubstr("`Castle`"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(biome_from("Biome(species: 4)"), *parse_biome(builtin_biome_text()));
    EXPECT_EQ(ground_material_from(""), *parse_ground_material(builtin_ground_material_text()));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::AllOf(HasSubstr("biome/wasteland.ron ist kein gueltiges Biome-RON (1:"),
                               HasSubstr("material/ground.ron ist kein gueltiges BodenMaterial-RON (1:")));

    // A readable text is taken silently.
    testing::internal::CaptureStderr();
    // A map with four empty lists is valid and is taken as it is. Emptiness does not trigger the
    // fallback; only a failed read does.
    EXPECT_EQ(model_map_from(EMPTY_LISTS), ModelMap{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DataFilesDeathTest, ACarriedCopyThatDoesNotReadStopsTheProgram) {
    // The statement runs in a child process, and the pattern is searched for in its standard
    // error. The damaged replacement is reported there first, with its problem in round brackets;
    // the pattern has a colon after `RON` instead, so it matches only the message about the
    // carried copy. In `(buildings: [])` the closing bracket is character 15, hence 1:15 for the
    // missing list.
    EXPECT_DEATH(
        model_map_from("(buildings: [])", "(buildings: [])"),
        "models/mapping.ron ist kein gueltiges ModelMap-RON: 1:15: Unexpected missing field named `units`");
    EXPECT_DEATH(biome_from("broken", "Biome()"), "biome/wasteland.ron ist kein gueltiges Biome-RON: ");
    EXPECT_DEATH(ground_material_from("x", "x"),
                 "material/ground.ron ist kein gueltiges BodenMaterial-RON: ");
}

TEST(DataFiles, TheProcessWideValuesAreLoadedOnce) {
    const ModelMap& map = model_map();
    // Comparing addresses, not contents, shows that a second call hands back the same object
    // instead of a fresh load.
    EXPECT_EQ(&map, &model_map());
    EXPECT_EQ(map.buildings.size(), 9u);
    EXPECT_EQ(&wasteland(), &wasteland());
    EXPECT_EQ(wasteland().density_permille, 300u);
    EXPECT_EQ(ground_material().roughness_factor, 0.95f);
}

}  // namespace
}  // namespace kalmor3d::scene3d
