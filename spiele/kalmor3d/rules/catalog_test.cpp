/*
 * Checks the catalog from text to finished rows, mostly by changing the shipped text in one place
 * and comparing the exact error that comes back. The tests follow the data: reading and checking
 * rows, deriving build times and resolving ids, then rendering the canonical text, the JSON report
 * and the schema. Many expectations are whole strings, so key order, spacing and number spelling
 * are pinned too. The results depend on the wording and row order of the shipped text, because a
 * replacement hits the first match.
 */
#include "spiele/kalmor3d/rules/catalog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/text.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "spiele/kalmor3d/rules/catalog_tools.hpp"

namespace kalmor3d::catalog {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using ::testing::HasSubstr;

// The shipped text with one piece replaced (the piece must occur).
std::string shipped_with(std::string_view from, std::string_view to) {
    // Only the first occurrence is replaced, so "speed: 1.4" changes the first row that has it,
    // which the tests expect to be the tank. A row placed earlier with the same piece would move
    // the fault to another entry.
    std::string text(shipped_catalog_text());
    const std::size_t at = text.find(from);
    // Returning the text unchanged would let the cases that expect success pass without testing
    // their value.
    if (at == std::string::npos) std::abort();
    return text.replace(at, from.size(), to);
}

// The shipped file lists its rows in kind order, nine buildings and then thirteen units, so a
// unit's row sits at 9 plus its index. The tank is unit 1 and therefore row 10.
TEST(Catalog, ShippedCatalogReadsAndPassesEveryCheck) {
    auto rows = parse_catalog_data(shipped_catalog_text());
    ASSERT_TRUE(rows) << rows.error().to_text();
    ASSERT_EQ(rows->size(), 22u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ((*rows)[i].id, building_id(static_cast<BuildingKind>(i)));
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ((*rows)[9 + i].id, parts::name(static_cast<UnitKind>(i)));
    const BlueprintData& tank = (*rows)[10];
    EXPECT_EQ(tank.cost, 700u);
    EXPECT_EQ(tank.armor, Armor::Heavy);
    ASSERT_TRUE(tank.weapon);
    EXPECT_EQ(tank.weapon->warhead, Warhead::Cannon);
    EXPECT_EQ(tank.weapon->damage, 45);
    EXPECT_EQ((*rows)[0].width, 3u);
    EXPECT_EQ((*rows)[0].height, 3u);
}

TEST(Catalog, LookupsAnswerFromTheShippedRows) {
    // The reference is used after the pointer returned here is gone, so the test depends on the
    // shipped catalog staying alive and in place. The two address comparisons at the end hold it
    // to that.
    const Catalog& rows = *shipped();
    ASSERT_EQ(rows.blueprints().size(), 22u);
    const Blueprint& tank = rows.unit(UnitKind::Tank);
    EXPECT_EQ(tank.cost, 700u);
    // Build times are derived, not read. The expected values fit cost × 10 / 32 for units, rounded
    // down: the tank's 700 gives 218.75 and so 218. Buildings fit a divisor of 22, so a power
    // plant costing 300 takes 136.
    EXPECT_EQ(tank.build_time, 218u);
    EXPECT_EQ(tank.armor, Armor::Heavy);
    ASSERT_TRUE(tank.weapon);
    EXPECT_EQ(tank.weapon->warhead, Warhead::Cannon);
    const Blueprint& base = rows.building(BuildingKind::Base);
    EXPECT_EQ(base.cost, 0u);
    // The base costs nothing, yet its build time is 20 and not 0: short times are raised to that
    // floor.
    EXPECT_EQ(base.build_time, 20u);
    EXPECT_EQ(base.width, 3u);
    EXPECT_EQ(rows.unit(UnitKind::Rifleman).build_time, 62u);
    EXPECT_EQ(rows.building(BuildingKind::PowerPlant).build_time, 136u);
    EXPECT_EQ(rows.unit(UnitKind::Mcv).build_time, 781u);
    EXPECT_TRUE(rows.unit(UnitKind::Mcv).producers.empty());
    EXPECT_EQ(
        rows.unit(UnitKind::HeavyTank).prerequisites,
        (std::vector<Id>{Id::building(BuildingKind::WarFactory), Id::building(BuildingKind::TechCenter)}));
    for (BuildingKind k : parts::ALL_BUILDING_KINDS)
        EXPECT_EQ(rows.produces_units(k), k == BuildingKind::Barracks || k == BuildingKind::WarFactory)
            << building_id(k);
    EXPECT_EQ(&rows.unit(UnitKind::Tank), &tank);
    EXPECT_EQ(shipped().get(), &rows);
}

TEST(Catalog, WarheadDamage) {
    struct Case {
        Warhead warhead;
        Armor armor;
        std::int32_t base;
        std::int32_t damage;
    };
    // The cases pin the scaling and its two limits. Cannon against no armour keeps 60 percent, so
    // 45 becomes 27; rocket against heavy armour adds 10 percent, so 40 becomes 44. A result under
    // 1 is raised to 1, even for a base of 0 or -50. Flame against no armour scales above the
    // base, so the largest 32-bit value would overflow and is expected to stay at that maximum.
    const std::vector<Case> cases = {
        {Warhead::Cannon, Armor::Structure, 45, 45},
        {Warhead::Cannon, Armor::None, 45, 27},
        {Warhead::Gun, Armor::Heavy, 12, 3},
        {Warhead::Gun, Armor::Structure, 12, 2},
        {Warhead::Gun, Armor::Heavy, 3, 1},
        {Warhead::Flame, Armor::None, 10, 13},
        {Warhead::Rocket, Armor::Heavy, 40, 44},
        {Warhead::Rocket, Armor::Heavy, 0, 1},
        {Warhead::Rocket, Armor::Heavy, -50, 1},
        {Warhead::Flame, Armor::None, std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(warhead_damage(c.warhead, c.armor, c.base), c.damage) << c.base;
}

TEST(Catalog, BuildRowsDerivesBuildTimeAndResolvesIds) {
    // Rows from this helper hold an id and a cost; the other fields keep their defaults, such as a
    // health of 0. build_rows accepts that, and a repeated "rifleman" as well, so the content
    // checks belong to parse_catalog_data.
    auto row = [](std::string id, std::uint32_t cost) {
        BlueprintData r;
        r.id = std::move(id);
        r.cost = cost;
        return r;
    };
    auto rows = build_rows({row("base", 0), row("rifleman", 0), row("powerplant", 300), row("refinery", 1400),
                            row("rifleman", 640), row("barracks", 640), row("tank", 64), row("tank", 70),
                            row("mcv", 4'000'000'000u)});
    ASSERT_TRUE(rows);
    std::vector<std::uint32_t> times;
    for (const Blueprint& b : *rows) times.push_back(b.build_time);
    // Costs of 64 and 70 sit at the unit floor: 64 × 10 / 32 is exactly 20, and 70 gives 21.875,
    // cut to 21. A cost of 640 gives 200 for a unit but 290 for a building. For 4,000,000,000 a
    // plain 32-bit multiplication by 10 would wrap and miss the expected value.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{20, 20, 136, 636, 200, 290, 20, 21, 1'250'000'000u}));

    // A prerequisite may be a unit or a building, but a producer has to be a building, so the same
    // "rifleman" passes in one list and fails in the other.
    BlueprintData prereq = row("tank", 1);
    prereq.prerequisites = {"rifleman"};
    EXPECT_TRUE(build_rows({prereq}));
    BlueprintData producer = row("tank", 1);
    producer.producers = {"rifleman"};
    EXPECT_EQ(build_rows({producer}).error().message,
              "entry \"tank\" names an unknown producer building \"rifleman\"");
    EXPECT_EQ(build_rows({row("Base", 1)}).error().message, "catalog entry has unknown id \"Base\"");
    EXPECT_FALSE(id_from_name("base "));
    EXPECT_EQ(id_from_name("artillery"), Id::unit(UnitKind::Artillery));
}

TEST(Catalog, ValidationRefusesTheFirstProblem) {
    struct Case {
        std::string text;
        ErrorCode code;
        std::string message;
        std::string hint;
    };
    // The messages also fix the order of the checks: a repeated "base" is reported as a duplicate,
    // although the refinery it displaced is missing too. The cost limit is the unsigned 32-bit
    // one: a refinery at 100000 takes 45454, and the product 4,545,400,000 is too large, while
    // 97000 takes 44090, and 4,276,730,000 fits. Speed 2147483.5 becomes 2147483500, which fits
    // signed 32 bits by itself but not with the ramp of 400 added.
    const std::vector<Case> cases = {
        {"(entries: [])", ErrorCode::CATALOG_INVALID, "catalog is missing the building \"base\"",
         "field: id"},
        {shipped_with("id: \"tank\", category: Vehicle", "id: \"tank\", category: Building"),
         ErrorCode::CATALOG_INVALID, "entry \"tank\" has category Building that does not match its id family",
         "field: category"},
        {shipped_with("id: \"radar\", category: Building", "id: \"radar\", category: Air"),
         ErrorCode::CATALOG_INVALID, "entry \"radar\" has category Air that does not match its id family",
         "field: category"},
        {shipped_with("id: \"scout\"", "id: \"Scout\""), ErrorCode::CATALOG_INVALID,
         "entry id \"Scout\" is no known building or unit", "field: id"},
        {shipped_with("cost: 700, health: 400", "cost: 700, health: 0"), ErrorCode::CATALOG_INVALID,
         "entry \"tank\" has health 0 (must be > 0)", "field: health"},
        {shipped_with("speed: 1.4", "speed: -0.5"), ErrorCode::CATALOG_INVALID,
         "entry \"tank\" has an invalid speed -0.5", "field: speed"},
        {shipped_with("speed: 1.4", "speed: NaN"), ErrorCode::CATALOG_INVALID,
         "entry \"tank\" has an invalid speed NaN", "field: speed"},
        {shipped_with("sight: 9.0", "sight: -inf"), ErrorCode::CATALOG_INVALID,
         "entry \"base\" has an invalid sight -inf", "field: sight"},
        {shipped_with("bergauf_reichweite: 16", "bergauf_reichweite: -1"), ErrorCode::CATALOG_INVALID,
         "entry \"tank\" has an invalid weapon value (range 4.5, min_range 0, splash_radius 1.2, "
         "bergauf_reichweite -1)",
         "field: weapon"},
        {shipped_with("prerequisites: [\"radar\"]", "prerequisites: [\"radar\", \"silo\"]"),
         ErrorCode::CATALOG_INVALID, "entry \"rocketturret\" names an unknown prerequisite \"silo\"",
         "field: prerequisites"},
        {shipped_with("producers: [\"barracks\"]", "producers: [\"rifleman\"]"), ErrorCode::CATALOG_INVALID,
         "entry \"rifleman\" names \"rifleman\" as a producer, but only a building may produce",
         "field: producers"},
        {shipped_with("id: \"refinery\"", "id: \"base\""), ErrorCode::CATALOG_INVALID,
         "catalog lists id \"base\" more than once", "field: id"},
        // A problem in a later row comes before a duplicate of earlier ones.
        {shipped_with("id: \"refinery\"", "id: \"base\"")
             .replace(shipped_with("id: \"refinery\"", "id: \"base\"").find("speed: 0.8"), 10, "speed: -1.0"),
         ErrorCode::CATALOG_INVALID, "entry \"artillery\" has an invalid speed -1", "field: speed"},
        {shipped_with("id: \"mcv\"", "id: \"tank\""), ErrorCode::CATALOG_INVALID,
         "catalog lists id \"tank\" more than once", "field: id"},
        // Values the production and power arithmetic could not hold in 32 bits.
        {shipped_with("cost: 1400", "cost: 100000"), ErrorCode::CATALOG_INVALID,
         "entry \"refinery\" has cost 100000 that overflows the production arithmetic (cost × build time "
         "must fit in "
         "32 bits)",
         "field: cost"},
        {shipped_with("energy: 100", "energy: 21474837"), ErrorCode::CATALOG_INVALID,
         "entry \"powerplant\" has energy 21474837 that overflows the power arithmetic (energy × 100 must "
         "fit in 32 "
         "bits)",
         "field: energy"},
        // Flight keeps speed × 1000 in 32 bits and ramps it by 400 a tick.
        {shipped_with("speed: 1.4", "speed: 2147483.5"), ErrorCode::CATALOG_INVALID,
         "entry \"tank\" has speed 2147483.5 that overflows the flight arithmetic (speed × 1000 must fit in "
         "32 bits)",
         "field: speed"},
        {shipped_with("speed: 1.4", "speed: 3e38"), ErrorCode::CATALOG_INVALID,
         "entry \"tank\" has speed 300000000000000000000000000000000000000 that overflows the flight "
         "arithmetic (speed × 1000 must fit in 32 bits)",
         "field: speed"},
    };
    for (const Case& c : cases) {
        auto r = parse_catalog_data(c.text);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().code, c.code) << c.message;
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().hint, c.hint) << c.message;
        // Content problems carry no file, unlike parse errors: they are located by the entry in
        // the message and the field in the hint.
        EXPECT_FALSE(r.error().file) << c.message;
    }
    // The largest costs that still fit pass.
    EXPECT_TRUE(parse_catalog_data(shipped_with("cost: 1400", "cost: 97000")));
    // 21474836 × 100 is 2147483600, just under the signed limit of 2147483647; one more unit of
    // energy gives 2147483700 and is refused above.
    EXPECT_TRUE(parse_catalog_data(shipped_with("energy: 100", "energy: 21474836")));
    // Negative zero passes because it is not less than zero; the sign bit alone does not make a
    // speed invalid.
    EXPECT_TRUE(parse_catalog_data(shipped_with("speed: 1.4", "speed: -0.0")));
    // This gives 2147483000, and adding 400 still stays below the limit. Floats of this size have
    // steps of a quarter, so this value and the refused 2147483.5 are both exact.
    EXPECT_TRUE(parse_catalog_data(shipped_with("speed: 1.4", "speed: 2147483.0")));
    EXPECT_TRUE(parse_catalog_data(shipped_with("cost: 700, health: 400", "cost: 0, health: 1")));
    EXPECT_TRUE(validate_catalog(shipped_catalog_text()));
}

TEST(Catalog, ParseErrorsCarryFileLineAndHint) {
    // The line of the base row's last values, where both of its faults below begin.
    const std::string_view shipped = shipped_catalog_text();
    // Lines count from 1, so the number is that of the line breaks before the piece, plus one.
    // Deriving it keeps the expectation right when lines are added above.
    const auto base_exit = static_cast<std::uint32_t>(
        std::count(shipped.begin(), shipped.begin() + shipped.find("exit: Sued, sight: 9.0,"), '\n') + 1);
    // These texts fail while being read, before the content checks: an empty text, an unknown
    // field, a missing sight, a negative unsigned cost, a number in place of a warhead name, and
    // text after the end of the document. A line of 0 means the line is not compared.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"", 1},
        {shipped_with("exit: Sued, sight: 9.0,", "exit: Sued, sight: 9.0, colour: 3,"), base_exit},
        {shipped_with("exit: Sued, sight: 9.0,", "exit: Sued,"), base_exit},
        {shipped_with("cost: 700,", "cost: -700,"), 0},
        {shipped_with("warhead: Cannon", "warhead: 1"), 0},
        {"(entries: []) x", 1},
    };
    for (const auto& [text, line] : cases) {
        auto r = parse_catalog_data(text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, ErrorCode::CATALOG_PARSE_FAILED);
        EXPECT_THAT(r.error().message, HasSubstr("catalog RON does not parse: "));
        EXPECT_EQ(r.error().file, "catalog.ron");
        if (line) {
            EXPECT_EQ(r.error().line, line) << r.error().message;
        }
        EXPECT_EQ(r.error().hint,
                  "the catalog is a RON tuple struct `( entries: [ ( id: ..., ... ), ... ] )`");
    }
    // A row may leave the weapon out.
    auto no_weapon = parse_catalog_data(shipped_with("speed: 0.0, weapon: None,", "speed: 0.0,"));
    ASSERT_TRUE(no_weapon);
    // A weapon left out reads as empty, just as None does, whereas the missing sight above is an
    // error.
    EXPECT_FALSE((*no_weapon)[0].weapon);
}

TEST(Catalog, FloatForms) {
    struct Case {
        float v;
        std::string canonical;
        std::string report;
    };
    // The canonical form takes the fewest digits that read back as the same float, so 1.2f is
    // "1.2". The report widens to double first, and that value needs more digits:
    // 1.2000000476837158. The exponent form also starts at different lower bounds, 0.0001 for the
    // canonical form and 0.00001 for the report, so 0.5e-4f is "5e-5" in one and plain in the
    // other.
    const std::vector<Case> cases = {
        {3.0f, "3.0", "3.0"},
        {0.5f, "0.5", "0.5"},
        {1.2f, "1.2", "1.2000000476837158"},
        {0.1f, "0.1", "0.10000000149011612"},
        {9.0f, "9.0", "9.0"},
        {-0.0f, "-0.0", "-0.0"},
        {0.0f, "0.0", "0.0"},
        {1e16f, "1e16", "1.0000000272564224e16"},
        {1e15f, "1000000000000000.0", "999999986991104.0"},
        {1e-5f, "1e-5", "9.999999747378752e-6"},
        {2.5e-7f, "2.5e-7", "2.499999993688107e-7"},
        {0.0001f, "0.0001", "0.00009999999747378752"},
        {0.5e-4f, "5e-5", "0.00004999999873689376"},
        {-2.0f, "-2.0", "-2.0"},
        {123456.5f, "123456.5", "123456.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonical_float(c.v), c.canonical);
        EXPECT_EQ(report_float(c.v), c.report) << c.canonical;
    }
    EXPECT_EQ(report_float(std::numeric_limits<float>::infinity()), "null");
}

TEST(Catalog, CanonicalText) {
    EXPECT_EQ(render_canonical({}), "(\n    entries: [\n    ],\n)\n");
    auto rows = parse_catalog_data(shipped_catalog_text());
    ASSERT_TRUE(rows);
    const std::string canonical = render_canonical(*rows);
    EXPECT_NE(canonical, shipped_catalog_text());
    auto again = parse_catalog_data(canonical);
    ASSERT_TRUE(again);
    // Rendering loses no value: the canonical text reads back to equal rows, floats included.
    // Rendering those rows again gives the identical text, so a second pass changes nothing.
    EXPECT_EQ(*again, *rows);
    EXPECT_EQ(render_canonical(*again), canonical);
    EXPECT_EQ(canonical_catalog(shipped_catalog_text()), canonical);

    // Units given before buildings come out after them; unknown ids keep their order at the end.
    std::vector<BlueprintData> mixed(4);
    // These rows would not pass the checks, since two ids are unknown and the tank keeps the
    // default category Building. render_canonical takes them anyway, as it only sorts and writes.
    // "zz" stays before "aa" because unknown ids share one sort key.
    mixed[0].id = "zz";
    mixed[1].id = "tank";
    mixed[2].id = "aa";
    mixed[3].id = "radar";
    // The values follow the declaration order of Weapon: the first two 45s are damage and
    // cooldown, the third is the salvo delay. A member added in the middle would shift those after
    // it.
    mixed[3].weapon = Weapon{5.5f, 45, 45, Warhead::Cannon, 1.2f, 1, 45, 0, true, 24, false};
    EXPECT_EQ(render_canonical(mixed),
              "(\n"
              "    entries: [\n"
              "        (\n"
              "            id: \"radar\", category: Building, cost: 0, health: 0,\n"
              "            width: 0, height: 0, energy: 0, armor: None,\n"
              "            prerequisites: [], producers: [], speed: 0.0,\n"
              "            weapon: Some((\n"
              "                range: 5.5, damage: 45, cooldown: 45, warhead: Cannon, splash_radius: 1.2,\n"
              "                salvo_count: 1, salvo_delay: 45, min_range: 0.0, feuert_bergab: true,\n"
              "                bergauf_reichweite: 24, climbing: false,\n"
              "            )),\n"
              "            exit: Nord, sight: 0.0,\n"
              "        ),\n"
              "        (\n"
              "            id: \"tank\", category: Building, cost: 0, health: 0,\n"
              "            width: 0, height: 0, energy: 0, armor: None,\n"
              "            prerequisites: [], producers: [], speed: 0.0,\n"
              "            weapon: None,\n"
              "            exit: Nord, sight: 0.0,\n"
              "        ),\n"
              "        (\n"
              "            id: \"zz\", category: Building, cost: 0, health: 0,\n"
              "            width: 0, height: 0, energy: 0, armor: None,\n"
              "            prerequisites: [], producers: [], speed: 0.0,\n"
              "            weapon: None,\n"
              "            exit: Nord, sight: 0.0,\n"
              "        ),\n"
              "        (\n"
              "            id: \"aa\", category: Building, cost: 0, health: 0,\n"
              "            width: 0, height: 0, energy: 0, armor: None,\n"
              "            prerequisites: [], producers: [], speed: 0.0,\n"
              "            weapon: None,\n"
              "            exit: Nord, sight: 0.0,\n"
              "        ),\n"
              "    ],\n"
              ")\n");
    EXPECT_EQ(render_id_list(std::vector<std::string>{"warfactory", "techcenter"}),
              "[\"warfactory\", \"techcenter\"]");
    EXPECT_EQ(order_key("artillery"), (std::pair<std::uint8_t, std::uint8_t>{1, 12}));
    EXPECT_EQ(order_key("Base"), (std::pair<std::uint8_t, std::uint8_t>{2, 0}));
}

TEST(Catalog, CheckReport) {
    EXPECT_EQ(catalog_check_json(""), catalog_error_json(parse_catalog_data("").error()));
    EXPECT_THAT(catalog_check_json(""),
                ::testing::StartsWith("{\"code\":\"CATALOG_PARSE_FAILED\",\"file\":\"catalog.ron\","
                                      "\"hint\":\"the catalog is a RON tuple struct"));
    // A content error has neither file nor line, and such values are written as null, not left
    // out.
    EXPECT_EQ(catalog_check_json("(entries: [])"),
              "{\"code\":\"CATALOG_INVALID\",\"file\":null,\"hint\":\"field: id\",\"line\":null,"
              "\"message\":\"catalog is missing the building \\\"base\\\"\",\"status\":\"error\"}");
    EXPECT_EQ(
        catalog_error_json(engine_core::EngineError(ErrorCode::IO_READ_FAILED, "no file")),
        "{\"code\":\"IO_READ_FAILED\",\"file\":null,\"hint\":null,\"line\":null,\"message\":\"no file\","
        "\"status\":\"error\"}");

    // On success the report holds the canonical text as one JSON string, then the entries, then
    // the status. Keys are sorted by name at each level, which is why armor opens an entry.
    const std::string report = catalog_check_json(shipped_catalog_text());
    auto rows = parse_catalog_data(shipped_catalog_text());
    ASSERT_TRUE(rows);
    std::string canonical_json;
    engine_core::append_json_string(canonical_json, render_canonical(*rows));
    EXPECT_THAT(report,
                ::testing::StartsWith("{\"canonical\":" + canonical_json + ",\"entries\":[{\"armor\":"));
    EXPECT_THAT(report, ::testing::EndsWith("],\"status\":\"ok\"}"));
    EXPECT_THAT(report,
                HasSubstr("{\"armor\":\"Structure\",\"category\":\"Building\",\"cost\":0,\"energy\":0,"
                          "\"exit\":\"Sued\",\"health\":1500,\"height\":3,\"id\":\"base\","
                          "\"prerequisites\":[],\"producers\":[],\"sight\":9.0,\"speed\":0.0,"
                          "\"weapon\":null,\"width\":3}"));
    EXPECT_THAT(report,
                HasSubstr("\"id\":\"tank\",\"prerequisites\":[\"barracks\"],\"producers\":[\"barracks\"],"
                          "\"sight\":6.0,\"speed\":1.399999976158142,\"weapon\":{\"bergauf_reichweite\":16,"
                          "\"climbing\":false,\"cooldown\":55,\"damage\":45,\"feuert_bergab\":true,"
                          "\"min_range\":0.0,\"range\":4.5,\"salvo_count\":1,\"salvo_delay\":55,"
                          "\"splash_radius\":1.2000000476837158,\"warhead\":\"Cannon\"},\"width\":1}"));
    EXPECT_THAT(report, HasSubstr("\"speed\":1.2000000476837158"));
    EXPECT_THAT(canonical_json, HasSubstr("speed: 1.2,"));
    // The canonical text has many line breaks, but they are escaped inside the JSON string, so the
    // report stays on one line.
    EXPECT_EQ(report.find('\n'), std::string::npos);
}

TEST(Catalog, SchemaText) {
    // Object keys are in alphabetical order, but the lists are not: ids follow kind order, and the
    // fields follow the order in which the structs declare them.
    const std::string expected =
        "{\"buildings\":[\"base\",\"refinery\",\"barracks\",\"powerplant\",\"warfactory\",\"radar\","
        "\"techcenter\","
        "\"gunturret\",\"rocketturret\"],"
        "\"enums\":{\"Armor\":[\"None\",\"Light\",\"Heavy\",\"Structure\"],"
        "\"Category\":[\"Building\",\"Infantry\",\"Vehicle\",\"Air\"],\"ExitDir\":[\"Nord\",\"Ost\",\"Sued\","
        "\"West\"],"
        "\"Warhead\":[\"Gun\",\"Cannon\",\"Rocket\",\"Explosive\",\"Flame\"]},"
        "\"fields\":[{\"name\":\"id\",\"type\":\"id_readonly\"},"
        "{\"enum\":\"Category\",\"name\":\"category\",\"type\":\"enum\"},{\"name\":\"cost\",\"type\":\"u32\"}"
        ","
        "{\"name\":\"health\",\"type\":\"i32\"},{\"name\":\"width\",\"type\":\"u32\"},"
        "{\"name\":\"height\",\"type\":\"u32\"},{\"name\":\"energy\",\"type\":\"i32\"},"
        "{\"enum\":\"Armor\",\"name\":\"armor\",\"type\":\"enum\"},{\"name\":\"prerequisites\",\"type\":\"id_"
        "list\"},"
        "{\"name\":\"producers\",\"type\":\"building_id_list\"},{\"name\":\"speed\",\"type\":\"f32\"},"
        "{\"name\":\"weapon\",\"type\":\"weapon_option\"},{\"enum\":\"ExitDir\",\"name\":\"exit\",\"type\":"
        "\"enum\"},"
        "{\"name\":\"sight\",\"type\":\"f32\"}],"
        "\"units\":[\"rifleman\",\"tank\",\"harvester\",\"rocketsoldier\",\"scout\",\"heavytank\",\"mcv\","
        "\"gunship\","
        "\"light_tank\",\"rocket_tank\",\"flak_tank\",\"airplane\",\"artillery\"],"
        "\"weapon\":[{\"name\":\"range\",\"type\":\"f32\"},{\"name\":\"damage\",\"type\":\"i32\"},"
        "{\"name\":\"cooldown\",\"type\":\"u32\"},{\"enum\":\"Warhead\",\"name\":\"warhead\",\"type\":"
        "\"enum\"},"
        "{\"name\":\"splash_radius\",\"type\":\"f32\"},{\"name\":\"salvo_count\",\"type\":\"u32\"},"
        "{\"name\":\"salvo_delay\",\"type\":\"u32\"},{\"name\":\"min_range\",\"type\":\"f32\"},"
        "{\"name\":\"feuert_bergab\",\"type\":\"bool\"},{\"name\":\"bergauf_reichweite\",\"type\":\"i32\"},"
        "{\"name\":\"climbing\",\"type\":\"bool\"}]}";
    EXPECT_EQ(catalog_schema_json(), expected);
    EXPECT_EQ(catalog_schema_json(), catalog_schema_json());
}

// A catalog text becomes a catalog of its own: a refused text gives none, and two catalogs of one
// process answer each by its own rows.
TEST(Catalog, ATextBuildsACatalogOfItsOwn) {
    EXPECT_THAT(Catalog::from_text(shipped_with("cost: 700, health: 400", "cost: 700, health: 0")),
                FailsWith(ErrorCode::CATALOG_INVALID));
    // The first "cost: 200," is expected to be the rifleman's, so the two catalogs differ in that
    // unit: 640 × 10 / 32 is 200, and 960 gives 300.
    const auto dear = Catalog::from_text(shipped_with("cost: 200,", "cost: 640,"));
    const auto dearer = Catalog::from_text(shipped_with("cost: 200,", "cost: 960,"));
    ASSERT_TRUE(dear && dearer);
    EXPECT_EQ(dear->unit(UnitKind::Rifleman).build_time, 200u);
    EXPECT_EQ(dearer->unit(UnitKind::Rifleman).build_time, 300u);
    // The shipped catalog keeps its own 62 after two others were built, so building a catalog does
    // not alter it.
    EXPECT_EQ(shipped()->unit(UnitKind::Rifleman).build_time, 62u);
    EXPECT_EQ(dear->blueprints().size(), 22u);
}

}  // namespace
}  // namespace kalmor3d::catalog
