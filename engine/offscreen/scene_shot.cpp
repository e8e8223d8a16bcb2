// Scene shots in the sprite view: the scene opened with its terrain and game, the world stepped,
// terrain and sprites laid out on the CPU, and only then a GPU context for the one draw.

#include <fmt/format.h>

#include "engine/assets/terrain_bake.hpp"
#include "engine/core/text.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/offscreen/shot_scene.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/scene/handle.hpp"

namespace engine_offscreen {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace detail {

// Loads the scene, then its terrain, then settles the game. The game is not owned: the result
// holds either the carried pointer itself or null.
Result<OpenedScene> open_scene(const Path& path, std::span<const Path> mods, const std::optional<Path>& baked,
                               engine_app::Game* carried) {
    auto loaded = ENGINE_TRY(engine_scene::load_scene_only(path, mods));
    std::string label = path.string();
    const engine_scene::TerrainViewSpec* view = ENGINE_TRY(loaded.scene.require_view(label));
    auto load_terrain = [&]() -> Result<engine_assets::Terrain> {
        if (baked) {
            // Without a source file the baked terrain is used as it stands.
            std::optional<Path> source;
            auto resolved = loaded.roots.resolve(view->terrain);
            // A missing source leaves the optional empty and loading goes on. Any other resolve
            // error ends the load, so a real failure is not taken for an absent file.
            if (resolved)
                source = std::move(*resolved);
            else if (resolved.error().code != ErrorCode::ASSET_MISSING)
                return std::unexpected(std::move(resolved.error()));
            return engine_assets::load_baked_from_manifest(*baked, view->terrain, source);
        }
        // Without a baked manifest the source is the only terrain there is, so here a missing file
        // is an error too.
        auto source = ENGINE_TRY(loaded.roots.resolve(view->terrain));
        return engine_assets::Terrain::load_text(source);
    };
    auto terrain = ENGINE_TRY(load_terrain());
    ENGINE_TRY(view->validate_against_terrain(terrain, label));
    engine_app::Game* game = ENGINE_TRY(game_for_scene(loaded.scene, label, carried));
    // view was handed out by loaded.scene, so the spec is copied before that scene is moved from
    // in the return below.
    engine_scene::TerrainViewSpec kept = *view;
    return OpenedScene{std::move(loaded.scene), std::move(label), std::move(kept), std::move(terrain), game};
}

// Needs a scene with a game: opened.game is dereferenced without a check, and render_scene_from
// tests it before calling.
Result<engine_sim::World> stepped_world(const OpenedScene& opened, std::uint64_t frame) {
    const engine_scene::SimulationSpec* simulation =
        ENGINE_TRY(opened.scene.require_simulation(opened.label));
    return game_world_for_scene(*opened.game, opened.terrain, *simulation, frame);
}

// A null world is allowed. With a game the result is then the terrain alone, still drawn from the
// game's sheets.
Result<LaidOut> lay_out(const OpenedScene& opened, const engine_sim::World* world, std::uint32_t zoom,
                        bool keep_offscreen) {
    const engine_scene::TerrainViewSpec& v = opened.view;
    // A zoom is at least one; the view would divide by nothing.
    if (zoom == 0)
        return engine_core::fail(EngineError(ErrorCode::INVALID_ARGUMENT, "--zoom 0 draws nothing")
                                     .with_hint("pass a zoom of 1 or greater; 1 is neutral"));
    engine_app::Game* game = opened.game;
    auto grid = engine_render::IsoGrid::with_kind(v.grid_kind, v.tile_size[0], v.tile_size[1]);
    // Set before the view and the sheets are made: both are built from this grid and have to agree
    // on it.
    if (game != nullptr && game->tall_cells(v.grid_kind, v.tile_size[0], v.tile_size[1]))
        grid.tall_cells = true;
    const auto view = engine_render::IsoView::with_zoom(grid, v.size[0], v.size[1],
                                                        static_cast<std::int32_t>(v.center_tile[0]),
                                                        static_cast<std::int32_t>(v.center_tile[1]), zoom);
    std::vector<engine_render::SpriteSheet> sheets;
    const engine_render::TerrainCells* cells = nullptr;
    engine_app::GamePresentation* presentation = nullptr;
    if (game != nullptr) {
        presentation = game->as_presentation();
        if (presentation == nullptr)
            return engine_core::fail(ErrorCode::GAME_MISSING,
                                     "this game provides no presentation (GamePresentation)");
        // The order of the sheets counts: the main one first, then the extra ones as the game
        // gives them. The batch below and later the renderer get this same list, so it must not be
        // reordered between them.
        sheets.push_back(ENGINE_TRY(presentation->sheet(grid)));
        for (auto& extra : ENGINE_TRY(game->extra_sheets(grid))) sheets.push_back(std::move(extra));
        cells = game->terrain_cells();
    } else {
        sheets.push_back(engine_render::TileAtlas(grid).into_sheet());
    }
    // A scene without a game, or a game whose terrain_cells gives null, takes the plain terrain
    // quads.
    std::vector<engine_render::SpriteQuad> quads =
        cells != nullptr ? engine_render::terrain_quads_with_cells(opened.terrain, view, v.layers, *cells)
                         : engine_render::terrain_quads(opened.terrain, view, v.layers);
    if (presentation != nullptr && world != nullptr) {
        // Marks where the terrain ends, so sprites must only append to quads. With 100 terrain
        // quads and 7 sprites, raise_on_cliffs gets entries 100 to 106 and the terrain stays where
        // it was laid.
        const std::size_t terrain_count = quads.size();
        presentation->sprites(*world, view, engine_render::sprite_layer_above(v.layers), quads);
        engine_render::raise_on_cliffs(opened.terrain, view, std::span(quads).subspan(terrain_count));
    }
    auto batch = engine_render::SpriteBatch::build_multi(std::move(quads), sheets, v.size[0], v.size[1],
                                                         keep_offscreen);
    return LaidOut{view, std::move(sheets), std::move(batch), v.size[0], v.size[1], v.background};
}

Result<void> check_scene_size(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height) {
    // Each side is held against the limit on its own, and the limit itself is allowed: if it were
    // 8192, 8192x100 would pass and 8193x100 would fail.
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    if (width > limit || height > limit)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("the scene asks for {}x{}, above the {} pixel limit this engine requests "
                                    "from the graphics device",
                                    width, height, limit))
                .with_hint("lower the view's size, or raise the limit the engine requests"));
    return {};
}

}  // namespace detail

