/*
 * Runs the check command on scenes written to a temporary folder and compares its JSON and prose
 * with figures worked out by hand or taken from the engine's own loaders. Most tests write a small
 * map and a scene naming it, then call `check`, which captures the printed text beside the
 * outcome. Together they cover the full report, the optional parts, the comparison with an earlier
 * fingerprint, the precedence of mods and the errors of scenes that do not open.
 */
#include "engine/cli/cmd_check.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "build_paths.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::TempDir;

// 4 x 3 tiles: every ground kind once and six of earth, two resource tiles, starts at 0 and 11.
const std::string MAP =
    "# operation-kalmor kartenformat v1\nbreite 4\nhoehe 3\nspieler 2\nstartwert 99\nstartplaetze 0,11\n"
    "blueten 8\nboden\n0123\n4560\n0000\nkalmor\n0100\n0000\n0020\n";

// A scene that draws one map and simulates nothing. The map is looked up relative to the scene's
// folder, and the centre tile (centre_x, 1) has to lie on it: on a map 4 wide, 1 is accepted and 9
// is refused.
std::string view_scene(std::string_view name, std::string_view terrain, std::uint32_t centre_x = 1) {
    return "(format: 1, name: \"" + std::string(name) + "\", view: Some((terrain: \"" + std::string(terrain) +
           "\", tile_size: (64, 32), center_tile: (" + std::to_string(centre_x) +
           ", 1), size: (320, 200), layers: [Ground], background: (0, 0, 0))))\n";
}

// Keeps the printed text even when the outcome is an error, so a test can show that nothing was
// printed.
struct Checked {
    engine_core::Result<Outcome> outcome;
    std::string out;
};

// The order of `mods` matters: it is passed on as given, and a later one wins.
Checked check(const fs::path& scene, std::vector<fs::path> mods, std::optional<std::string> since,
              bool json) {
    std::ostringstream out;
    auto outcome = cmd_check::run(Check{scene, std::move(mods), std::move(since)}, json, out);
    return {std::move(outcome), out.str()};
}

// For runs that should succeed. After a failure there is no text, and parsing an empty string
// throws, so the test ends there instead of going on with an empty report.
nlohmann::ordered_json report_of(const Checked& c) {
    EXPECT_TRUE(c.outcome) << c.outcome.error().to_text();
    return nlohmann::ordered_json::parse(c.out);
}

TEST(CheckCommand, ReportsADrawingSceneWithItsTerrainFigures) {
    TempDir dir{"check"};
    const fs::path scene = dir.write("scene.ron", view_scene("insel", "maps/m.map"));
    const fs::path map = dir.write("maps/m.map", MAP);
    // Loaded directly, without the command, to give independent values for the checksum, the
    // totals and the reachability below.
    const auto terrain = engine_assets::Terrain::load_text(map).value();

    const auto report = report_of(check(scene, {}, std::nullopt, true));
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    // "terrain" is there because the scene has a view; "changed" is missing because no earlier
    // fingerprint was passed.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "scene", "name", "format", "simulates", "draws",
                                              "files", "fingerprint", "terrain"}));
    EXPECT_EQ(report["status"], "ok");
    EXPECT_EQ(report["scene"], scene.string());
    EXPECT_EQ(report["name"], "insel");
    EXPECT_EQ(report["format"], 1);
    EXPECT_EQ(report["simulates"], false);
    EXPECT_EQ(report["draws"], true);
    ASSERT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["files"][0]["path"], scene.string());
    EXPECT_EQ(report["files"][1]["path"], map.string());
    // "0x" and sixteen hex digits.
    EXPECT_EQ(report["files"][1]["checksum"].get<std::string>().size(), 18u);

    const auto& t = report["terrain"];
    EXPECT_EQ(t["file"], map.string());
    EXPECT_EQ(t["width"], 4);
    EXPECT_EQ(t["height"], 3);
    EXPECT_EQ(t["tiles"], 12);
    EXPECT_EQ(t["players"], 2);
    EXPECT_EQ(t["seed"], 99);
    EXPECT_EQ(t["checksum"], terrain.checksum().to_hex());
    // The zeros of the three ground rows number 1 + 1 + 4 = 6; the digits 1 to 6 occur once each,
    // which makes up the 12 tiles.
    EXPECT_EQ(t["ground_counts"],
              nlohmann::ordered_json::parse(R"([["earth",6],["sand",1],["rubble",1],["cliff",1],)"
                                            R"(["water",1],["tree",1],["road",1]])"));
    // Tiles with a digit other than 0 in the resource rows, one in "0100" and one in "0020".
    EXPECT_EQ(t["kalmor_tiles"], 2);
    EXPECT_EQ(t["kalmor_total"], terrain.kalmor_total());
    EXPECT_EQ(t["blossoms"], 1);
    // Index 0 is the first tile; index 11 on a map 4 wide is x = 3, y = 2.
    EXPECT_EQ(t["start_positions"], nlohmann::ordered_json::parse("[[0,0],[3,2]]"));
    EXPECT_EQ(t["reachable_tiles"], terrain.reachable_tiles());
    EXPECT_EQ(t["starts_are_mutually_reachable"], terrain.starts_are_mutually_reachable());
    // As many sprites as the view's whole batch holds, off-screen quads included.
    const auto grid = engine_render::IsoGrid::with_kind(engine_render::GridKind::Iso, 64, 32);
    // The same size and centre as in view_scene.
    const auto iso = engine_render::IsoView::with_zoom(grid, 320, 200, 1, 1, 1);
    const engine_core::TerrainLayer ground[] = {engine_core::TerrainLayer::Ground};
    const auto batch =
        engine_render::build_batch(terrain, iso, engine_render::TileAtlas(grid).sheet(), ground, true);
    // At least one quad for each of the 12 tiles, so the equality below cannot hold merely because
    // both sides are 0.
    EXPECT_GE(batch.quads.size(), 12u);
    EXPECT_EQ(t["sprites"], batch.quads.size());
    // Catches a key added to or dropped from the terrain report, which the single lookups above
    // would not all notice.
    EXPECT_EQ(t.size(), 15u);
}

