// The largest maps: a flood fill, the checksum and a text round trip over 1024 x 1024 tiles; and the
// baked forms against their sources: a 2048 x 2048 baked image against decoding the same PNG
// (both counted in pixel bytes, so their MB/s compare directly; baked should be at least 3x),
// and a 1024 x 1024 baked terrain against parsing its text map; and a 100 000-triangle model
// imported from GLB against loading its baked MDL0. The baked load's bound is the format's
// checksum, which runs byte after byte over the whole file: BM_BakedLoadVsChecksum times each
// baked load beside the checksum alone over the same bytes and prints the ratio (target: at most
// 1.3).
//
// BM_ImportGlbAsUsersMeetIt imports that model as a program does: in a process of its own, the
// file's bytes read first and then imported over and over, once with glibc's default heap (which
// hands large blocks back to the system between loads, so every load faults its pages in again)
// and once with its mmap and trim thresholds raised through GLIBC_TUNABLES (the heap keeps and
// reuses them). When TALVEX_GLB_PEER names a peer program, it runs by turns with ours in both
// settings, under the same environment, and the summary on standard error gives the ratio of
// median CPU times per load (target: at most 0.8). A peer speaks the protocol of this program's
// --import-glb-child: `PEER FILE LOADS` reads FILE, imports it LOADS times with tangents and
// prints each load's thread CPU seconds on a line of its own. Each child's page faults come from
// the kernel's account of it, per load with the process's start and the file's reading included.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_output.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/gltf_load.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/assets/terrain_bake.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/glb.hpp"
#include "median_reporter.hpp"

extern char** environ;

namespace {

// This thread's CPU time: the machine may be busy, and wall time would count the waits.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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

// A sprite-like picture: smooth shading with a hashed speckle, so PNG has some work to do.
engine_core::Rgba8Image big_image() {
    constexpr std::uint32_t side = 2048;
    std::vector<std::uint8_t> px(std::size_t{side} * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::size_t o = (std::size_t{y} * side + x) * 4;
            const std::uint32_t h = (x * 73856093u) ^ (y * 19349663u);
            px[o] = static_cast<std::uint8_t>(x / 8);
            px[o + 1] = static_cast<std::uint8_t>(y / 8);
            px[o + 2] = static_cast<std::uint8_t>((h >> 24) & 0x0f);
            px[o + 3] = (x / 64 + y / 64) % 3 == 0 ? 0 : 255;
        }
    return engine_core::Rgba8Image(side, side, std::move(px));
}

std::vector<std::uint8_t> png_bytes(const engine_core::Rgba8Image& image) {
    const auto path = std::filesystem::temp_directory_path() / ("bench_" + std::to_string(getpid()) + ".png");
    if (!image.save(path)) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

void BM_LoadBakedImage2048(benchmark::State& state) {
    const engine_core::Rgba8Image image = big_image();
    const Bytes baked = write_baked_image(image);
    for (auto _ : state) benchmark::DoNotOptimize(read_baked_image(baked, "bench.image"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.pixels.size()));
}
BENCHMARK(BM_LoadBakedImage2048)->Unit(benchmark::kMillisecond);

void BM_DecodePng2048(benchmark::State& state) {
    const engine_core::Rgba8Image image = big_image();
    const std::vector<std::uint8_t> png = png_bytes(image);
    for (auto _ : state) benchmark::DoNotOptimize(engine_core::Rgba8Image::from_png_bytes(png));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.pixels.size()));
}
BENCHMARK(BM_DecodePng2048)->Unit(benchmark::kMillisecond);

void BM_LoadBakedTerrain1024(benchmark::State& state) {
    const Bytes baked = *write_baked_terrain(big_map());
    for (auto _ : state) benchmark::DoNotOptimize(read_baked_terrain(baked, "bench.terrain"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * baked.size()));
}
BENCHMARK(BM_LoadBakedTerrain1024)->Unit(benchmark::kMillisecond);

