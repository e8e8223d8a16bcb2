/*
 * Checks the scene rules by breaking a valid scene in one chosen way and comparing the error that
 * comes back, down to its exact message and hint. Most of the work is a table whose rows each
 * change a fresh copy of the same baseline scene, so rows cannot affect one another. The tick rate
 * has a test of its own, because its error arrives without file or line. The last test covers the
 * centre tile against a built map and the two accessors that hand out a scene's parts. Since texts
 * are compared word for word, rewording a rule means changing the expectation here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/scene/format.hpp"

#include "engine/test_support/error_matchers.hpp"

namespace engine_scene {
namespace {

using engine_test_support::AtLine;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoLine;
using engine_test_support::InFile;
using ::testing::AllOf;

using engine_core::ErrorCode;
using engine_core::GridKind;
using engine_core::TerrainLayer;
using L = TerrainLayer;

// Only a label that the errors must repeat; the validators open no file of this name.
const std::string FILE_TEXT = "scenes/test.ron";
// Spelled out again because the validator's constant sits in an unnamed namespace and cannot be
// reached from here. The two texts have to change together.
const std::string ONE_OF = "fill exactly one of `demo` and `game`";

// The baseline has to pass all the rules, or rows would fail for a reason other than the one they
// name. The grid kind is left at its default, which does no harm: 64x32 passes for Iso, Ortho and
// Hex alike.
Scene valid_scene() {
    Scene s;
    s.format = 1;
    s.name = "skirmish";
    // Filled by position, the demo first and the game second. With the game empty, a row breaks
    // the exactly-one rule by changing a single field.
    s.simulation = SimulationSpec{"skirmish", "", 7, 60};
    TerrainViewSpec v;
    v.terrain = "map.txt";
    v.tile_size = {64, 32};
    v.size = {960, 540};
    // The ground alone is the shortest list that passes, since an empty list and a list without
    // ground are both refused.
    v.layers = {L::Ground};
    s.view = v;
    return s;
}

// One row of the table. The label is printed when the row fails, the change is applied to a fresh
// valid scene, and the message decides whether the row expects success or an error.
struct Case {
    std::string what;
    std::function<void(Scene&)> change;
    // Nothing: the scene passes.
    std::optional<std::string> message;
    // Looked at only in rows that carry a message. Nothing here stands for a rule that reports its
    // error without a hint, such as the range of an image edge.
    std::optional<std::string> hint;
};

// Captures by value, because the arguments are gone by the time the row runs. The change writes
// through the view without testing it, so the scene it is given must have one.
std::function<void(Scene&)> tiles(GridKind kind, std::uint32_t w, std::uint32_t h) {
    return [=](Scene& s) {
        s.view->grid_kind = kind;
        s.view->tile_size = {w, h};
    };
}

// The closure keeps its own copy of the list and copies it again into the scene, so running it
// does not use the list up.
std::function<void(Scene&)> layers(std::vector<TerrainLayer> list) {
    return [=](Scene& s) { s.view->layers = list; };
}

// Rows with "before" in their label break two rules at once and so pin the order of the checks,
// not just their texts.
TEST(SceneValidation, RulesReportTheFirstBreakWithItsTeachingMessage) {
    const std::string diamond = "the canonical diamond is 64x32, as in the browser game";
    const std::string name_hint = "lower case letters, digits and hyphens only: the name becomes a file name";
    // Many rows sit right at a limit or one step past it. The row of width 0 and height 0x80000000
    // guards the 64-bit comparison: in 32 bits twice that height wraps to 0, equals the width, and
    // passes the ratio test.
    const std::vector<Case> cases = {
        {"valid", [](Scene&) {}, std::nullopt, std::nullopt},
        {"format 2 before a bad name",
         [](Scene& s) {
             // Both the format and the name are wrong here. Getting the format message shows that
             // the name was not reached.
             s.format = 2;
             s.name = "Bad";
         },
         "this scene states format 2, this engine reads 1",
         "raise the engine, or write the scene in the format it reads"},
        {"name map-2", [](Scene& s) { s.name = "map-2"; }, std::nullopt, std::nullopt},
        {"name a", [](Scene& s) { s.name = "a"; }, std::nullopt, std::nullopt},
        {"empty name", [](Scene& s) { s.name = ""; }, "the scene name \"\" is not usable", name_hint},
        {"capital", [](Scene& s) { s.name = "Skirmish"; }, "the scene name \"Skirmish\" is not usable",
         name_hint},
        {"blank", [](Scene& s) { s.name = "my scene"; }, "the scene name \"my scene\" is not usable",
         name_hint},
        {"underscore", [](Scene& s) { s.name = "my_scene"; }, "the scene name \"my_scene\" is not usable",
         name_hint},
        {"accented", [](Scene& s) { s.name = "kart\xC3\xA9"; },
         "the scene name \"kart\xC3\xA9\" is not usable", name_hint},
        {"quote in name", [](Scene& s) { s.name = "a\"b"; }, "the scene name \"a\\\"b\" is not usable",
         name_hint},
        {"neither part",
         [](Scene& s) {
             // Either part may be missing on its own, as the two rows after this one show; only
             // losing both is an error.
             s.simulation.reset();
             s.view.reset();
         },
         "this scene neither simulates nor draws anything", "give it a simulation, a view, or both"},
        {"view only, simulation rules untouched", [](Scene& s) { s.simulation.reset(); }, std::nullopt,
         std::nullopt},
        {"simulation only", [](Scene& s) { s.view.reset(); }, std::nullopt, std::nullopt},
        {"demo and game", [](Scene& s) { s.simulation->game = "kalmor3d"; },
         "the simulation names both a demo (\"skirmish\") and a game (\"kalmor3d\")", ONE_OF},
        {"neither demo nor game", [](Scene& s) { s.simulation->demo = ""; },
         "the simulation names neither a demo nor a game", ONE_OF},
        {"game alone",
         [](Scene& s) {
             // Replaces the whole simulation, so the demo becomes empty along with the game being
             // set. The rate of 1000 is the highest accepted, and the next row takes the lowest,
             // 1.
             s.simulation = SimulationSpec{"", "kalmor3d", 1, 1000};
         },
         std::nullopt, std::nullopt},
        {"rate 1", [](Scene& s) { s.simulation->rate_hz = 1; }, std::nullopt, std::nullopt},
        {"no terrain before a bad tile",
         [](Scene& s) {
             // A 1x1 tile breaks the ratio as well as the range, yet the missing terrain is what
             // must be reported.
             s.view->terrain = "";
             s.view->tile_size = {1, 1};
         },
         "the view names no terrain", std::nullopt},
        {"iso 8x4", tiles(GridKind::Iso, 8, 4), std::nullopt, std::nullopt},
        {"iso 256x128", tiles(GridKind::Iso, 256, 128), std::nullopt, std::nullopt},
        {"iso 64x30", tiles(GridKind::Iso, 64, 30), "the tile size is 64x30, which is not two to one",
         diamond},
        {"iso 4x2", tiles(GridKind::Iso, 4, 2), "a tile height of 2 is outside 4..=128", std::nullopt},
        {"iso 12x6", tiles(GridKind::Iso, 12, 6), "a tile height of 6 is not a multiple of four",
         "half the height and half the width must both be whole pixels, or the diamonds stop tiling the "
         "plane "
         "without a seam"},
        {"iso width that would wrap", tiles(GridKind::Iso, 0, 0x80000000u),
         "the tile size is 0x2147483648, which is not two to one", diamond},
        {"ortho 32x32", tiles(GridKind::Ortho, 32, 32), std::nullopt, std::nullopt},
        {"ortho 4x128", tiles(GridKind::Ortho, 4, 128), std::nullopt, std::nullopt},
        {"ortho 33x32", tiles(GridKind::Ortho, 33, 32), "an orthogonal tile size 33x32 has an odd edge",
         "width and height must both be even, so half a tile is a whole pixel"},
        {"ortho 2x64", tiles(GridKind::Ortho, 2, 64), "the tile size 2x64 is outside 4..=128 on an edge",
         std::nullopt},
        {"ortho 130x64", tiles(GridKind::Ortho, 130, 64),
         "the tile size 130x64 is outside 4..=128 on an edge", std::nullopt},
        {"hex 32x32", tiles(GridKind::Hex, 32, 32), std::nullopt, std::nullopt},
        {"hex 31x32", tiles(GridKind::Hex, 31, 32), "a hex tile width of 31 is not even",
         "half a tile is the row offset, and it must be a whole pixel"},
        {"hex 32x30", tiles(GridKind::Hex, 32, 30), "a hex tile height of 30 is not a multiple of four",
         "hex rows sit a quarter tile apart, and a quarter tile must be a whole pixel"},
        {"hex 32x2", tiles(GridKind::Hex, 32, 2), "the tile size 32x2 is outside 4..=128 on an edge",
         std::nullopt},
        {"image 8192x8192",
         [](Scene& s) {
             // The largest image that passes; a later row goes one pixel over with 8193.
             s.view->size = {8192, 8192};
         },
         std::nullopt, std::nullopt},
        {"image 0x480",
         [](Scene& s) {
             // The other edge is fine, so this also shows that one bad edge is enough.
             s.view->size = {0, 480};
         },
         "the image is 0x480, outside 1..=8192 on each edge", std::nullopt},
        {"image 8193x600",
         [](Scene& s) {
             s.view->size = {8193, 600};
         },
         "the image is 8193x600, outside 1..=8192 on each edge", std::nullopt},
        {"no layers", layers({}), "the view draws no layers at all",
         "a view of nothing would still produce a stable reference image"},
        {"cliffs twice", layers({L::Cliffs, L::Cliffs}), "the layer cliffs is listed twice",
         "the list is an order; a repeat has no meaning"},
        {"ground repeats first", layers({L::Ground, L::Cliffs, L::Ground, L::Cliffs}),
         "the layer ground is listed twice", "the list is an order; a repeat has no meaning"},
        {"start markers twice", layers({L::StartMarkers, L::Ground, L::StartMarkers}),
         "the layer start-markers is listed twice", "the list is an order; a repeat has no meaning"},
        {"kalmor alone", layers({L::Kalmor}), "the view does not draw the ground",
         "every other layer sits on the ground; a view without it shows holes"},
        {"markers under ground", layers({L::StartMarkers, L::Ground}), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Scene scene = valid_scene();
        c.change(scene);
        auto res = scene.validate(FILE_TEXT);
        // The error text in the stream is evaluated only if the expectation fails, so error() is
        // not called on a result that holds a value.
        if (!c.message) {
            EXPECT_TRUE(res.has_value()) << c.what << ": " << res.error().to_text();
            continue;
        }
        // Unlike the expectation for passing rows, this one ends the test at the first mismatch,
        // so later rows do not run until it is mended.
        ASSERT_THAT(res, AllOf(FailsWith(ErrorCode::SCENE_INVALID, *c.message), HasHint(c.hint),
                               InFile(FILE_TEXT), AtLine(1u)))
            << c.what;
        EXPECT_THAT(res, HasNoAsset()) << c.what;
    }
}

// Uses the nearest rates outside the range on both sides, 0 and 1001. The missing file and line
// show that the error skipped the helper that adds them to the other scene errors.
TEST(SceneValidation, TickRateErrorComesBackAsTheCoreWordsIt) {
    for (std::uint32_t rate : {0u, 1001u}) {
        Scene scene = valid_scene();
        scene.simulation->rate_hz = rate;
        auto res = scene.validate(FILE_TEXT);
        EXPECT_THAT(res, AllOf(FailsWith(ErrorCode::INVALID_TICK_RATE,
                                         "a tick rate of " + std::to_string(rate) +
                                             " hz is outside the accepted range 1..=1000"),
                               HasHint("60 is the engine default; pick a rate between 1 and 1000"),
                               HasNoFile(), HasNoLine()));
    }
}

// Builds the smallest set of parts these tests need, an even field of earth with one player, so
// that only the edge length matters.
engine_assets::Terrain square_map(std::uint32_t edge) {
    engine_assets::TerrainParts parts;
    parts.width = parts.height = edge;
    parts.players = 1;
    // The edge is widened to size_t before multiplying, so the product is not worked out in 32
    // bits.
    parts.ground.assign(std::size_t{edge} * edge, engine_assets::Ground::Earth);
    parts.kalmor.assign(std::size_t{edge} * edge, 0);
    parts.starts = {0};
    parts.blossoms = {1};
    auto terrain = engine_assets::Terrain::from_parts(std::move(parts));
    // An ASSERT macro would not compile here, because it returns without a value. After a failed
    // expectation the call to value() below has nothing to return and throws.
    EXPECT_TRUE(terrain.has_value()) << terrain.error().to_text();
    return std::move(terrain).value();
}

TEST(SceneValidation, CentreTileMustLieOnTheTerrainAndToolsDemandTheirPart) {
    const engine_assets::Terrain map = square_map(96);
    // Copied out, because the scene it comes from is a temporary that ends with this statement.
    TerrainViewSpec view = *valid_scene().view;
    view.center_tile = {95, 95};
    EXPECT_TRUE(view.validate_against_terrain(map, FILE_TEXT).has_value());
    // One coordinate at a time is out of range, so each half of the bounds test has to catch its
    // own case.
    for (auto tile : {std::array<std::uint32_t, 2>{96, 0}, std::array<std::uint32_t, 2>{0, 96}}) {
        view.center_tile = tile;
        auto res = view.validate_against_terrain(map, FILE_TEXT);
        EXPECT_THAT(res, AllOf(FailsWith(ErrorCode::SCENE_INVALID,
                                         "the centre tile (" + std::to_string(tile[0]) + "," +
                                             std::to_string(tile[1]) + ") is outside this 96x96 map"),
                               HasHint("the centre of a map this size is its middle tile"), InFile(FILE_TEXT),
                               AtLine(1u)));
    }

    Scene scene = valid_scene();
    auto drawn = scene.require_view(FILE_TEXT);
    ASSERT_TRUE(drawn.has_value());
    // Compares addresses, not contents: the accessor must point into the scene itself.
    EXPECT_EQ(*drawn, &*scene.view);
    auto stepped = scene.require_simulation(FILE_TEXT);
    ASSERT_TRUE(stepped.has_value());
    EXPECT_EQ(*stepped, &*scene.simulation);

    // From here the pointer held in drawn no longer leads to a live view and must not be followed.
    scene.view.reset();
    auto no_view = scene.require_view(FILE_TEXT);
    EXPECT_THAT(
        no_view,
        AllOf(FailsWith(ErrorCode::SCENE_INVALID, "the scene \"skirmish\" has no view and cannot be drawn"),
              HasHint("add a view(...) to it, or use a scene that has one"), InFile(FILE_TEXT)));
    // Both parts are gone now, which validate would refuse with a different message. The accessor
    // speaks only of the part it was asked for.
    scene.simulation.reset();
    auto no_sim = scene.require_simulation(FILE_TEXT);
    EXPECT_THAT(no_sim,
                AllOf(HasMessage("the scene \"skirmish\" has no simulation and cannot be stepped"),
                      HasHint("add a simulation(...) to it, or use a scene that has one"), AtLine(1u)));
}

}  // namespace
}  // namespace engine_scene