TEST(CheckCommand, ProseForTheShippedMapAndASimulationOnlyScene) {
    TempDir dir{"check"};
    // Read in binary mode, so the copy in the temporary folder has the same bytes.
    std::ifstream shipped(
        fs::path(ENGINE_SOURCE_DIR) / "spiele/kalmor3d/scenes/maps/kalmor-96x96-2p-seed481516.map",
        std::ios::binary);
    dir.write("maps/big.map", std::string(std::istreambuf_iterator<char>(shipped), {}));
    // Centred on column 48 of a map 96 tiles wide.
    const fs::path scene = dir.write("big.ron", view_scene("gross", "maps/big.map", 48));
    const Checked big = check(scene, {}, std::nullopt, false);
    ASSERT_TRUE(big.outcome) << big.outcome.error().to_text();
    std::istringstream lines(big.out);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_TRUE(first.starts_with("ok: gross (0x")) << first;
    EXPECT_TRUE(second.starts_with("  terrain 96x96 = 9216 tiles, ")) << second;
    // No third line: without `since` the prose says nothing about a change.
    EXPECT_FALSE(std::getline(lines, rest));

    // Has no view, so there is no terrain to load or to report.
    const fs::path sim = dir.write("sim.ron",
                                   "(format: 1, name: \"headless\", simulation: Some((demo: \"skirmish\", "
                                   "seed: 3, rate_hz: 30)))\n");
    const auto report = report_of(check(sim, {}, std::nullopt, true));
    EXPECT_EQ(report["simulates"], true);
    EXPECT_EQ(report["draws"], false);
    EXPECT_FALSE(report.contains("terrain"));
    EXPECT_FALSE(report.contains("changed"));
    const Checked prose = check(sim, {}, std::nullopt, false);
    // The entire output is this one line. It carries the fingerprint from the JSON run, since the
    // file did not change between the two.
    EXPECT_EQ(prose.out, "ok: headless (" + report["fingerprint"].get<std::string>() + ")\n");
}

