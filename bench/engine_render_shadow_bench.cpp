// A 1280x720 frame of the shadowed renderer with one instanced group of small cubes culled on the
// GPU against the camera, at 10 000 and 100 000 instances spread over a square field that the
// camera sees only part of. Reports frames per second and the share of instances the cull drops;
// the shadow pass still draws every instance, so the cost grows with the whole count. Each frame
// is read back so that it has finished. llvmpipe is slow: a few iterations only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/gpu_frames.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/render/3d/scene3d.hpp"

namespace {

using namespace engine_render;

constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;

void BM_GpuCulledInstances(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    const auto count = static_cast<int>(state.range(0));
    const ShadowedModelRenderer renderer = ShadowedModelRenderer(*ctx);
    engine_assets::MaterialData material;
    material.base_color_factor = {0.7f, 0.4f, 0.3f, 1.0f};
    material.metallic_factor = 0.0f;
    material.roughness_factor = 0.7f;
    auto cube = renderer.build_drawable(*ctx, Model::cube(), material, {});
    if (!cube) {
        state.SkipWithError(cube.error().message.c_str());
        return;
    }
    // A square grid one unit apart, centred on the origin.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    InstancedGroup group{{}, &*cube};
    for (int i = 0; i < count; ++i) {
        const ModelInstance instance{
            1,
            {static_cast<float>(i % side - side / 2), 0.3f, static_cast<float>(i / side - side / 2)},
            0.37f * static_cast<float>(i),
            0.3f};
        group.instances.push_back(instance.model_matrix());
    }
    const std::vector<InstancedGroup> groups{group};

    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.distance = 25;
    camera.pitch = 0.6f;
    const engine_core::Mat4 vp = camera.view_projection(static_cast<float>(WIDTH) / HEIGHT);
    SkyEnvironment environment;
    environment.ambient = {0.25f, 0.27f, 0.32f};
    environment.ground_ambient = {0.12f, 0.1f, 0.08f};
    environment.horizon = {0.7f, 0.75f, 0.8f};
    environment.zenith = {0.2f, 0.35f, 0.7f};
    environment.sun_tint = {1.0f, 0.9f, 0.7f};
    environment.sky = true;
    environment.tonemap = true;
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(*ctx, engine_gpu::SHADOW_MAP_SIZE);
    const engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);
    const GpuDrivenOptions options{true, false, false};

    const auto kept = renderer.cull_counts(*ctx, vp, groups);
    const double culled = kept.empty() ? 0.0 : 1.0 - static_cast<double>(kept[0]) / count;

    auto frame = [&] {
        renderer.draw_scene_gpu_driven(*ctx, target, shadow_map, vp, camera.eye(), {}, {}, groups, Sun{},
                                       environment, options);
        return target.read_rgba8(*ctx);
    };
    time_frames(state, frame);
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["culled fraction"] = culled;
}
BENCHMARK(BM_GpuCulledInstances)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
