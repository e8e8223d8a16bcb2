// The largest maps: a flood fill, the checksum and a text round trip over 1024 x 1024 tiles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/assets/terrain.hpp"

namespace {

using namespace engine_assets;

constexpr std::uint32_t SIDE = 1024;

// Earth with cliff walls every 8 rows (one gap each) and resource scattered by a fixed rule,
// with heights and tiers, the same on every run.
Terrain big_map() {
    TerrainParts p{SIDE, SIDE, 2, 481516, {}, {}, {0, SIDE * SIDE - 1}, {}};
    p.ground.resize(std::size_t{SIDE} * SIDE, Ground::Earth);
    p.kalmor.resize(p.ground.size(), 0);
    for (std::uint32_t y = 0; y < SIDE; ++y)
        for (std::uint32_t x = 0; x < SIDE; ++x) {
            const std::uint32_t i = x + y * SIDE;
            if (y % 8 == 4 && x != (y * 37) % SIDE) p.ground[i] = Ground::Cliff;
            if ((i * 2654435761u) >> 28 == 0) p.kalmor[i] = static_cast<std::uint8_t>(i % 13);
        }
    for (std::uint32_t b = 5; b < SIDE * SIDE; b += 9973) p.blossoms.push_back(b);
    std::vector<std::uint8_t> heights(p.ground.size());
    std::vector<Tier> tiers(p.ground.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        heights[i] = static_cast<std::uint8_t>(i * 7);
        tiers[i] = Tier{static_cast<std::uint8_t>(i >> 12), static_cast<std::uint8_t>(i % 5)};
    }
    auto t = Terrain::from_parts(std::move(p));
    t = std::move(*t).with_elevation(std::move(heights));
    t = std::move(*t).with_tiers(std::move(tiers));
    return std::move(*t);
}

void BM_FloodFill1024(benchmark::State& state) {
    const Terrain t = big_map();
    for (auto _ : state) benchmark::DoNotOptimize(t.flood_from(0));
}
BENCHMARK(BM_FloodFill1024)->Unit(benchmark::kMillisecond);

void BM_Checksum1024(benchmark::State& state) {
    const Terrain t = big_map();
    for (auto _ : state) benchmark::DoNotOptimize(t.checksum());
}
BENCHMARK(BM_Checksum1024)->Unit(benchmark::kMillisecond);

void BM_WriteText1024(benchmark::State& state) {
    const Terrain t = big_map();
    for (auto _ : state) benchmark::DoNotOptimize(t.to_text());
}
BENCHMARK(BM_WriteText1024)->Unit(benchmark::kMillisecond);

void BM_ParseText1024(benchmark::State& state) {
    const std::string text = big_map().to_text();
    for (auto _ : state) benchmark::DoNotOptimize(Terrain::parse_text(text, "gross.txt"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseText1024)->Unit(benchmark::kMillisecond);

// One start per tile of a 256 x 256 map: the repeat check over a long list of distinct entries.
void BM_DistinctStarts65536(benchmark::State& state) {
    constexpr std::uint32_t side = 256;
    TerrainParts p{side, side, side * side, 0, {}, {}, {}, {0}};
    p.ground.resize(std::size_t{side} * side, Ground::Earth);
    p.kalmor.resize(p.ground.size(), 0);
    for (std::uint32_t i = 0; i < side * side; ++i) p.starts.push_back((i * 40503u) % (side * side));
    for (auto _ : state) benchmark::DoNotOptimize(Terrain::from_parts(p));
}
BENCHMARK(BM_DistinctStarts65536)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
