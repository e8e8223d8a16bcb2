// ChecksumHasher over 1 MiB of u32 values against a plain FNV-1a loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/checksum.hpp"

namespace {

std::vector<std::uint32_t> values() {
    std::vector<std::uint32_t> v(256 * 1024);
    std::uint32_t x = 12345;
    for (auto& e : v) e = x = x * 1664525u + 1013904223u;
    return v;
}

void BM_ChecksumHasherU32(benchmark::State& state) {
    const auto v = values();
    for (auto _ : state) {
        engine_core::ChecksumHasher h;
        for (std::uint32_t x : v) h.write_u32(x);
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(v.size() * 4));
}

void BM_PlainFnv1aSameBytes(benchmark::State& state) {
    const auto v = values();
    for (auto _ : state) {
        std::uint64_t s = 0xcbf29ce484222325ull;
        for (std::uint32_t x : v)
            for (int i = 0; i < 4; ++i) s = (s ^ ((x >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(v.size() * 4));
}

BENCHMARK(BM_ChecksumHasherU32);
BENCHMARK(BM_PlainFnv1aSameBytes);

}  // namespace

BENCHMARK_MAIN();
