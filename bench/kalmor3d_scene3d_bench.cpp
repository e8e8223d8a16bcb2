// The game's 3D view of a 500-unit match at 1280x720, as the window draws it: the live scene
// (sight, fog sheet, foliage, models, billboards) built from the world, then drawn with the
// shadowed models, foliage, ground overlay and billboards, and read back so each frame has
// finished. Reports frames per second; llvmpipe is slow, so a few iterations only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/gpu_frames.hpp"
#include "engine/app/scene3d_frame.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/billboard.hpp"
#include "engine/render/3d/drawable_registry.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace {

using kalmor3d::parts::UnitKind;

constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;
constexpr std::uint32_t UNITS = 500;

// Both sides' armies packed around the own base on passable tiles, so that most of them stand in
// the camera's view and in the local side's sight.
void muster(engine_sim::World& world, const engine_assets::Terrain& terrain, float cx, float cz) {
    // Indexed by placed % 8, so the list must keep eight entries. The player is placed % 2, so the
    // first side gets the even entries (Rifleman, LightTank, Scout, Artillery) and the second side
    // the odd ones.
    const UnitKind kinds[] = {UnitKind::Rifleman,      UnitKind::Tank,    UnitKind::LightTank,
                              UnitKind::RocketSoldier, UnitKind::Scout,   UnitKind::HeavyTank,
                              UnitKind::Artillery,     UnitKind::FlakTank};
    // Only spawn_finished_unit needs it; the events are dropped when the function returns.
    engine_sim::EventLog log;
    std::uint32_t placed = 0;
    // Ring r offers 6r points, about one tile apart along the circle. If every point took a unit,
    // rings 3 to 12 would hold 450 and ring 13 would complete the 500. Blocked tiles push the army
    // further out, and after ring 59 the search ends even if fewer are placed.
    for (std::uint32_t ring = 3; placed < UNITS && ring < 60; ++ring)
        for (std::uint32_t step = 0; placed < UNITS && step < ring * 6; ++step) {
            const float a = static_cast<float>(step) / static_cast<float>(ring * 6) * 6.2831855f;
            const float x = std::round(cx + static_cast<float>(ring) * std::cos(a));
            const float z = std::round(cz + static_cast<float>(ring) * std::sin(a));
            // Must come before the casts below: a negative coordinate has no valid unsigned index,
            // and one past the edge would read another row or run off the ground array.
            if (x < 0 || z < 0 || x >= static_cast<float>(terrain.width()) ||
                z >= static_cast<float>(terrain.height()))
                continue;
            // The ground is stored row by row: on a map 100 wide, x = 10, z = 3 is tile 310.
            const auto tile = static_cast<std::size_t>(z) * terrain.width() + static_cast<std::size_t>(x);
            if (!engine_assets::is_passable(terrain.ground()[tile])) continue;
            const auto player = static_cast<engine_core::PlayerId>(placed % 2);
            // The count moves only on success, so a refused spawn leaves the same player and kind
            // for the next point and the mix stays even.
            if (kalmor3d::rules::spawn_finished_unit(world, player, kinds[placed % 8], x, z, log)) ++placed;
        }
}

// Everything costly to set up (context, world, models, shadow map, target) is made once, before
// the timing. The frame lambda then repeats scene building, drawing and read-back. Each set-up
// step that can fail ends the benchmark with its own error text.
void BM_Kalmor3dViewOf500Units(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    kalmor3d::game::Kalmor kalmor;
    // The engine's view of the game, as the window shell holds it.
    engine_app::Game& game = kalmor;
    auto terrain =
        engine_assets::Terrain::parse_text(game.as_presentation()->default_map_text(), "<built in>");
    if (!terrain) {
        state.SkipWithError(terrain.error().message.c_str());
        return;
    }
    const std::vector<engine_core::PlayerId> computer{1};
    // No tick is played on this world afterwards, so the units keep their places and only the
    // scene's time moves.
    auto world = game.build(
        engine_app::MatchSetup{*terrain, computer, {}, 481516, *engine_core::TickRate::new_(60), 0, false});
    if (!world) {
        state.SkipWithError(world.error().message.c_str());
        return;
    }
    // The camera's target is measured from the map's centre, while muster() counts tiles from the
    // corner; adding half of (size - 1) converts. On a map 65 wide, a target x of 0 becomes tile
    // 32.
    const auto home = game.scene_3d(*world, 0.0f).camera.target;
    muster(*world, *terrain, home[0] + (static_cast<float>(terrain->width()) - 1.0f) / 2.0f,
           home[2] + (static_cast<float>(terrain->height()) - 1.0f) / 2.0f);
    // Counted in the world rather than taken from UNITS, because muster() may place fewer and the
    // built match may already hold some.
    const std::size_t units = world->ecs.collect1<kalmor3d::parts::Unit>().size();

    // The window shell's 3D passes, in its order.
    const engine_app::TerrainSurfaceData surface = engine_app::terrain_surface_data(*terrain);
    const auto renderer = engine_render::ShadowedModelRenderer(*ctx, false);
    auto registry = engine_render::DrawableRegistry::with_sources(
        *ctx, renderer, engine_app::terrain_source(surface), game.model_sources());
    if (!registry) {
        state.SkipWithError(registry.error().message.c_str());
        return;
    }
    const auto shadow_map = engine_gpu::ShadowMap(*ctx, engine_app::SCENE3D_SHADOW_MAP_SIZE);
    const auto billboards = engine_render::BillboardRenderer(*ctx, false);
    const auto target = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);
    const auto quality = game.render_quality();
    // Advances by a fixed 1/60 s per frame, however long the frame took, so each run draws the
    // same sequence of scene times.
    float seconds = 0.0f;
    auto frame = [&] {
        seconds += 1.0f / 60.0f;
        const engine_render::Scene3dFrame scene = game.scene_3d_live(*world, seconds);
        // The scene names what to draw; these three calls look it up in the registry, inside the
        // timed frame because the scene is new each time.
        const auto instances = engine_render::resolve_instances(scene, *registry);
        const auto instanced = engine_render::resolve_instanced(scene, *registry);
        const auto foliage = engine_render::resolve_foliage(scene, *registry);
        const engine_core::Mat4 vp = scene.camera.view_projection(static_cast<float>(WIDTH) / HEIGHT);
        const auto [right, up] = scene.camera.billboard_basis();
        const auto eye = scene.camera.eye();
        const auto environment = engine_app::scene_lighting(scene, quality);
        // Draws first; foliage, ground overlay and billboards then go onto the same target, so
        // this order decides what lies over what.
        renderer.draw_scene(*ctx, target, shadow_map, vp, eye, instances, instances, instanced, scene.sun,
                            environment);
        renderer.draw_foliage(*ctx, target, shadow_map, vp, eye, instances, instanced, foliage, scene.wind,
                              scene.time, scene.sun, environment);
        billboards.draw_ground_overlay(*ctx, target, vp, scene.ground_overlay);
        billboards.draw(*ctx, target, vp, right, up, scene.billboards);
        return target.read_rgba8(*ctx);
    };
    time_frames(state, frame);
    // The library multiplies the 1 by the iterations and divides by the elapsed time: 5 iterations
    // in 10 s report 0.5. This holds only while one iteration draws one frame.
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["units"] = static_cast<double>(units);
}
// Wall-clock time, because rendering work done outside the calling thread would not show in its
// CPU time.
BENCHMARK(BM_Kalmor3dViewOf500Units)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