// A 224 x 224 grid of quads (100 352 triangles) with normals, texture coordinates and indices.
const std::vector<std::uint8_t>& big_glb() {
    static const std::vector<std::uint8_t> glb = [] {
        constexpr std::uint32_t QUADS = 224, ROW = QUADS + 1;
        std::vector<float> positions, normals, uvs;
        for (std::uint32_t y = 0; y < ROW; ++y)
            for (std::uint32_t x = 0; x < ROW; ++x) {
                positions.insert(positions.end(), {float(x), 0.01f * float((x * y) % 7), float(y)});
                normals.insert(normals.end(), {0, 1, 0});
                uvs.insert(uvs.end(), {float(x) / QUADS, float(y) / QUADS});
            }
        std::vector<std::uint32_t> indices;
        for (std::uint32_t y = 0; y < QUADS; ++y)
            for (std::uint32_t x = 0; x < QUADS; ++x) {
                const std::uint32_t i = x + y * ROW;
                indices.insert(indices.end(), {i, i + ROW, i + 1, i + 1, i + ROW, i + ROW + 1});
            }
        engine_test_support::GlbWriter w;
        w.floats(positions, "VEC3");
        w.floats(normals, "VEC3");
        w.floats(uvs, "VEC2");
        w.u32s(indices, "SCALAR");
        return w.finish(
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}])");
    }();
    return glb;
}

void BM_ImportGlb100kTriangles(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load_glb(big_glb()));
}
BENCHMARK(BM_ImportGlb100kTriangles)->Unit(benchmark::kMillisecond);

// The child side: imports the file `loads` times, printing each load's CPU seconds.
int import_glb_child(const char* file, int loads) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    for (int i = 0; i < loads; ++i) {
        const double start = cpu_seconds();
        auto model = load_glb(bytes);
        if (!model || model->primitives.empty() || model->primitives[0].tangents.empty()) return 1;
        model = {};
        std::printf("%.9f\n", cpu_seconds() - start);
    }
    return 0;
}

// Runs `program` as a child over `file` with `tunables` (empty: glibc's defaults), adds its
// loads' CPU seconds to `seconds` and its page faults per load (the file's reading included) to
// `faults`; false when it fails.
bool run_import_child(const std::string& program, const std::string& file, int loads,
                      const std::string& tunables, std::vector<double>& seconds,
                      std::vector<double>& faults) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env_text.emplace_back(*e);
    if (!tunables.empty()) env_text.push_back("GLIBC_TUNABLES=" + tunables);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string flag = "--import-glb-child", path = file, count = std::to_string(loads);
    std::string name = program;
    const bool ours = program == "/proc/self/exe";
    std::vector<char*> argv{name.data()};
    if (ours) argv.push_back(flag.data());
    argv.insert(argv.end(), {path.data(), count.data(), nullptr});
    rusage usage{};
    const std::optional<std::string> answer = bench::output_of(name.c_str(), argv.data(), env.data(), &usage);
    if (!answer) return false;
    faults.push_back(static_cast<double>(usage.ru_minflt) / loads);
    std::size_t got = 0;
    for (const char* at = answer->c_str(); *at;) {
        char* end = nullptr;
        const double s = std::strtod(at, &end);
        if (end == at) break;
        seconds.push_back(s);
        ++got;
        at = end;
    }
    return got == static_cast<std::size_t>(loads);
}

// Argument: 0 glibc's default heap, 1 thresholds raised. Each iteration runs one child process
// of ours and one of the peer's (where there is one), by turns; the counters are the medians of
// every load's CPU time.
void BM_ImportGlbAsUsersMeetIt(benchmark::State& state) {
    constexpr int LOADS = 15;
    const bool reusing = state.range(0) == 1;
    // The largest the thresholds go: a 32 MiB mmap threshold and no trimming to speak of.
    const std::string tunables =
        reusing ? "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296" : "";
    const auto file =
        std::filesystem::temp_directory_path() / ("bench_grid_" + std::to_string(getpid()) + ".glb");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(big_glb().data()),
                  static_cast<std::streamsize>(big_glb().size()));
    }
    const char* peer = std::getenv("TALVEX_GLB_PEER");
    std::vector<double> ours, theirs, our_faults, their_faults;
    for (auto _ : state) {
        if (!run_import_child("/proc/self/exe", file.string(), LOADS, tunables, ours, our_faults)) {
            state.SkipWithError("our import child failed");
            break;
        }
        if (peer && *peer && !run_import_child(peer, file.string(), LOADS, tunables, theirs, their_faults)) {
            state.SkipWithError("the peer program failed");
            break;
        }
    }
    std::filesystem::remove(file);
    state.counters["ours_ms"] = bench::median(ours) * 1e3;
    state.counters["ours_faults_per_load"] = bench::median(our_faults);
    if (!theirs.empty()) {
        state.counters["peer_ms"] = bench::median(theirs) * 1e3;
        state.counters["peer_faults_per_load"] = bench::median(their_faults);
        state.counters["ours_over_peer"] = bench::median(ours) / bench::median(theirs);
    }
}
BENCHMARK(BM_ImportGlbAsUsersMeetIt)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LoadBakedModel100kTriangles(benchmark::State& state) {
    const Bytes baked = write_baked_model(*load_glb(big_glb()));
    for (auto _ : state) benchmark::DoNotOptimize(read_baked_model(baked, "grid.model"));
}
BENCHMARK(BM_LoadBakedModel100kTriangles)->Unit(benchmark::kMillisecond);

