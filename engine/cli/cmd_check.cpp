/*
 * Opens a scene with its mods, gathers the figures of what was loaded and prints them as one JSON
 * object or as one to three lines of prose. The scene handle supplies the parsed scene, the
 * terrain and the fingerprint; `run` copies what it needs into plain report structs, and static
 * field tables turn those into JSON. Opening the scene and comparing the `since` fingerprint both
 * come before the first output, so a failure in either returns its error with nothing printed.
 */
#include "engine/cli/cmd_check.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/checksum.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/scene/handle.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_check {
namespace {

namespace fs = std::filesystem;
using engine_core::Result;
using platform_json::JsonWriter;

// Indexed by the numeric value of a Ground, as the counts are, so the order here must follow that
// enum. A new kind needs a name here and a longer count array in the report and its writer.
constexpr std::array<std::string_view, 7> GROUND_NAMES = {"earth", "sand", "rubble", "cliff",
                                                          "water", "tree", "road"};

// Holds copies of the figures and no reference to the terrain, so it can outlive the terrain it
// was made from.
struct TerrainReport {
    std::string file;
    std::uint32_t width = 0, height = 0, tiles = 0, players = 0;
    std::uint64_t seed = 0;
    std::string checksum;
    std::array<std::uint32_t, 7> ground_counts{};
    std::uint32_t kalmor_tiles = 0;
    std::uint64_t kalmor_total = 0;
    std::uint64_t blossoms = 0;
    std::vector<std::array<std::uint32_t, 2>> start_positions;
    std::uint32_t reachable_tiles = 0;
    bool starts_are_mutually_reachable = false;
    std::uint64_t sprites = 0;
};

// Takes the view as well as the terrain because the number of sprites depends on which layers the
// view draws.
TerrainReport terrain_report(const engine_assets::Terrain& terrain, const engine_scene::TerrainViewSpec& view,
                             const std::optional<fs::path>& path) {
    TerrainReport r;
    // Every quad of the terrain's batch, off screen too, counted without making the batch.
    r.sprites = engine_render::terrain_quad_count(terrain, view.layers);
    for (const engine_assets::Ground g : terrain.ground()) {
        const auto index = static_cast<std::size_t>(g);
        // A value past the last known kind is skipped instead of written outside the array; the
        // counts then add up to less than the number of tiles.
        if (index < r.ground_counts.size()) ++r.ground_counts[index];
    }
    // A terrain without a path is reported with an empty name, so the key is still there.
    r.file = path ? path->string() : std::string();
    r.width = terrain.width();
    r.height = terrain.height();
    r.tiles = terrain.width() * terrain.height();
    r.players = terrain.players();
    r.seed = terrain.start_value();
    r.checksum = terrain.checksum().to_hex();
    r.kalmor_tiles = static_cast<std::uint32_t>(terrain.kalmor_tile_count());
    r.kalmor_total = terrain.kalmor_total();
    r.blossoms = terrain.blossoms().size();
    // Widened before multiplying, so the bound for the start indices below cannot wrap at 32 bits.
    const std::uint64_t tile_count = static_cast<std::uint64_t>(terrain.width()) * terrain.height();
    // Starts are tile indices counted row by row: on a map 4 wide, start 11 becomes x = 11 % 4 = 3
    // and y = 11 / 4 = 2. An index beyond the map is dropped. The same test guards the division,
    // since a map of width 0 has no tiles and lets no start through.
    for (const std::uint32_t start : terrain.starts())
        if (start < tile_count)
            r.start_positions.push_back({start % terrain.width(), start / terrain.width()});
    r.reachable_tiles = terrain.reachable_tiles();
    r.starts_are_mutually_reachable = terrain.starts_are_mutually_reachable();
    return r;
}

using platform_json::out_field;
using platform_json::out_value;
using platform_json::writes;

// [[ground name, count], ...] in the ground's order.
const auto GROUND_COUNTS = writes<std::array<std::uint32_t, 7>>([](JsonWriter& w, const auto& counts) {
    // An array of pairs rather than an object, since JSON gives the keys of an object no order.
    // Kinds that do not occur are written too, with a count of 0.
    w.begin_array();
    for (std::size_t i = 0; i < GROUND_NAMES.size(); ++i) {
        w.begin_array();
        w.string(GROUND_NAMES[i]);
        w.unsigned_number(counts[i]);
        w.end_array();
    }
    w.end_array();
});

// Written as [[x, y], ...]; without any start the result is an empty array, not a missing key.
const auto START_POSITIONS =
    writes<std::vector<std::array<std::uint32_t, 2>>>([](JsonWriter& w, const auto& positions) {
        w.begin_array();
        for (const auto& [x, y] : positions) {
            w.begin_array();
            w.unsigned_number(x);
            w.unsigned_number(y);
            w.end_array();
        }
        w.end_array();
    });

// The order of the rows is the order of the keys in the output. The table is built on the first
// call and lives until the program ends, so the returned reference stays valid.
const platform_json::Report<TerrainReport>& terrain_report_table() {
    static const platform_json::Report<TerrainReport> report{{
        out_field("file", &TerrainReport::file),
        out_field("width", &TerrainReport::width),
        out_field("height", &TerrainReport::height),
        out_field("tiles", &TerrainReport::tiles),
        out_field("players", &TerrainReport::players),
        out_field("seed", &TerrainReport::seed),
        out_field("checksum", &TerrainReport::checksum),
        out_field("ground_counts", &TerrainReport::ground_counts, GROUND_COUNTS),
        out_field("kalmor_tiles", &TerrainReport::kalmor_tiles),
        out_field("kalmor_total", &TerrainReport::kalmor_total),
        out_field("blossoms", &TerrainReport::blossoms),
        out_field("start_positions", &TerrainReport::start_positions, START_POSITIONS),
        out_field("reachable_tiles", &TerrainReport::reachable_tiles),
        out_field("starts_are_mutually_reachable", &TerrainReport::starts_are_mutually_reachable),
        out_field("sprites", &TerrainReport::sprites),
    }};
    return report;
}

// One fingerprinted file, with its checksum already turned into text.
struct FileRow {
    std::string path;
    std::string checksum;
};

const platform_json::Report<FileRow>& file_row_report() {
    static const platform_json::Report<FileRow> report{{
        out_field("path", &FileRow::path),
        out_field("checksum", &FileRow::checksum),
    }};
    return report;
}

// The JSON report; the terrain and `changed` keys only when there is one.
struct CheckReport {
    std::string scene;
    std::string name;
    std::uint32_t format = 0;
    // Independent of each other: a scene may have a simulation, a view or both.
    bool simulates = false;
    bool draws = false;
    std::vector<FileRow> files;
    std::string fingerprint;
    std::optional<TerrainReport> terrain;
    std::optional<bool> changed;
};

// "status" is a constant because this table is used just for scenes that opened; a scene that did
// not is returned as an error and never gets here.
const platform_json::Report<CheckReport>& check_report() {
    static const platform_json::Report<CheckReport> report{{
        out_value<CheckReport>("status", [](JsonWriter& w, const CheckReport&) { w.string("ok"); }),
        out_field("scene", &CheckReport::scene),
        out_field("name", &CheckReport::name),
        out_field("format", &CheckReport::format),
        out_field("simulates", &CheckReport::simulates),
        out_field("draws", &CheckReport::draws),
        out_field("files", &CheckReport::files, platform_json::list_of(file_row_report())),
        out_field("fingerprint", &CheckReport::fingerprint),
        platform_json::out_present("terrain", &CheckReport::terrain, terrain_report_table()),
        platform_json::out_present("changed", &CheckReport::changed),
    }};
    return report;
}

}  // namespace

