// The mixer as the audio thread runs it: 16, 64 and 256 voices of 2 s noise at 48 000 Hz, spread
// over the three buses, with a bus chain (delay) on "sfx" and a master chain (room reverb),
// rendered into 10 ms blocks (480 frames). The "realtime_x" counter is audio seconds mixed per
// second of one core; 64 voices should reach at least 200x, and its fall from 16 to 256 voices
// shows what each voice costs. The plain path without effects is measured beside it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/audio/sink.hpp"

namespace {

using namespace engine_audio;

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t BLOCK = 480;

Mixer mixer_with(std::size_t voices, bool effects) {
    Mixer m;
    const std::array<const char*, 3> buses = {"musik", "sfx", "sprache"};
    for (std::size_t i = 0; i < voices; ++i) {
        Voice v;
        v.samples = resample(Sample::noise_burst(i, 2.0f, 0.2f).samples, RATE);
        v.bus = buses[i % buses.size()];
        v.looping = true;
        v.pan = Pan::from_position(static_cast<float>(i % 9) / 4.0f - 1.0f);
        // A third plays at another pitch, so the interpolating step is part of the cost.
        if (i % 3 == 2) v.pitch = 1.25f;
        m.play(std::move(v));
    }
    m.bus_volumes = {{"musik", 0.6f}, {"sfx", 0.9f}, {"sprache", 1.0f}};
    if (effects) {
        m.bus_effects["sfx"].push(Delay(RATE / 8, 0.4f, 0.3f, 1.0f));
        m.set_master_effects(EffectChain::with({}, Reverb::room()));
    }
    return m;
}

void mix_blocks(benchmark::State& state, bool effects) {
    Mixer m = mixer_with(static_cast<std::size_t>(state.range(0)), effects);
    std::vector<Frame> out(BLOCK);
    for (auto _ : state) {
        m.render(out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * BLOCK / RATE;
    state.counters["realtime_x"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}

void BM_MixWithTwoChains(benchmark::State& state) {
    mix_blocks(state, true);
}
void BM_MixPlain(benchmark::State& state) {
    mix_blocks(state, false);
}

BENCHMARK(BM_MixWithTwoChains)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_MixPlain)->Arg(16)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
