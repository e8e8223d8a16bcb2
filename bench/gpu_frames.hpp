#pragma once
// The timing loop of the GPU benchmarks. `frame()` draws one frame and returns its read-back
// pixels (a Result), so each timed frame has finished on the GPU; the first frame compiles the
// shaders and fills the pools and stays out of the timing.
#include <benchmark/benchmark.h>

template <class Frame>
void time_frames(benchmark::State& state, Frame&& frame) {
    (void)frame();
    for (auto _ : state) {
        auto pixels = frame();
        if (!pixels) {
            state.SkipWithError(pixels.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(pixels->data());
    }
}