Result<engine_app::Game*> game_for_scene(const engine_scene::Scene& scene, std::string_view label,
                                         engine_app::Game* carried) {
    // A scene without a simulation, or with an empty game name, is valid: the answer is null and
    // no error, whatever is carried. Callers that need a game have to test for it.
    if (!scene.simulation || scene.simulation->game.empty()) return nullptr;
    const std::string& wanted = scene.simulation->game;
    if (carried == nullptr)
        return engine_core::fail(
            EngineError(ErrorCode::GAME_MISSING,
                        fmt::format("the scene {} asks for the game {}, and this build carries none", label,
                                    engine_core::quoted(wanted)))
                .with_hint("run the game's own binary, such as kalmor, instead of engine"));
    // The names must match exactly. The pointer returned is the caller's own, and ownership stays
    // there.
    if (carried->name() == wanted) return carried;
    return engine_core::fail(
        EngineError(ErrorCode::GAME_MISSING,
                    fmt::format("the scene {} asks for the game {}, and this build carries {}", label,
                                engine_core::quoted(wanted), engine_core::quoted(carried->name())))
            .with_hint("run the binary of the game the scene names"));
}

Result<engine_sim::World> game_world_for_scene(engine_app::Game& game, const engine_assets::Terrain& terrain,
                                               const engine_scene::SimulationSpec& simulation,
                                               std::uint64_t frame) {
    return game_world_for_scene_with_input(game, terrain, simulation, frame, engine_input::InputLog{});
}

