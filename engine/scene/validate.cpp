// The rules a scene must meet beyond reading as RON, each with a message that says what to change.

#include <fmt/format.h>

#include "engine/assets/terrain.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "engine/core/time.hpp"
#include "engine/scene/format.hpp"

namespace engine_scene {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::GridKind;
using engine_core::Result;
using engine_core::TerrainLayer;

// Both bounds are inclusive, and tile_edge_in_range is the one place that compares against them.
// An isometric width is not held to the upper one: 256x128 passes.
constexpr std::uint32_t MIN_TILE_EDGE = 4;
constexpr std::uint32_t MAX_TILE_EDGE = 128;
// Inclusive as well: 8192 passes and 8193 does not. The lower bound of 1 is written out in the
// lambda that uses this constant.
constexpr std::uint32_t MAX_IMAGE_EDGE = 8192;
// The canonical isometric diamond, named only in a hint.
constexpr std::uint32_t DIAMOND_WIDTH = 64;
constexpr std::uint32_t DIAMOND_HEIGHT = 32;

// Shared by two opposite failures, both names filled and both empty. Each use copies it into a
// std::string, because a string_view does not convert implicitly to the optional string that
// invalid takes.
constexpr std::string_view ONE_OF_DEMO_GAME = "fill exactly one of `demo` and `game`";

std::unexpected<EngineError> invalid(std::string_view file, std::string message,
                                     std::optional<std::string> hint = std::nullopt) {
    EngineError error =
        EngineError(ErrorCode::SCENE_INVALID, std::move(message)).with_file(std::string(file), 1);
    if (hint) error = std::move(error).with_hint(std::move(*hint));
    return std::unexpected(std::move(error));
}

// Tests bytes, not characters, against fixed ASCII ranges, so the locale plays no part. An
// accented letter in UTF-8 fails on its first byte: é is C3 A9, and C3 lies in none of the ranges.
// The empty name needs its own test, since the loop would let it through.
bool usable_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool tile_edge_in_range(std::uint32_t edge) {
    return edge >= MIN_TILE_EDGE && edge <= MAX_TILE_EDGE;
}

// The order of tests inside a case decides which message a size with several faults gets. Iso 4x2
// has the right ratio, then fails on the range before the multiple of four is looked at.
Result<void> check_tiles(GridKind kind, std::uint32_t w, std::uint32_t h, std::string_view file) {
    switch (kind) {
        case GridKind::Iso:
            // Compared in 64 bits: 2 x h must not wrap for the largest heights.
            if (static_cast<std::uint64_t>(w) != 2 * static_cast<std::uint64_t>(h))
                return invalid(file, fmt::format("the tile size is {}x{}, which is not two to one", w, h),
                               fmt::format("the canonical diamond is {}x{}, as in the browser game",
                                           DIAMOND_WIDTH, DIAMOND_HEIGHT));
            // The height alone is enough here. The ratio test has already fixed w at 2 x h, so
            // heights of 4 to 128 mean widths of 8 to 256.
            if (!tile_edge_in_range(h))
                return invalid(file, fmt::format("a tile height of {} is outside {}..={}", h, MIN_TILE_EDGE,
                                                 MAX_TILE_EDGE));
            // Stricter than even: 12x6 keeps the ratio and the range, but 6 % 4 is 2, so it is
            // refused.
            if (h % 4 != 0)
                return invalid(
                    file, fmt::format("a tile height of {} is not a multiple of four", h),
                    "half the height and half the width must both be whole pixels, or the diamonds stop "
                    "tiling the plane without a seam");
            return {};
        // The two edges are independent, with no ratio between them: 4x128 passes.
        case GridKind::Ortho:
            if (!tile_edge_in_range(w) || !tile_edge_in_range(h))
                return invalid(file, fmt::format("the tile size {}x{} is outside {}..={} on an edge", w, h,
                                                 MIN_TILE_EDGE, MAX_TILE_EDGE));
            if (w % 2 != 0 || h % 2 != 0)
                return invalid(file, fmt::format("an orthogonal tile size {}x{} has an odd edge", w, h),
                               "width and height must both be even, so half a tile is a whole pixel");
            return {};
        case GridKind::Hex:
            if (!tile_edge_in_range(w) || !tile_edge_in_range(h))
                return invalid(file, fmt::format("the tile size {}x{} is outside {}..={} on an edge", w, h,
                                                 MIN_TILE_EDGE, MAX_TILE_EDGE));
            if (w % 2 != 0)
                return invalid(file, fmt::format("a hex tile width of {} is not even", w),
                               "half a tile is the row offset, and it must be a whole pixel");
            // The two hex edges have different divisors. A height of 30 is even but a quarter of
            // it is 7.5 pixels, while 32 gives 8.
            if (h % 4 != 0)
                return invalid(file, fmt::format("a hex tile height of {} is not a multiple of four", h),
                               "hex rows sit a quarter tile apart, and a quarter tile must be a whole pixel");
            return {};
    }
    // Each case above returns on all its paths, so this is reached only by a value that is none of
    // the enumerators. Leaving out a default label lets compilers warn when a new kind is added
    // without its rules.
    engine_core::fault("a grid kind outside Iso, Ortho and Hex");
}

}  // namespace

