/*
 * Tests Scene::parse and Scene::to_ron, mostly around one sample scene. The writer's output is
 * compared character by character, then that output and several hand-written spellings must read
 * back as the same scene. A table of refused texts fixes message, file, line and hint of reader
 * errors, and a last test shows that validation runs after reading and reports in its own words.
 */
#include "engine/scene/format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/test_support/error_matchers.hpp"

namespace engine_scene {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasMessage;

using engine_core::ErrorCode;
using engine_core::GridKind;
using engine_core::TerrainLayer;

// Spelled out a second time because the constant in the implementation is local to its file; a new
// wording has to be entered in both places.
const std::string HINT = "a scene is RON; see spiele/kalmor3d/scenes/gefecht.ron for a working one";

// This scene must stay valid: its written form goes through Scene::parse, which validates. The
// grid kind is not set, so it is the default Iso, which the shorter hand-written forms rely on.
Scene both_parts() {
    Scene s;
    s.format = 1;
    s.name = "skirmish";
    // The values go by position: demo, game, seed, rate_hz. The first two are both strings, so
    // swapping those members would still compile and change the meaning.
    s.simulation = SimulationSpec{"skirmish", "", 42, 60};
    TerrainViewSpec v;
    v.terrain = "maps/kalmor-2p.txt";
    v.tile_size = {64, 32};
    v.center_tile = {0, 0};
    v.size = {960, 540};
    v.layers = {TerrainLayer::Ground};
    v.background = {18, 20, 28};
    s.view = v;
    return s;
}

// Lines joined by CR LF, the last one ended by a lone LF.
std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    // The lines "a" and "b" become "a\r\nb\n"; an empty list gives an empty string.
    for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? "\r\n" : "\n");
    return out;
}

std::string written(const Scene& s) {
    auto text = s.to_ron();
    // A function that returns a value cannot use ASSERT_TRUE, so a failed write is recorded here
    // and yields an empty string, which then fails the caller's comparison too.
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

TEST(SceneFormat, WriterLaysOutTheCanonicalText) {
    // Fields that may be left out when reading, such as game and grid_kind, are written even at
    // their defaults. Tuples stay on one line, whereas a filled list gets a line per element, and
    // the last entry of a list or record is followed by a comma.
    const std::string expected = crlf({
        "Scene(",
        "    format: 1,",
        "    name: \"skirmish\",",
        "    simulation: Some(SimulationSpec(",
        "        demo: \"skirmish\",",
        "        game: \"\",",
        "        seed: 42,",
        "        rate_hz: 60,",
        "    )),",
        "    view: Some(TerrainViewSpec(",
        "        terrain: \"maps/kalmor-2p.txt\",",
        "        grid_kind: Iso,",
        "        tile_size: (64, 32),",
        "        center_tile: (0, 0),",
        "        size: (960, 540),",
        "        layers: [",
        "            Ground,",
        "        ],",
        "        background: (18, 20, 28),",
        "    )),",
        ")",
    });
    EXPECT_EQ(written(both_parts()), expected);

    // Absent parts, empty texts and lists, and a scene validation would refuse.
    Scene refused;
    refused.format = 7;
    refused.name = "Not \"usable\"";
    // Writing succeeds although the format is 7, since to_ron does not validate; the quotes in the
    // name come out escaped.
    EXPECT_EQ(written(refused), crlf({"Scene(", "    format: 7,", "    name: \"Not \\\"usable\\\"\",",
                                      "    simulation: None,", "    view: None,", ")"}));
    Scene no_sim = both_parts();
    no_sim.simulation.reset();
    // Clearing the layers makes the scene invalid as well, but it is only written here, not read
    // back.
    no_sim.view->layers.clear();
    no_sim.view->grid_kind = GridKind::Hex;
    const std::string text = written(no_sim);
    // The line ends inside the searched text pin whole lines with their indentation, so a match
    // cannot come from the middle of a longer line.
    EXPECT_NE(text.find("\r\n    simulation: None,\r\n    view: Some(TerrainViewSpec(\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n        grid_kind: Hex,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n        layers: [],\r\n"), std::string::npos) << text;
}

TEST(SceneFormat, WrittenAndHandWrittenFormsReadAlike) {
    const Scene scene = both_parts();
    // The starter form: no type names, LF line ends, comments, grid kind left out.
    const std::string starter =
        "// A skirmish on the two-player map.\n"
        "(\n"
        "    format: 1,\n"
        "    name: \"skirmish\",\n"
        "    // what is stepped\n"
        "    simulation: Some((\n"
        "        demo: \"skirmish\",\n"
        "        seed: 42,\n"
        "        rate_hz: 60,\n"
        "    )),\n"
        "    view: Some((\n"
        "        terrain: \"maps/kalmor-2p.txt\",\n"
        "        tile_size: (64, 32),\n"
        "        center_tile: (0, 0),\n"
        "        size: (960, 540),\n"
        "        layers: [Ground],\n"
        "        background: (18, 20, 28),\n"
        "    )),\n"
        ")\n";
    // Each entry pairs a label for failure output with a text. Together they vary field order,
    // type names, line ends, comments and trailing commas, even one after the value inside Some,
    // and none of that may change the scene.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"writer", written(scene)},
        {"starter", starter},
        {"one line, any order, no trailing commas, Some with a space",
         "Scene(view: Some ( TerrainViewSpec(background: (18,20,28), layers: [Ground], size: (960,540), "
         "center_tile: (0,0), tile_size: (64,32), grid_kind: Iso, terrain: \"maps/kalmor-2p.txt\")), name: "
         "\"skirmish\", simulation: Some((rate_hz: 60, seed: 42, game: \"\", demo: \"skirmish\"),), format: "
         "1)"},
        {"block comments and trailing comments",
         "/* head */ (format: /* one */ 1, name: \"skirmish\", simulation: Some((demo: \"skirmish\", seed: "
         "42, "
         "rate_hz: 60)), view: Some((terrain: \"maps/kalmor-2p.txt\", tile_size: (64, 32), center_tile: (0, "
         "0), "
         "size: (960, 540), layers: [Ground,], background: (18, 20, 28)))) // end\n\n/* tail */  \r\n"},
    };
    for (const auto& [what, text] : forms) {
        auto read = Scene::parse(text, "scenes/skirmish.ron");
        // The streamed part is evaluated only when the check fails, so error() is not called on a
        // successful result.
        ASSERT_TRUE(read.has_value()) << what << ": " << read.error().to_text();
        EXPECT_EQ(*read, scene) << what;
    }
}

