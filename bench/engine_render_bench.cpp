// Sprite batch building on the CPU: sorting, culling and vertex expansion of 10k and 100k
// sprites from two sheets into a 1920x1080 target.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/render/sprite_batch.hpp"
#include "engine/render/sprite_sheet.hpp"
#include "engine/render/tile_atlas.hpp"

namespace {

using namespace engine_render;

std::vector<SpriteQuad> scattered(std::size_t count) {
    std::vector<SpriteQuad> quads(count);
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        h = (h ^ static_cast<std::uint32_t>(i)) * 16777619u;
        SpriteQuad& q = quads[i];
        q.x = static_cast<std::int32_t>(h % 2100) - 90;
        q.y = static_cast<std::int32_t>((h >> 11) % 1260) - 90;
        q.width = q.height = 64;
        q.key = {q.y + 64, q.x + 32, static_cast<std::uint8_t>(h >> 28), static_cast<std::uint32_t>(i)};
        q.cell = (h >> 5) % 48;
        q.sheet = static_cast<std::uint8_t>(i & 1);
        if (i % 7 == 0) q.transform.angle = 0.3f;
    }
    return quads;
}

void BM_SpriteBatchBuild(benchmark::State& state) {
    const std::vector<SpriteSheet> sheets = {TileAtlas(IsoGrid::new_(64, 32)).into_sheet(),
                                             TileAtlas(IsoGrid::new_(64, 32)).into_sheet()};
    const auto quads = scattered(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SpriteBatch b = SpriteBatch::build_multi(quads, sheets, 1920, 1080, false);
        benchmark::DoNotOptimize(b.vertices.data());
    }
    state.counters["sprites/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TileAtlasBuild(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TileAtlas(IsoGrid::new_(64, 32)).sheet().pixels.data());
}

BENCHMARK(BM_SpriteBatchBuild)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileAtlasBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
