/*
 * Measures the CPU time spent on each phase of drawing one 3D scene frame offscreen. Scene,
 * terrain and game are checked first; then a world is built for the requested frame, its models
 * are prepared on a headless GPU context and the picture is drawn once. One `PhaseTimer` runs
 * through all of this, and its sections end up in the returned profile beside a checksum of the
 * pixels. Later phases use the results of earlier ones, so their order is fixed by the data.
 */
#include "engine/cli/cmd_profile.hpp"

#include <fmt/format.h>

#include "engine/app/scene3d_frame.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/assets/terrain_bake.hpp"
#include "engine/core/text.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/offscreen/shot.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/3d/billboard.hpp"
#include "engine/render/3d/drawable_registry.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/scene/handle.hpp"

namespace engine_cli::cmd_profile {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace fs = std::filesystem;

// `view` and `simulation` are pointers obtained from `loaded.scene`, so `loaded` has to stay in
// place until the function ends.
Result<engine_render::FrameProfile> scene3d_profile(const fs::path& scene_path,
                                                    std::span<const fs::path> mods,
                                                    const std::optional<fs::path>& baked,
                                                    engine_app::Game& game, std::uint64_t frame_number) {
    auto loaded = ENGINE_TRY(engine_scene::load_scene_only(scene_path, mods));
    const std::string label = scene_path.string();
    const engine_scene::TerrainViewSpec* view = ENGINE_TRY(loaded.scene.require_view(label));
    if (game.view_mode() != engine_app::ViewMode::Scene3D)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("profile --scene profiliert eine 3D-Szene, und {} stellt nicht in 3D dar",
                                    engine_core::quoted(game.name())))
                .with_hint("profile --scene auf eine Szene richten, deren Spiel eine 3D-Ansicht nutzt"));
    auto load_terrain = [&]() -> Result<engine_assets::Terrain> {
        // With a baked manifest the scene's terrain source is optional; without one the source has
        // to resolve and is parsed as text.
        if (baked) {
            // Without a source file the baked terrain is used as it stands.
            std::optional<fs::path> source;
            // Only a missing source is tolerated. Any other resolve error is returned, so it is
            // not mistaken for a terrain shipped without its source.
            auto resolved = loaded.roots.resolve(view->terrain);
            if (resolved)
                source = std::move(*resolved);
            else if (resolved.error().code != ErrorCode::ASSET_MISSING)
                return std::unexpected(std::move(resolved.error()));
            return engine_assets::load_baked_from_manifest(*baked, view->terrain, source);
        }
        return engine_assets::Terrain::load_text(ENGINE_TRY(loaded.roots.resolve(view->terrain)));
    };
    const auto terrain = ENGINE_TRY(load_terrain());
    ENGINE_TRY(view->validate_against_terrain(terrain, label));
    const engine_scene::SimulationSpec* simulation = ENGINE_TRY(loaded.scene.require_simulation(label));
    // The scene must name exactly the game this program carries, and an empty name is refused too.
    // Otherwise the wrong game would build the world being measured.
    if (simulation->game.empty() || simulation->game != game.name())
        return engine_core::fail(
            EngineError(ErrorCode::GAME_MISSING,
                        fmt::format("die Szene {} nennt das Spiel {}, und dieses Binaer traegt {}", label,
                                    engine_core::quoted(simulation->game), engine_core::quoted(game.name())))
                .with_hint("das Binaer des Spiels starten, das die Szene nennt"));

    // The timer starts after loading and validation, so their cost does not appear in the reported
    // sections.
    engine_render::PhaseTimer timer;
    // An empty input log is passed, so the world is built without recorded commands.
    const auto world = ENGINE_TRY(timer.measure("world_build", [&] {
        return engine_offscreen::game_world_for_scene_with_input(game, terrain, *simulation, frame_number,
                                                                 engine_input::InputLog{});
    }));
    const std::uint32_t width = view->size[0];
    const std::uint32_t height = view->size[1];
    // Converts the frame number to seconds at the simulation rate: frame 120 at 60 Hz is 2.0. A
    // rate of 0 counts as 1, which avoids a division by zero.
    const float seconds = static_cast<float>(frame_number) /
                          static_cast<float>(simulation->rate_hz == 0 ? 1u : simulation->rate_hz);
    const auto sources = timer.measure("model_sources", [&] { return game.model_sources(); });
    const auto frame = timer.measure("scene_3d", [&] { return game.scene_3d(world, seconds); });
    auto ctx =
        ENGINE_TRY(timer.measure("gpu_context", [] { return engine_gpu::GpuContext::new_headless(); }));
    // The upper limit comes from the device, so the size can be checked only once the context
    // exists. The check must stay ahead of the camera's aspect ratio, where a height of 0 would be
    // a divisor.
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    if (width < 1 || height < 1 || width > limit || height > limit)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_DIMENSIONS,
                fmt::format("die Szene verlangt {}x{}, ausserhalb von 1..={} Bildpunkten, der Grenze, die "
                            "diese Engine vom Geraet anfordert",
                            width, height, limit))
                .with_hint("die Groesse der Ansicht senken, oder die angeforderte Grenze erhoehen"));
    const auto renderer =
        timer.measure("renderer_init", [&] { return engine_render::ShadowedModelRenderer(ctx, true); });
    const auto surface =
        timer.measure("terrain_surface", [&] { return engine_app::terrain_surface_data(terrain); });
    // The registry needs the renderer and the terrain surface, and the three resolve phases below
    // look their drawables up in it.
    const auto registry = ENGINE_TRY(timer.measure("registry_build", [&] {
        return engine_render::DrawableRegistry::with_sources(ctx, renderer,
                                                             engine_app::terrain_source(surface), sources);
    }));
    const auto instances =
        timer.measure("instances_resolve", [&] { return engine_render::resolve_instances(frame, registry); });
    const auto instanced =
        timer.measure("instanced_resolve", [&] { return engine_render::resolve_instanced(frame, registry); });
    const auto foliage =
        timer.measure("foliage_resolve", [&] { return engine_render::resolve_foliage(frame, registry); });
    const auto shadow_map = timer.measure("shadow_map", [&] { return engine_gpu::ShadowMap(ctx, 1024); });

    // Created outside the timer, so the cost of setting up the billboard renderer is in none of
    // the sections.
    const auto billboards = engine_render::BillboardRenderer(ctx, true);
    const engine_core::Mat4 vp =
        frame.camera.view_projection(static_cast<float>(width) / static_cast<float>(height));
    const auto [right, up] = frame.camera.billboard_basis();
    const engine_render::Float3 eye = frame.camera.eye();
    const engine_render::RenderQuality all_on{true, true, true, true, true};
    const engine_render::SkyEnvironment environment = engine_app::scene_lighting(frame, all_on);
    // One section covers all the draws in the callback, so the profile cannot split the time
    // between models, foliage and billboards. The callback captures locals by reference and is
    // used within this call.
    const auto pixels = ENGINE_TRY(timer.measure("colour_render", [&] {
        return engine_render::render_scene3d_colour(
            ctx, width, height, all_on,
            [&](const engine_gpu::GpuContext& c, const engine_gpu::RenderTarget& t) {
                renderer.draw_scene(c, t, shadow_map, vp, eye, instances, instances, instanced, frame.sun,
                                    environment);
                renderer.draw_foliage(c, t, shadow_map, vp, eye, instances, instanced, foliage, frame.wind,
                                      frame.time, frame.sun, environment);
                billboards.draw(c, t, vp, right, up, frame.billboards);
            });
    }));

    engine_render::FrameProfile profile;
    profile.width = width;
    profile.height = height;
    profile.adapter = ctx.adapter_description();
    profile.timestamps_available = false;
    profile.timestamp_note = SCENE_TIMESTAMP_NOTE;
    // The passes are listed with an empty time, so a reader can tell "not measured" from a time of
    // zero.
    for (const char* pass : {"shadow", "colour", "foliage", "billboards", "bloom", "present"})
        profile.gpu_passes.push_back({pass, std::nullopt});
    // Read after the last measured phase; taken any earlier, the list would lack `colour_render`.
    profile.cpu_sections = timer.sections();
    profile.checksum = engine_render::image_checksum(pixels);
    return profile;
}

}  // namespace engine_cli::cmd_profile
