// ChecksumHasher over 1 MiB of u32 values against a plain FNV-1a loop over the same bytes; and
// loading a large PNG file against decoding the same bytes already in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/image.hpp"

namespace {

// Two pairs of benchmarks, each pair working on the same data and reporting the same byte count,
// so their rates compare directly. The checksum pair hashes a fixed pseudo-random sequence that
// this function rebuilds identically for both, 256 * 1024 values of four bytes. The PNG pair
// shares one LargePng, which writes its picture to a temporary file, keeps the file's bytes in
// memory and removes the file when destroyed.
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
        // Feeds each value lowest byte first: 0x01020304 goes in as 04, 03, 02, 01.
        for (std::uint32_t x : v)
            for (int i = 0; i < 4; ++i) s = (s ^ ((x >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(v.size() * 4));
}

BENCHMARK(BM_ChecksumHasherU32);
BENCHMARK(BM_PlainFnv1aSameBytes);

// A 1600x1600 picture of noise with smooth bands: about 8 MB of PNG that barely compresses.
class LargePng {
public:
    LargePng() {
        engine_core::Rgba8Image image(1600, 1600, std::vector<std::uint8_t>(1600 * 1600 * 4));
        std::uint32_t x = 99;
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            // A row is 1600 * 4 = 6400 bytes, so i / 6400 is the row number, and the cast keeps
            // its low eight bits: row 300 flips the noise with 44. Every fourth byte is alpha,
            // held opaque.
            image.pixels[i] = static_cast<std::uint8_t>((i % 4 == 3) ? 255 : (x >> 24) ^ (i / 6400));
        }
        path_ = std::filesystem::temp_directory_path() /
                ("engine_core_bench_" + std::to_string(::getpid()) + ".png");
        // After a failed save the empty path tells the destructor to remove nothing, and bytes_
        // stays empty.
        if (!image.save(path_)) path_.clear();
        std::ifstream in(path_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~LargePng() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which in a destructor
        // would end the program.
        if (!path_.empty()) std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::filesystem::path path_;
    std::vector<std::uint8_t> bytes_;
};

const LargePng& large_png() {
    // Built on the first call and kept until exit, so repeated runs of either benchmark do not
    // encode the picture again. Callers fetch it before their timed loop, which keeps that cost
    // out of the figures.
    static const LargePng png;
    return png;
}

void BM_PngDecodeBytes(benchmark::State& state) {
    const auto& png = large_png();
    for (auto _ : state) {
        auto image = engine_core::Rgba8Image::from_png_bytes(png.bytes());
        if (!image) state.SkipWithError("the PNG did not decode");
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.bytes().size()));
}
void BM_PngLoadFile(benchmark::State& state) {
    const auto& png = large_png();
    for (auto _ : state) {
        auto image = engine_core::Rgba8Image::load(png.path());
        if (!image) state.SkipWithError("the PNG did not load");
        benchmark::DoNotOptimize(image);
    }
    // Counts compressed file bytes, as the decode benchmark does, not the 10 240 000 bytes of
    // pixels.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.bytes().size()));
}
BENCHMARK(BM_PngDecodeBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