Result<engine_sim::World> game_world_for_scene_with_input(engine_app::Game& game,
                                                          const engine_assets::Terrain& terrain,
                                                          const engine_scene::SimulationSpec& simulation,
                                                          std::uint64_t frame, engine_input::InputLog input) {
    // MAX_FRAME itself is accepted. The check comes before the game is prepared, so a mistyped
    // number fails at once and not after a long run.
    if (frame > MAX_FRAME)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("--frame {} is beyond the accepted range 0..={}", frame, MAX_FRAME))
                .with_hint("check the value for a typo; a run this long was never intended"));
    auto run = ENGINE_TRY(prepare_game_with_log(game, terrain, simulation.seed, simulation.rate_hz,
                                                std::move(input), std::nullopt));
    // The callback does nothing but report success: only the world at the end is wanted, not a
    // look at the steps on the way.
    ENGINE_TRY(advance(run, frame, [](std::uint64_t, const Prepared&) -> Result<void> { return {}; }));
    return std::move(run.world);
}

Result<RenderedScene> render_scene(const Path& scene, std::span<const Path> mods,
                                   const std::optional<Path>& baked, bool keep_offscreen,
                                   engine_app::Game* game, std::uint64_t frame) {
    // A zoom of 1 is neutral, and Step has the world built and stepped here instead of taken from
    // the caller.
    return render_scene_from(scene, mods, baked, keep_offscreen, game, Step{frame}, 1);
}

Result<RenderedScene> render_scene_from(const Path& scene, std::span<const Path> mods,
                                        const std::optional<Path>& baked, bool keep_offscreen,
                                        engine_app::Game* game, const WorldSource& source,
                                        std::uint32_t zoom) {
    auto opened = ENGINE_TRY(detail::open_scene(scene, mods, baked, game));
    std::optional<engine_sim::World> stepped;
    const engine_sim::World* world = nullptr;
    // A given world is used as it stands, without stepping. It is borrowed, so the caller keeps it
    // alive until the layout is done.
    if (const auto* given = std::get_if<Given>(&source)) {
        world = given->world;
    } else {
        const std::uint64_t frame = std::get<Step>(source).frame;
        if (opened.game != nullptr) {
            stepped = ENGINE_TRY(detail::stepped_world(opened, frame));
            // Points into stepped, which must stay filled until lay_out has read the world.
            world = &*stepped;
        } else if (frame != 0) {
            // Frame 0 asks for no stepping, so a scene without a game still draws its terrain;
            // frame 5 of the same scene is refused.
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            fmt::format("--frame {} asks for step {} of a simulation, and the scene {} names "
                                        "no game to step",
                                        frame, frame, opened.label))
                    .with_hint("--frame belongs to a scene whose simulation names a game"));
        }
    }
    auto laid = ENGINE_TRY(detail::lay_out(opened, world, zoom, keep_offscreen));
    // Frees a stepped world before the GPU work, since the draw needs only laid. From here on
    // world must not be read, as it may have pointed there; a given world is untouched.
    stepped.reset();

    // Opened this late because a live context holds the process-wide GPU lock: loading, stepping
    // and layout run without it, and their errors need no GPU.
    auto ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    // The limit is known only once the context exists, and the target below is created at this
    // size, so the check belongs between the two.
    ENGINE_TRY(detail::check_scene_size(ctx, laid.width, laid.height));
    auto target = engine_gpu::RenderTarget(ctx, laid.width, laid.height);
    auto renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_multi(ctx, laid.sheets, target));
    const auto& bg = laid.background;
    renderer.draw(ctx, target, engine_render::pixel_space_matrix(laid.width, laid.height), laid.batch,
                  {bg[0], bg[1], bg[2]});
    auto pixels = ENGINE_TRY(target.read_rgba8(ctx));
    return RenderedScene{Rgba8Image(laid.width, laid.height, std::move(pixels)), opened.scene.name};
}

}  // namespace engine_offscreen