// One refused text with what its error must say. The label appears in failure output, and the line
// counts from 1.
struct Refusal {
    std::string what;
    std::string text;
    std::string message;  // after "cannot read this scene: "
    std::uint32_t line;
};

TEST(SceneFormat, RefusalsCarryTheReasonFileLineAndHint) {
    const std::string head = "Scene(\n    format: 1,\n    name: \"a\",\n";            // lines 1 to 3
    const std::string view_open = "    view: Some((\n        terrain: \"t.txt\",\n";  // lines 4 and 5
    const std::string view_rest =
        "        tile_size: (64, 32),\n        center_tile: (0, 0),\n        size: (960, 540),\n"
        "        layers: [Ground],\n        background: (1, 2, 3),\n    )),\n)\n";
    // The names stand in the order in which the view's record table declares them; reordering that
    // table changes the message.
    const std::string view_fields =
        "`terrain`, `grid_kind`, `tile_size`, `center_tile`, `size`, `layers`, or `background`";
    const std::vector<Refusal> cases = {
        {"unknown field on line 7",
         head + view_open + "        grid_kind: Iso,\n        colour: (1, 2, 3),\n" + view_rest,
         "Unexpected field named `colour` in `TerrainViewSpec`, expected one of " + view_fields + " instead",
         7},
        {"repeated field on line 7",
         head + view_open + "        grid_kind: Iso,\n        terrain: \"t.txt\",\n" + view_rest,
         "Unexpected duplicate field named `terrain` in `TerrainViewSpec`", 7},
        {"unknown field in the scene", "(format: 1, name: \"a\", extra: 2)",
         "Unexpected field named `extra` in `Scene`, expected one of `format`, `name`, `simulation`, or "
         "`view` "
         "instead",
         1},
        {"no format and no name", "(simulation: None)", "Unexpected missing field named `format` in `Scene`",
         1},
        {"no name", "(format: 1)", "Unexpected missing field named `name` in `Scene`", 1},
        {"no seed and no rate", "(format: 1, name: \"a\", simulation: Some((demo: \"d\")))",
         "Unexpected missing field named `seed` in `SimulationSpec`", 1},
        {"view with only its terrain", "(format: 1, name: \"a\", view: Some((terrain: \"t\")))",
         "Unexpected missing field named `tile_size` in `TerrainViewSpec`", 1},
        {"view under another name", "(format: 1, name: \"a\", view: Some(View(terrain: \"t\")))",
         "Expected struct `TerrainViewSpec` but found `View`", 1},
        {"scene under another name", "Scenery(format: 1, name: \"a\")",
         "Expected struct `Scene` but found `Scenery`", 1},
        {"layer in lower case", head + view_open + "        layers: [ground],\n" + view_rest,
         "Unexpected variant named `ground` in enum `TerrainLayer`, expected one of `Ground`, `Cliffs`, "
         "`Kalmor`, "
         "or `StartMarkers` instead",
         6},
        {"grid kind in lower case", "(format: 1, name: \"a\", view: Some((grid_kind: iso)))",
         "Unexpected variant named `iso` in enum `GridKind`, expected one of `Iso`, `Ortho`, or `Hex` "
         "instead",
         1},
        {"option neither None nor Some", "(format: 1, name: \"a\", simulation: 3)", "Expected option", 1},
        {"view neither None nor Some", "(format: 1, name: \"a\", view: 3)", "Expected option", 1},
        {"pair too short after another field",
         "(format: 1, name: \"a\", view: Some((terrain: \"t\", tile_size: (64))))",
         "Expected a tuple of size 2 but found one element instead", 1},
        {"pair too long", "(format: 1, name: \"a\", view: Some((terrain: \"t\", tile_size: (1, 2, 3))))",
         "Expected closing `)`", 1},
        {"view under a name of nothing", "(format: 1, name: \"a\", view: Some(Foo()))",
         "Expected struct `TerrainViewSpec` but found `Foo`", 1},
        {"layer in lower case on one line", "(format: 1, name: \"a\", view: Some((layers: [ground])))",
         "Unexpected variant named `ground` in enum `TerrainLayer`, expected one of `Ground`, `Cliffs`, "
         "`Kalmor`, or `StartMarkers` instead",
         1},
        {"name not a string", "(format: 1, name: skirmish)", "Expected string", 1},
        {"pair too short", "(format: 1, name: \"a\", view: Some((tile_size: (64))))",
         "Expected a tuple of size 2 but found one element instead", 1},
        {"colour too long", "(format: 1, name: \"a\", view: Some((background: (1, 2, 3, 4))))",
         "Expected closing `)`", 1},
        {"colour channel out of range", "(format: 1, name: \"a\", view: Some((background: (1, 2, 256))))",
         "Integer is out of bounds", 1},
        {"second record", "(format: 1, name: \"a\", view: None)\n\n()", "Non-whitespace trailing characters",
         3},
        {"trailing word on line 3", "(format: 1,\n name: \"a\")\n x", "Non-whitespace trailing characters",
         3},
        {"bad extension header", "#![enable(nope)]\n(format: 1)", "No RON extension named `nope`", 1},
        {"explicit names switched on",
         "#![enable(explicit_struct_names)]\nScene(format: 1, name: \"a\", "
         "view: Some((terrain: \"t\")))",
         "Expected the explicit struct name `TerrainViewSpec`, but none was found", 2},
    };
    for (const Refusal& c : cases) {
        auto scene = Scene::parse(c.text, "scenes/a.ron");
        // Stops the whole test at the first text that is wrongly accepted, because the error read
        // below would not exist.
        ASSERT_FALSE(scene.has_value()) << c.what;
        const engine_core::EngineError& e = scene.error();
        EXPECT_EQ(e.code, ErrorCode::SCENE_PARSE_FAILED) << c.what;
        // The message holds no position; that is carried by the file and line fields, checked
        // next.
        EXPECT_EQ(e.message, "cannot read this scene: " + c.message) << c.what;
        EXPECT_EQ(e.file, "scenes/a.ron") << c.what;
        EXPECT_EQ(e.line, c.line) << c.what;
        EXPECT_EQ(e.hint, HINT) << c.what;
        EXPECT_FALSE(e.asset) << c.what;
    }
}

TEST(SceneFormat, ReadingValidatesWhatItRead) {
    // Both read as RON; validation then refuses them with its own error, unchanged.
    auto future = Scene::parse("(format: 2, name: \"Bad Name\", simulation: None)", "f.ron");
    EXPECT_THAT(future,
                FailsWith(ErrorCode::SCENE_INVALID, "this scene states format 2, this engine reads 1"));
    // Both demo and game are optional to the reader, so this text parses, and it is validation
    // that notices that nothing is named to run.
    auto nothing_to_run =
        Scene::parse("(format: 1, name: \"a\", simulation: Some((seed: 1, rate_hz: 60)))", "f.ron");
    EXPECT_THAT(nothing_to_run, HasMessage("the simulation names neither a demo nor a game"));
}

}  // namespace
}  // namespace engine_scene
