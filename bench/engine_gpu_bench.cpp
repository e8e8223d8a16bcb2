// The floor for later render costs: clearing a 1920x1080 offscreen target and reading it back.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"

namespace {

// Each iteration records a clear pass, submits it, then copies the pixels back to the CPU, so the
// time covers the whole round trip and not just the recording. Context and target are created
// once, before the timed loop; a failed context or read-back skips the benchmark with its error
// text.
void BM_ClearAndReadBack1080p(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().to_text().c_str());
        return;
    }
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, 1920, 1080);
    double shade = 0.0;
    for (auto _ : state) {
        platform_gpu::CommandEncoder encoder = ctx->device().create_command_encoder("bench");
        target.begin_clear_pass(encoder, {shade, 0.5, 0.25, 1.0});
        ctx->queue().submit(encoder.finish());
        auto bytes = target.read_rgba8(*ctx);
        if (!bytes) {
            state.SkipWithError(bytes.error().to_text().c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes->data());
        // The red channel climbs from 0 in steps of 0.1 to about 1 and then wraps to 0, so
        // successive frames differ in colour.
        shade = shade > 0.9 ? 0.0 : shade + 0.1;
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(ctx->adapter_description());
}
BENCHMARK(BM_ClearAndReadBack1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
