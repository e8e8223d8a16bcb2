// 1 000 skinned strips, each at its own point of the "wave" clip, posed on the CPU and drawn in
// one instanced call with the shadow pass at 1280x720. Reports frames per second of the whole
// frame (posing, light fit, draw, read-back) and the CPU time of posing alone; a second case
// times the posing without the GPU. llvmpipe is slow: a few iterations only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/assets/gltf_load.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/model_skinned.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/test_support/glb.hpp"

namespace {

using namespace engine_render;

// Poses a thousand copies of one skinned strip on the CPU and times that work both alone and as
// part of a complete frame. Both benchmarks go through pose_all, which rewrites the joint matrices
// inside a list of objects that is reused from one iteration to the next. In the frame case the
// light fit and the draw take that same list, so posing has to come first. A clip time that
// advances by 1/60 s per pass keeps the poses changing.
constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;
constexpr int INSTANCES = 1000;

engine_assets::ModelData strip() {
    auto data = engine_assets::load_glb(engine_test_support::skinned_strip_glb());
    // A failed load yields a default ModelData, which BM_SkinnedPoseSampling detects by its lack
    // of a skin or animations.
    if (!data) return {};
    // Gives every vertex the normal +z, replacing any loaded ones; the count must match the
    // positions. Needs at least one primitive.
    data->primitives[0].normals.assign(data->primitives[0].positions.size(), {0, 0, 1});
    return std::move(*data);
}

Mat4 placement(int i) {
    const int side = 32;
    // Rows of 32, 0.8 apart: instance 0 lands at x = z = -16 * 0.8 = -12.8, and instance 999
    // (column 7, row 31) at x = -7.2, z = 12.
    return ModelInstance{
        0,
        {static_cast<float>(i % side - side / 2) * 0.8f, 0, static_cast<float>(i / side - side / 2) * 0.8f},
        0.0f,
        0.3f}
        .model_matrix();
}

// Every instance's joint matrices at its own phase of the clip.
void pose_all(const engine_assets::ModelData& data, float time, std::vector<SkinnedSceneObject>& objects) {
    // Needs a skin and at least one animation. Each instance samples 0.013 s after the one before
    // it, so instance 100 runs 1.3 s ahead of instance 0. Only joint_matrices is written, so
    // placements and drawable pointers set earlier survive.
    for (std::size_t i = 0; i < objects.size(); ++i)
        objects[i].joint_matrices =
            animated_skin_matrices(*data.skin, data.animations[0], time + 0.013f * static_cast<float>(i));
}

void BM_SkinnedPoseSampling(benchmark::State& state) {
    const engine_assets::ModelData data = strip();
    if (!data.skin || data.animations.empty()) {
        state.SkipWithError("the strip did not import");
        return;
    }
    // Model and drawable stay at their defaults here, because posing reads neither.
    std::vector<SkinnedSceneObject> objects(INSTANCES);
    float time = 0.0f;
    for (auto _ : state) {
        pose_all(data, time, objects);
        time += 1.0f / 60.0f;
        benchmark::DoNotOptimize(objects.back().joint_matrices.data());
    }
    state.counters["instances"] = INSTANCES;
}
BENCHMARK(BM_SkinnedPoseSampling)->Unit(benchmark::kMicrosecond);

void BM_SkinnedInstancedFrame(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    const engine_assets::ModelData data = strip();
    const SkinnedShadowedRenderer renderer = SkinnedShadowedRenderer(*ctx);
    auto drawable = renderer.build_model(*ctx, data, 0);
    if (!drawable) {
        state.SkipWithError(drawable.error().message.c_str());
        return;
    }
    std::vector<SkinnedSceneObject> objects(INSTANCES);
    for (int i = 0; i < INSTANCES; ++i) {
        objects[static_cast<std::size_t>(i)].model = placement(i);
        // Points into the result above, which must stay alive as long as the objects are drawn.
        objects[static_cast<std::size_t>(i)].drawable = &*drawable;
    }
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.distance = 22;
    camera.pitch = 0.6f;
    const Mat4 vp = camera.view_projection(static_cast<float>(WIDTH) / HEIGHT);
    SkyEnvironment environment;
    environment.ambient = {0.25f, 0.27f, 0.32f};
    environment.ground_ambient = {0.12f, 0.1f, 0.08f};
    environment.tonemap = true;
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(*ctx, engine_gpu::SHADOW_MAP_SIZE);
    const engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);
    const Sun sun;

    double pose_seconds = 0.0;
    float time = 0.0f;
    auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        pose_all(data, time, objects);
        pose_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        time += 1.0f / 60.0f;
        // Fitted anew each frame because the poses have moved, and from the same sun that is
        // passed to the draw.
        const Mat4 light = fit_skinned_light_view_projection_posed(objects, sun.direction);
        auto drawn = renderer.draw_skinned_instanced(*ctx, target, shadow_map, vp, camera.eye(), light,
                                                     objects, sun, environment);
        // The return type is spelled out because both returns of the lambda must deduce to the
        // same type.
        if (!drawn) return engine_core::Result<std::vector<std::uint8_t>>(std::unexpected(drawn.error()));
        return target.read_rgba8(*ctx);
    };
    // The first frame compiles the shaders: keep it out of the timing.
    (void)frame();
    // Without this reset the average below would spread four frames of posing over three
    // iterations. The clip time is kept, so the first timed frame starts at 1/60 s.
    pose_seconds = 0.0;
    for (auto _ : state) {
        auto pixels = frame();
        if (!pixels) {
            state.SkipWithError(pixels.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(pixels->data());
    }
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    // Total seconds become milliseconds per timed frame: 0.06 s over 3 iterations gives 20.
    state.counters["pose ms/frame"] = 1000.0 * pose_seconds / static_cast<double>(state.iterations());
    state.counters["instances"] = INSTANCES;
}
BENCHMARK(BM_SkinnedInstancedFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