// Stops at the first broken rule, so a caller sees one error per call. The centre tile is not
// looked at here, because judging it takes the loaded map; validate_against_terrain does that.
Result<void> TerrainViewSpec::validate(std::string_view file) const {
    if (terrain.empty()) return invalid(file, "the view names no terrain");
    ENGINE_TRY(check_tiles(grid_kind, tile_size[0], tile_size[1], file));
    const auto image_edge_ok = [](std::uint32_t e) { return e >= 1 && e <= MAX_IMAGE_EDGE; };
    if (!image_edge_ok(size[0]) || !image_edge_ok(size[1]))
        return invalid(file, fmt::format("the image is {}x{}, outside 1..={} on each edge", size[0], size[1],
                                         MAX_IMAGE_EDGE));
    if (layers.empty())
        return invalid(file, "the view draws no layers at all",
                       "a view of nothing would still produce a stable reference image");
    // Compares each layer with those before it, so the one reported is the first to come round
    // again. For ground, cliffs, ground, cliffs that is ground, found at i = 2 and j = 0.
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (layers[j] == layers[i])
                return invalid(file,
                               fmt::format("the layer {} is listed twice", engine_core::label_of(layers[i])),
                               "the list is an order; a repeat has no meaning");
    // Only presence counts, not the rank itself: start markers listed ahead of the ground still
    // pass.
    if (!engine_core::layer_rank(layers, TerrainLayer::Ground))
        return invalid(file, "the view does not draw the ground",
                       "every other layer sits on the ground; a view without it shows holes");
    return {};
}

// Not called by Scene::validate. Whoever loads the terrain has to call it once the map's size is
// known.
Result<void> TerrainViewSpec::validate_against_terrain(const engine_assets::Terrain& map,
                                                       std::string_view file) const {
    const auto [x, y] = center_tile;
    // The coordinates are unsigned, so the upper bound is the only one to test. It is strict: on a
    // 96x96 map 95 is the last tile and 96 is outside.
    if (x < map.width() && y < map.height()) return {};
    return invalid(
        file,
        fmt::format("the centre tile ({},{}) is outside this {}x{} map", x, y, map.width(), map.height()),
        "the centre of a map this size is its middle tile");
}

Result<void> Scene::validate(std::string_view file) const {
    // Tests for equality, so an older format is refused just as a newer one is. It comes first
    // because the remaining rules assume the fields mean what this format says.
    if (format != SCENE_FORMAT)
        return invalid(file,
                       fmt::format("this scene states format {}, this engine reads {}", format, SCENE_FORMAT),
                       "raise the engine, or write the scene in the format it reads");
    if (!usable_name(name))
        return invalid(file, fmt::format("the scene name {} is not usable", engine_core::quoted(name)),
                       "lower case letters, digits and hyphens only: the name becomes a file name");
    if (!simulation && !view)
        return invalid(file, "this scene neither simulates nor draws anything",
                       "give it a simulation, a view, or both");
    if (simulation) {
        const SimulationSpec& sim = *simulation;
        // This test and the next one together leave exactly one of the two names filled, which
        // code after validation can rely on.
        if (!sim.demo.empty() && !sim.game.empty())
            return invalid(file,
                           fmt::format("the simulation names both a demo ({}) and a game ({})",
                                       engine_core::quoted(sim.demo), engine_core::quoted(sim.game)),
                           std::string(ONE_OF_DEMO_GAME));
        if (sim.demo.empty() && sim.game.empty())
            return invalid(file, "the simulation names neither a demo nor a game",
                           std::string(ONE_OF_DEMO_GAME));
        // The tick-rate error is handed back as the core words it, without file or line.
        ENGINE_TRY(engine_core::TickRate::new_(sim.rate_hz));
    }
    // The view comes last, so a fault in the simulation hides one in the view until it is mended.
    if (view) return view->validate(file);
    return {};
}

// The pointer leads into this Scene and is not a copy. It is not null on success, and it holds
// only while the scene lives and its view is neither reset nor replaced.
Result<const TerrainViewSpec*> Scene::require_view(std::string_view file) const {
    if (view) return &*view;
    return invalid(file,
                   fmt::format("the scene {} has no view and cannot be drawn", engine_core::quoted(name)),
                   "add a view(...) to it, or use a scene that has one");
}

// Tests presence alone and runs none of the simulation rules, so a success here does not replace
// validate. The pointer has the same lifetime limits as the one from require_view.
Result<const SimulationSpec*> Scene::require_simulation(std::string_view file) const {
    if (simulation) return &*simulation;
    return invalid(
        file, fmt::format("the scene {} has no simulation and cannot be stepped", engine_core::quoted(name)),
        "add a simulation(...) to it, or use a scene that has one");
}

}  // namespace engine_scene
