// PNG reading into RGBA8: `Rgba8Image::from_png_bytes` beside libpng's simplified reader
// (`png_image_*` to PNG_FORMAT_RGBA) on the same bytes in memory, in the same run: a 4096x4096 and a
// 1024x1024 photo-like RGBA picture, and the game's own PNG files (one iteration reads them all).
// After the run it prints, per input, the median CPU time of ours over libpng's. On a busy machine
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true spreads both sides' runs
// over the same stretch of time.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "median_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Smooth light and colour over the picture, soft edges, a little grain and a varying alpha: it
// compresses about as a photograph does, not as flat colour or noise would.
Bytes photo_like_png(std::uint32_t side) {
    engine_core::Rgba8Image image(side, side, Bytes(std::size_t{side} * side * 4));
    std::uint32_t grain = 7;
    const double scale = 6.283185307179586 / side;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const double u = x * scale, v = y * scale;
            const double light = 0.5 + 0.25 * std::sin(1.3 * u + 0.7 * v) + 0.2 * std::cos(3.1 * v - 0.4 * u);
            const double edge = std::sin(9.0 * u) * std::sin(7.0 * v) > 0.3 ? 0.15 : 0.0;
            std::uint8_t* px = &image.pixels[image.offset(x, y)];
            for (int c = 0; c < 4; ++c) {
                grain = grain * 1664525u + 1013904223u;
                const double tint =
                    c == 3 ? 0.8 + 0.2 * std::sin(2.0 * u) : 0.8 + 0.2 * std::sin(c * 1.7 + u);
                const double value = 255.0 * (c == 3 ? tint : (light + edge) * tint) + (grain >> 29) - 3.5;
                px[c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
        }
    const fs::path path = fs::temp_directory_path() / ("engine_core_png_bench_" + std::to_string(::getpid()) +
                                                       "_" + std::to_string(side) + ".png");
    Bytes bytes;
    if (image.save(path)) bytes = read_bytes(path);
    std::error_code ignored;
    fs::remove(path, ignored);
    return bytes;
}

// Every PNG file in the game's folder, in a fixed order.
std::vector<Bytes> game_pngs() {
    std::vector<fs::path> paths;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(ENGINE_SOURCE_DIR) / "spiele/kalmor3d"))
        if (entry.is_regular_file() && entry.path().extension() == ".png") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> files;
    for (const fs::path& p : paths) files.push_back(read_bytes(p));
    return files;
}

// Each input is made when a benchmark first reads it, so a filtered run makes only its own.
const std::vector<Bytes>& input(int which) {
    if (which == 0) {
        static const std::vector<Bytes> large{photo_like_png(4096)};
        return large;
    }
    if (which == 1) {
        static const std::vector<Bytes> medium{photo_like_png(1024)};
        return medium;
    }
    static const std::vector<Bytes> game = game_pngs();
    return game;
}

constexpr const char* INPUT_NAMES[] = {"Photo4096", "Photo1024", "GamePngs"};

std::int64_t total_size(const std::vector<Bytes>& files) {
    std::int64_t total = 0;
    for (const Bytes& f : files) total += static_cast<std::int64_t>(f.size());
    return total;
}

void BM_Ours(benchmark::State& state, int which) {
    const auto& files = input(which);
    if (files.empty() || files.front().empty()) state.SkipWithError("no input");
    for (auto _ : state)
        for (const Bytes& f : files) {
            auto image = engine_core::Rgba8Image::from_png_bytes(f);
            if (!image) state.SkipWithError(image.error().message.c_str());
            benchmark::DoNotOptimize(image);
        }
    state.SetBytesProcessed(state.iterations() * total_size(files));
}

void BM_Libpng(benchmark::State& state, int which) {
    const auto& files = input(which);
    if (files.empty() || files.front().empty()) state.SkipWithError("no input");
    for (auto _ : state)
        for (const Bytes& f : files) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            bool ok = png_image_begin_read_from_memory(&image, f.data(), f.size()) != 0;
            image.format = PNG_FORMAT_RGBA;
            // Zero-filled as ours is, so both sides pay for the same buffer.
            std::vector<std::uint8_t> pixels(ok ? PNG_IMAGE_SIZE(image) : 0);
            ok = ok && png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
            if (!ok) state.SkipWithError(image.message);
            png_image_free(&image);
            benchmark::DoNotOptimize(pixels);
        }
    state.SetBytesProcessed(state.iterations() * total_size(files));
}

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int which = 0; which < 3; ++which) {
        const std::string name = INPUT_NAMES[which];
        benchmark::RegisterBenchmark(("BM_Ours" + name).c_str(), BM_Ours, which)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Libpng" + name).c_str(), BM_Libpng, which)
            ->Unit(benchmark::kMillisecond);
        reporter.add_ratio("ours_over_libpng", "BM_Ours" + name, "BM_Libpng" + name);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : INPUT_NAMES) {
        const double ours = reporter.seconds(std::string("BM_Ours") + name);
        const double peer = reporter.seconds(std::string("BM_Libpng") + name);
        if (ours > 0 && peer > 0)
            std::fprintf(stderr, "%-10s ours / libpng, median CPU times: %.3fx\n", name, ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}