TEST(CheckCommand, SinceTellsWhetherAnyFingerprintedFileChanged) {
    TempDir dir{"check"};
    const fs::path scene = dir.write("scene.ron", view_scene("insel", "maps/m.map"));
    dir.write("maps/m.map", MAP);
    // The text exactly as printed, which is the form that `since` accepts.
    const std::string printed = report_of(check(scene, {}, std::nullopt, true))["fingerprint"];

    auto same = report_of(check(scene, {}, printed, true));
    EXPECT_EQ(same["changed"], false);
    EXPECT_EQ(same["fingerprint"], printed);
    std::string changed = MAP;
    // "0100" first occurs in the resource rows, so this alters one resource tile and leaves the
    // ground and the length of the file as they were.
    changed.replace(changed.find("0100"), 4, "0300");
    dir.write("maps/m.map", changed);
    EXPECT_EQ(report_of(check(scene, {}, printed, true))["changed"], true);
    const Checked prose = check(scene, {}, printed, false);
    EXPECT_TRUE(prose.out.ends_with("  changed since the given fingerprint: true\n")) << prose.out;

    // Each breaks one rule: too short; the full 18 characters but no 0x; the right length and
    // prefix but no hex digits.
    for (std::string bad : {"0x123", "1234567890abcdef12", "0xZZZZZZZZZZZZZZZZ"}) {
        const Checked r = check(scene, {}, bad, true);
        EXPECT_THAT(
            r.outcome,
            AllOf(FailsWith(ErrorCode::SCENE_INVALID),
                  HasHint("pass the fingerprint a previous engine check printed, 0x and sixteen hex digits")))
            << bad;
        EXPECT_EQ(r.out, "");
    }
}

// All three copies of the map hold the same text, so the reported path is what tells which one was
// chosen.
TEST(CheckCommand, LaterModsWinAndTheFilesListTheCopiesChosen) {
    TempDir dir{"check"};
    const fs::path scene = dir.write("base/scene.ron", view_scene("insel", "maps/m.map"));
    dir.write("base/maps/m.map", MAP);
    dir.write("a/maps/m.map", MAP);
    const fs::path b = dir.write("b/maps/m.map", MAP);
    // Both mods have the map, and the one given last supplies it.
    const auto both = report_of(check(scene, {dir / "a", dir / "b"}, std::nullopt, true));
    EXPECT_EQ(both["terrain"]["file"], b.string());
    EXPECT_EQ(both["files"][1]["path"], b.string());
    const auto only_a = report_of(check(scene, {dir / "a"}, std::nullopt, true));
    EXPECT_EQ(only_a["files"][1]["path"], (dir / "a/maps/m.map").string());
    // The contents are identical, so the difference does not come from what is in the files but
    // from which copy was taken.
    EXPECT_NE(only_a["fingerprint"], both["fingerprint"]);
}

// All the scenes share a folder with a valid map, so each fails through its own text alone: cut
// off in the middle, an unknown format number, a map that is not there, a path that climbs out of
// the root, and a centre tile off the map.
TEST(CheckCommand, EachDefectOfASceneIsItsOpeningErrorWithNothingPrinted) {
    TempDir dir{"check"};
    dir.write("maps/m.map", MAP);
    const struct {
        std::string file;
        std::string text;
        ErrorCode code;
    } cases[] = {
        {"parse.ron", "(format: 1, name: \"x\", view: Some((", ErrorCode::SCENE_PARSE_FAILED},
        {"invalid.ron", "(format: 2, name: \"x\")", ErrorCode::SCENE_INVALID},
        {"no-map.ron", view_scene("x", "maps/absent.map"), ErrorCode::ASSET_MISSING},
        {"escape.ron", view_scene("x", "../outside.map"), ErrorCode::ASSET_PATH_ESCAPES_ROOT},
        {"centre.ron", view_scene("x", "maps/m.map", 9), ErrorCode::SCENE_INVALID},
    };
    for (const auto& c : cases) {
        const fs::path scene = dir.write(c.file, c.text);
        // The error must be the same, and the output empty, with and without JSON.
        for (bool json : {false, true}) {
            const Checked r = check(scene, {}, std::nullopt, json);
            EXPECT_THAT(r.outcome, FailsWith(c.code)) << c.file;
            EXPECT_EQ(r.out, "") << c.file;
        }
    }
    // A missing scene file is a read failure, unlike a map that an existing scene names and that
    // cannot be found.
    EXPECT_THAT(check(dir / "absent.ron", {}, std::nullopt, false).outcome,
                FailsWith(ErrorCode::IO_READ_FAILED));
}

}  // namespace
}  // namespace engine_cli
