#include "engine/cli/cmd_check.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/cli/emit.hpp"
#include "engine/core/checksum.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/scene/handle.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::cmd_check {
namespace {

namespace fs = std::filesystem;
using engine_core::Result;
using platform_json::JsonWriter;

constexpr std::array<std::string_view, 7> GROUND_NAMES = {"earth", "sand", "rubble", "cliff",
                                                          "water", "tree", "road"};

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

TerrainReport terrain_report(const engine_assets::Terrain& terrain, const engine_scene::TerrainViewSpec& view,
                             const std::optional<fs::path>& path) {
    const auto grid = engine_render::IsoGrid::with_kind(view.grid_kind, view.tile_size[0], view.tile_size[1]);
    TerrainReport r;
    {
        const engine_render::TileAtlas atlas(grid);
        const auto iso = engine_render::IsoView::with_zoom(grid, view.size[0], view.size[1],
                                                           static_cast<std::int32_t>(view.center_tile[0]),
                                                           static_cast<std::int32_t>(view.center_tile[1]), 1);
        r.sprites = engine_render::build_batch(terrain, iso, atlas.sheet(), view.layers, true).quads.size();
    }
    for (const engine_assets::Ground g : terrain.ground()) {
        const auto index = static_cast<std::size_t>(g);
        if (index < r.ground_counts.size()) ++r.ground_counts[index];
    }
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
    const std::uint64_t tile_count = static_cast<std::uint64_t>(terrain.width()) * terrain.height();
    for (const std::uint32_t start : terrain.starts())
        if (start < tile_count)
            r.start_positions.push_back({start % terrain.width(), start / terrain.width()});
    r.reachable_tiles = terrain.reachable_tiles();
    r.starts_are_mutually_reachable = terrain.starts_are_mutually_reachable();
    return r;
}

void write_terrain(JsonWriter& w, const TerrainReport& t) {
    const auto u = [&](std::string_view key, std::uint64_t v) {
        w.key(key);
        w.unsigned_number(v);
    };
    w.begin_object();
    w.key("file");
    w.string(t.file);
    u("width", t.width);
    u("height", t.height);
    u("tiles", t.tiles);
    u("players", t.players);
    u("seed", t.seed);
    w.key("checksum");
    w.string(t.checksum);
    w.key("ground_counts");
    w.begin_array();
    for (std::size_t i = 0; i < GROUND_NAMES.size(); ++i) {
        w.begin_array();
        w.string(GROUND_NAMES[i]);
        w.unsigned_number(t.ground_counts[i]);
        w.end_array();
    }
    w.end_array();
    u("kalmor_tiles", t.kalmor_tiles);
    u("kalmor_total", t.kalmor_total);
    u("blossoms", t.blossoms);
    w.key("start_positions");
    w.begin_array();
    for (const auto& [x, y] : t.start_positions) {
        w.begin_array();
        w.unsigned_number(x);
        w.unsigned_number(y);
        w.end_array();
    }
    w.end_array();
    u("reachable_tiles", t.reachable_tiles);
    w.key("starts_are_mutually_reachable");
    w.boolean(t.starts_are_mutually_reachable);
    u("sprites", t.sprites);
    w.end_object();
}

}  // namespace

Result<Outcome> run(const fs::path& scene, std::span<const fs::path> mods,
                    const std::optional<std::string>& since, bool json, std::ostream& out) {
    const auto handle =
        ENGINE_TRY(engine_scene::SceneHandle::open(scene, std::vector<fs::path>(mods.begin(), mods.end())));
    const engine_scene::LoadedScene& loaded = handle.loaded();
    std::optional<TerrainReport> terrain;
    if (loaded.scene.view && loaded.terrain)
        terrain = terrain_report(*loaded.terrain, *loaded.scene.view, loaded.terrain_path);
    std::optional<bool> changed;
    if (since) changed = ENGINE_TRY(handle.changed_since_hex(*since));
    const std::string fingerprint = handle.fingerprint().to_hex();

    if (json) {
        JsonWriter w;
        w.begin_object();
        w.key("status");
        w.string("ok");
        w.key("scene");
        w.string(scene.string());
        w.key("name");
        w.string(loaded.scene.name);
        w.key("format");
        w.unsigned_number(loaded.scene.format);
        w.key("simulates");
        w.boolean(loaded.scene.simulation.has_value());
        w.key("draws");
        w.boolean(loaded.scene.view.has_value());
        w.key("files");
        w.begin_array();
        for (const auto& file : handle.fingerprint().files()) {
            w.begin_object();
            w.key("path");
            w.string(file.path.string());
            w.key("checksum");
            w.string(engine_core::to_hex64(file.checksum));
            w.end_object();
        }
        w.end_array();
        w.key("fingerprint");
        w.string(fingerprint);
        if (terrain) {
            w.key("terrain");
            write_terrain(w, *terrain);
        }
        if (changed) {
            w.key("changed");
            w.boolean(*changed);
        }
        w.end_object();
        ENGINE_TRY(emit_text(out, w.take() + "\n"));
        return Outcome::Success;
    }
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