// Both forms of output draw on the same values, which are worked out once before the branch.
Result<Outcome> run(const Check& options, bool json, std::ostream& out) {
    const fs::path& scene = options.scene;
    const std::vector<fs::path>& mods = options.mods;
    const std::optional<std::string>& since = options.since;
    const auto handle = ENGINE_TRY(engine_scene::SceneHandle::open(scene, mods));
    // Refers into `handle`, which therefore has to stay alive to the end of the function.
    const engine_scene::LoadedScene& loaded = handle.loaded();
    // Stays empty unless the scene has both a view and a terrain; the JSON then lacks the key and
    // the prose its line.
    std::optional<TerrainReport> terrain;
    if (loaded.scene.view && loaded.terrain)
        terrain = terrain_report(*loaded.terrain, *loaded.scene.view, loaded.terrain_path);
    std::optional<bool> changed;
    // Three outcomes: no value when `since` was not given, otherwise true or false. Text that is
    // no fingerprint ends the run here, ahead of any output.
    if (since) changed = ENGINE_TRY(handle.changed_since_hex(*since));
    const std::string fingerprint = handle.fingerprint().to_hex();

    if (json) {
        CheckReport report;
        report.scene = scene.string();
        report.name = loaded.scene.name;
        report.format = loaded.scene.format;
        report.simulates = loaded.scene.simulation.has_value();
        report.draws = loaded.scene.view.has_value();
        for (const auto& file : handle.fingerprint().files())
            report.files.push_back({file.path.string(), engine_core::to_hex64(file.checksum)});
        report.fingerprint = fingerprint;
        report.terrain = terrain;
        report.changed = changed;
        // The whole report is built first and handed over in one piece, with a single newline at
        // its end.
        ENGINE_TRY(emit_text(out, check_report().text(report) + "\n"));
        return Outcome::Success;
    }
    // Gives for instance "ok: headless (0x...)". The two lines that may follow are indented by two
    // spaces.
    std::string text = fmt::format("ok: {} ({})\n", loaded.scene.name, fingerprint);
    if (terrain)
        text += fmt::format("  terrain {}x{} = {} tiles, {} reachable, {} sprites\n", terrain->width,
                            terrain->height, terrain->tiles, terrain->reachable_tiles, terrain->sprites);
    if (changed)
        text += fmt::format("  changed since the given fingerprint: {}\n", *changed ? "true" : "false");
    ENGINE_TRY(emit_text(out, text));
    return Outcome::Success;
}

}  // namespace engine_cli::cmd_check

namespace engine_cli {

// Ties each command line option to the member of Check it fills. Only the scene is required;
// without the others `mods` is empty and `since` has no value.
fields::Sub<Check> definition(Of<Check>) {
    using namespace fields;
    return {"check",
            "Read a scene and everything it names, and say whether it is usable",
            "Check",
            {
                field(option("scene", "scene", ValueType::Path).set_required(), &Check::scene),
                mods(&Check::mods,
                     "A mod directory, searched before the scene's own. Repeatable; the last one given wins "
                     "over the ones before it"),
                field(option("since", "since", ValueType::Text,
                             "A fingerprint from an earlier run. Reports whether anything changed"),
                      &Check::since),
            }};
}

// Unpacks the context, so that the function doing the work needs just a flag and a stream and can
// be called with a string stream.
Result<Outcome> run(const Check& options, Context& context) {
    return cmd_check::run(options, context.json, context.out);
}

}  // namespace engine_cli
