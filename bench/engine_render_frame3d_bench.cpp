// A full 1280x720 3D frame built from the renderer's passes: lit and shadowed models, a particle
// burst and rain over them, screen-space reflections of a wet ground with its own scene pass, and
// colour grading through a look-up table. Reports frames per second; each frame is read back so
// that it has finished. llvmpipe is slow: a few iterations only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/gpu_frames.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/lut_grade.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/render/3d/particles.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/render/3d/ssr.hpp"
#include "engine/render/3d/weather.hpp"

namespace {

using namespace engine_render;

// Builds one fixed scene and camera, then times a closure that draws that scene over and over. The
// setup fills two parallel lists, one for the shadowed renderer and one for the reflection pass,
// from the same matrices. In each frame the models go into the scene target first, particles are
// drawn over them, the reflection passes fill and resolve their own targets, and grading turns the
// scene target into the one that is read back. Only the rain changes from frame to frame.
constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;

engine_core::Mat4 box(float x, float y, float z, float hx, float hy, float hz) {
    // Scale sits on the diagonal and the translation in the last four values, so the matrix is
    // stored column by column and has no rotation.
    return {hx, 0, 0, 0, 0, hy, 0, 0, 0, 0, hz, 0, x, y, z, 1};
}

void BM_Full3dFrame(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    const ShadowedModelRenderer renderer = ShadowedModelRenderer(*ctx);
    engine_assets::MaterialData material;
    material.base_color_factor = {0.7f, 0.4f, 0.3f, 1.0f};
    material.roughness_factor = 0.6f;
    auto cube = renderer.build_drawable(*ctx, Model::cube(), material, {});
    if (!cube) {
        state.SkipWithError(cube.error().message.c_str());
        return;
    }
    // The list keeps pointers into the result held by cube, so cube must outlive every draw that
    // uses the list.
    std::vector<SceneObject> objects{{box(0, -0.05f, 0, 12, 0.05f, 12), &*cube}};
    const SsrObject wet = SsrScenePass::build_object(*ctx, Model::cube(), {0.2f, 0.22f, 0.25f}, 0.8f);
    const SsrObject matte = SsrScenePass::build_object(*ctx, Model::cube(), {0.7f, 0.4f, 0.3f}, 0.0f);
    std::vector<SsrInstance> reflective{{box(0, -0.05f, 0, 12, 0.05f, 12), &wet}};
    // Eight columns by eight rows, 1.5 apart and centred on the origin: column 0 lies at -5.25 and
    // column 7 at 7 * 1.5 - 5.25 = 5.25. Each matrix goes into both lists, which keeps the
    // reflected geometry in step with the drawn one.
    for (int i = 0; i < 64; ++i) {
        const auto m = box(static_cast<float>(i % 8) * 1.5f - 5.25f, 0.4f,
                           static_cast<float>(i / 8) * 1.5f - 5.25f, 0.4f, 0.4f, 0.4f);
        objects.push_back({m, &*cube});
        reflective.push_back({m, &matte});
    }

    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.distance = 14;
    camera.pitch = 0.5f;
    // The cast makes the aspect ratio about 1.78; dividing the integers would give 1.
    const engine_core::Mat4 vp = camera.view_projection(static_cast<float>(WIDTH) / HEIGHT);
    const auto [right, up] = camera.billboard_basis();
    SkyEnvironment environment;
    environment.ambient = {0.25f, 0.27f, 0.32f};
    environment.ground_ambient = {0.12f, 0.1f, 0.08f};
    environment.horizon = {0.7f, 0.75f, 0.8f};
    environment.zenith = {0.2f, 0.35f, 0.7f};
    environment.sun_tint = {1.0f, 0.9f, 0.7f};
    environment.sky = true;
    environment.tonemap = true;

    ParticleEmitter sparks;
    sparks.speed_min = 1.0f;
    sparks.speed_max = 3.0f;
    sparks.lifetime_min = 1.0f;
    sparks.lifetime_max = 2.0f;
    sparks.spread = 0.6f;
    sparks.acceleration = {0, -2, 0};
    ParticleSystem burst{{}, 11};
    burst.emit(sparks, 500);
    // One step of 0.3 s, below the shortest lifetime of 1 s, spreads the burst out. It is not
    // stepped again, so each frame draws the same sparks.
    burst.step(0.3f);
    Rain rain = Rain(5, RainParams{}, {0, 3, 0});

    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(*ctx, engine_gpu::SHADOW_MAP_SIZE);
    const engine_gpu::RenderTarget scene = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);
    const engine_gpu::RenderTarget reflected = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);
    const engine_gpu::RenderTarget graded = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);
    const ParticleRenderer particles = ParticleRenderer(*ctx);
    const SsrScenePass ssr_scene = SsrScenePass(*ctx);
    const SsrPass ssr = SsrPass(*ctx);
    const SsrTargets ssr_targets = SsrTargets(*ctx, WIDTH, HEIGHT);
    const LutGradePass grade = LutGradePass(*ctx);
    const ColorLut lut = ColorLut::identity(*ctx, 16);
    const Sun sun;

    auto frame = [&] {
        renderer.draw_scene(*ctx, scene, shadow_map, vp, camera.eye(), objects, objects, {}, sun,
                            environment);
        rain.step(1.0f / 60.0f);
        particles.draw(*ctx, scene, vp, right, up, false, 1.0f, ParticleBlend::Additive,
                       burst.instances(camera.eye()));
        particles.draw(*ctx, scene, vp, right, up, true, 4.0f, ParticleBlend::Alpha,
                       rain.instances(camera.eye()));
        ssr_scene.draw(*ctx, ssr_targets, vp, sun, environment.ambient, environment.horizon, reflective);
        ssr.resolve(*ctx, reflected, ssr_targets, vp, camera.eye(), SsrSettings{}, true);
        // Grading reads the scene target, so it has to follow both particle draws or they would be
        // missing from the result.
        grade.apply(*ctx, graded, scene, lut, true);
        return graded.read_rgba8(*ctx);
    };
    // One untimed call and three timed ones run the closure four times, so the rain ends 4/60 s
    // on.
    time_frames(state, frame);
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Full3dFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