// Two minutes of stereo sound at 48 kHz: 11.5 million samples.
BakedSound long_sound() {
    BakedSound sound{1, 2, 48000, 16, {}};
    sound.samples.resize(std::size_t{48000} * 120 * 2);
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = static_cast<std::int16_t>((i * 2654435761u) >> 16);
    return sound;
}

// Argument: 0 image, 1 model, 2 sound, 3 terrain. Load and checksum alternate over the same
// baked bytes, so both see the same machine.
void BM_BakedLoadVsChecksum(benchmark::State& state) {
    const char* names[] = {"image 2048x2048", "model 100k triangles", "sound 2 min stereo",
                           "terrain 1024x1024"};
    const auto kind = state.range(0);
    Bytes baked;
    if (kind == 0) baked = write_baked_image(big_image());
    if (kind == 1) baked = write_baked_model(*load_glb(big_glb()));
    if (kind == 2) baked = write_baked_sound(long_sound());
    if (kind == 3) baked = *write_baked_terrain(big_map());
    const auto load = [&] {
        if (kind == 0) return read_baked_image(baked, "bench.image").has_value();
        if (kind == 1) return read_baked_model(baked, "bench.model").has_value();
        if (kind == 2) return read_baked_sound(baked, "bench.sound").has_value();
        return read_baked_terrain(baked, "bench.terrain").has_value();
    };
    const auto seconds = [](auto&& run) {
        const double start = cpu_seconds();
        run();
        return (cpu_seconds() - start);
    };
    double load_seconds = 0.0, checksum_seconds = 0.0;
    for (auto _ : state) {
        load_seconds += seconds([&] {
            if (!load()) std::abort();
        });
        checksum_seconds += seconds([&] { benchmark::DoNotOptimize(bytes_checksum(baked)); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_over_checksum"] = load_seconds / checksum_seconds;
    std::fprintf(stderr, "baked %s (%zu bytes): load %.2f ms, checksum alone %.2f ms, ratio %.2f\n",
                 names[kind], baked.size(), load_seconds * 1e3 / n, checksum_seconds * 1e3 / n,
                 load_seconds / checksum_seconds);
}
BENCHMARK(BM_BakedLoadVsChecksum)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--import-glb-child") == 0)
        return import_glb_child(argv[2], std::atoi(argv[3]));
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* settings[] = {"glibc's default heap", "heap thresholds raised"};
    for (int s = 0; s < 2; ++s) {
        const std::string name = "BM_ImportGlbAsUsersMeetIt/" + std::to_string(s);
        const double ours = reporter.counter(name, "ours_ms");
        if (ours < 0) continue;
        const double peer = reporter.counter(name, "peer_ms");
        const double faults = reporter.counter(name, "ours_faults_per_load");
        if (peer > 0)
            std::fprintf(stderr,
                         "GLB import, 100k triangles with tangents, %s: ours %.2f ms, peer %.2f ms, %.2fx; "
                         "page faults per load: ours %.0f, peer %.0f\n",
                         settings[s], ours, peer, ours / peer, faults,
                         reporter.counter(name, "peer_faults_per_load"));
        else
            std::fprintf(
                stderr,
                "GLB import, 100k triangles with tangents, %s: ours %.2f ms, %.0f page faults per load "
                "(no TALVEX_GLB_PEER)\n",
                settings[s], ours, faults);
    }
    benchmark::Shutdown();
    return 0;
}
