#pragma once
// The scene file: what a tool or the game runs (a simulation), what it draws (a view onto a
// terrain map), or both. Read from RON text with every field checked and the validation rules
// applied; written back in one canonical pretty form.
//
//     auto scene = engine_scene::Scene::parse(text, "maps/skirmish.ron");
//     if (!scene) ... SCENE_PARSE_FAILED (file and line set), SCENE_INVALID or INVALID_TICK_RATE
//     auto view = scene->require_view("maps/skirmish.ron");  // a tool that must draw
//
// Unlike most RON readers of the system, a scene refuses fields it does not declare: a typo in a
// field name would otherwise silently fall back to a default.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/grid.hpp"
#include "engine/core/layer.hpp"

namespace engine_assets {
class Terrain;
}
namespace platform_ron {
struct Span;
}

namespace engine_scene {

// The scene format this engine reads.
inline constexpr std::uint32_t SCENE_FORMAT = 1;

// The line of a RON reader error in `text` as an author looks for it: that of the offending
// token, not of the blanks and comments before it where the reader's stretch begins.
std::size_t error_line(std::string_view text, const platform_ron::Span& span);

struct SimulationSpec {
    // Exactly one of the two names a simulation: a built-in demo or a game.
    std::string demo;
    std::string game;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;

    bool operator==(const SimulationSpec&) const = default;
};

struct TerrainViewSpec {
    // Relative asset path, resolved over the scene's asset roots.
    std::string terrain;
    engine_core::GridKind grid_kind = engine_core::GridKind::Iso;
    std::array<std::uint32_t, 2> tile_size{};       // width, height in pixels
    std::array<std::uint32_t, 2> center_tile{};     // column, row
    std::array<std::uint32_t, 2> size{};            // image width, height in pixels
    std::vector<engine_core::TerrainLayer> layers;  // draw order
    std::array<std::uint8_t, 3> background{};       // red, green, blue

    // The first broken view rule as SCENE_INVALID (file and line 1), or nothing.
    engine_core::Result<void> validate(std::string_view file) const;
    // SCENE_INVALID when the centre tile lies outside the terrain the view resolved to.
    engine_core::Result<void> validate_against_terrain(const engine_assets::Terrain& terrain,
                                                       std::string_view file) const;

    bool operator==(const TerrainViewSpec&) const = default;
};

struct Scene {
    std::uint32_t format = 0;
    // Lower-case letters, digits and hyphens: the name becomes a file name.
    std::string name;
    std::optional<SimulationSpec> simulation;
    std::optional<TerrainViewSpec> view;

    // `file` is the scene's path as shown to people; it only goes into errors. Every scene this
    // returns has passed `validate`.
    static engine_core::Result<Scene> parse(std::string_view text, std::string_view file);
    // The canonical text: CR LF line ends, record names written, every field written, one LF
    // after the final ")". Does not validate.
    engine_core::Result<std::string> to_ron() const;

    // The first broken rule, or nothing. A bad tick rate comes back as INVALID_TICK_RATE without
    // file or line; every other rule as SCENE_INVALID with `file` and line 1.
    engine_core::Result<void> validate(std::string_view file) const;

    // The scene's view or simulation (never null on success), or SCENE_INVALID saying what to
    // add, for the tools that must draw or step the scene.
    engine_core::Result<const TerrainViewSpec*> require_view(std::string_view file) const;
    engine_core::Result<const SimulationSpec*> require_simulation(std::string_view file) const;

    bool operator==(const Scene&) const = default;
};

}  // namespace engine_scene
