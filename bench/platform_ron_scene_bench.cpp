// The RON library on a generated scene-like document of about 50 MB (125 000 node records):
// parse into the generic value tree, parse into typed records through field tables, and the
// pretty write; then two shapes that once took far longer than they should: a string of many
// escapes and a long list of zeros. Each run of an operation is timed alone (the destruction of
// its result stays outside) on this thread's CPU clock; the figures are the median of the runs
// as MB/s (10^6 bytes) and the peak of live heap memory one run added, in the allocator's
// usable sizes, plus the text it works on. When TALVEX_RON_PEER names the reference RON
// library's peer program (bench/ron_peer, built by scripts/bench where cargo is present), it
// runs the same operation on the same text as often in the same run, timed the same way, its
// peak being its process's most resident memory (the text and its runtime with it: the crate
// runs on the plain system allocator, as its users run it, with nothing counted); its figures
// stand beside ours as ref_MB/s and ref_peak_MiB, and `time_ratio` and
// `peak_ratio` are ours over its (below 1: ours is faster, smaller). The two parses are also
// measured as a program meets them once: a whole fresh process that reads the file, parses it
// and exits, beside the peer program doing the same (see BM_ReadOnceProcess), and so are typed
// reads of four documents the scene's tuning never saw (bench/ron_documents.hpp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/ron_documents.hpp"
#include "bench/ron_scene.hpp"
#include "build_paths.hpp"
#include "child_output.hpp"
#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/scene/prefab.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"

// Live heap bytes, counted by replacing the global allocation functions of this program.
namespace {
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_alloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const std::size_t now = live_bytes += malloc_usable_size(p);
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void counted_free(void* p) {
    if (!p) return;
    live_bytes -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

namespace {

using bench::ron_scene::Node;
using bench::ron_scene::NodeKind;
using bench::ron_scene::read_value;
using bench::ron_scene::Scene;
using bench::ron_scene::scene_record;
using platform_ron::Reader;

// A scene as a level editor leaves one: names in the styles of several tools and people
// (German words, spaces, dots, a quote now and then), a hierarchy in which most nodes hang below
// one of the nodes just before them, world positions with all the digits of a float (some snapped
// to a grid), rotations about the up axis or any axis, mostly unit scales, and up to four tags.
Scene generate() {
    static const char* const STEMS[] = {"Fels",        "tree_oak",     "Brücke",       "SM_Wall_Corner",
                                        "light.fill",  "Kamera Nord",  "crate",        "Ruine_Süd",
                                        "spawn_point", "Wasserfall",   "rock-cluster", "LOD0_Tower",
                                        "Zaun",        "barrel_metal", "Tor \"Ost\"",  "grass_patch"};
    static const char* const SEPARATORS[] = {"_", ".", " ", " (", "-"};
    static const char* const TAGS[] = {
        "static",   "rock",  "shadow", "lod",     "collider", "water", "tree",        "nav",
        "occluder", "decal", "audio",  "trigger", "Gebäude",  "night", "editor_only", "destructible"};
    static const char* const MESH_DIRS[] = {"meshes/rocks/", "meshes/vegetation/trees/", "props/",
                                            "architecture/ruins/", "meshes/"};
    Scene scene;
    scene.version = 3;
    std::uint32_t x = 2024;
    const auto next = [&] { return x = x * 1664525u + 1013904223u; };
    // In [0, 1) with 24 bits, so that products keep a float's full mantissa.
    const auto unit = [&] { return static_cast<double>(next() >> 8) / 16777216.0; };
    for (std::uint64_t i = 0; i < 125000; ++i) {
        Node n;
        n.id = i + 1;
        const char* sep = SEPARATORS[next() % 5];
        n.name =
            std::string(STEMS[next() % 16]) + sep + std::to_string(next() % (next() % 3 == 0 ? 20 : 5000));
        if (sep[1] == '(') n.name += ')';
        if (i > 0 && next() % 10 != 0) n.parent = i - std::min<std::uint64_t>(i - 1, next() % 64);
        const std::uint32_t k = next() % 20;
        n.kind = k < 12   ? NodeKind::Mesh
                 : k < 17 ? NodeKind::Empty
                 : k < 19 ? NodeKind::Light
                          : NodeKind::Camera;
        const bool snapped = next() % 4 == 0;
        for (float& t : n.position) {
            const double at = unit() * 3000.0 - 1500.0;
            t = static_cast<float>(snapped ? std::round(at * 4.0) / 4.0 : at);
        }
        n.position[1] = static_cast<float>(n.position[1] / 20.0f);
        const double angle = unit() * 6.283185307179586;
        if (next() % 3 != 0) {
            n.rotation = {0.0f, static_cast<float>(std::sin(angle / 2)), 0.0f,
                          static_cast<float>(std::cos(angle / 2))};
        } else {
            const double ax = unit() - 0.5, ay = unit() - 0.5, az = unit() - 0.5;
            const double norm = std::sqrt(ax * ax + ay * ay + az * az) + 1e-9, s = std::sin(angle / 2) / norm;
            n.rotation = {static_cast<float>(ax * s), static_cast<float>(ay * s), static_cast<float>(az * s),
                          static_cast<float>(std::cos(angle / 2))};
        }
        const std::uint32_t scaled = next() % 10;
        if (scaled >= 7) n.scale.fill(static_cast<float>(0.5 + unit() * 1.5));
        if (scaled == 9) n.scale[1] = static_cast<float>(0.5 + unit() * 3.0);
        if (n.kind == NodeKind::Mesh) {
            n.mesh = std::string(MESH_DIRS[next() % 5]) + STEMS[next() % 16];
            n.mesh += "_" + std::to_string(next() % 500) + ".skm";
        }
        const std::uint32_t t = next() % 20;
        for (std::uint32_t count = t < 6 ? 0 : t < 13 ? 1 : t < 17 ? 2 : t < 19 ? 3 : 4; count > 0; --count)
            n.tags.push_back(TAGS[next() % 16]);
        scene.nodes.push_back(std::move(n));
    }
    return scene;
}

const Scene& scene() {
    static const Scene s = generate();
    return s;
}

std::string write_pretty(const Scene& s) {
    platform_ron::Writer w(platform_ron::pretty("\n", true));
    scene_record().write(w, s);
    return w.finish().value();
}

const std::string& document() {
    static const std::string text = write_pretty(scene());
    return text;
}

// One operation's figures: the median CPU seconds of a run, and the most heap a run added
// plus the bytes of text it works on.
struct Figures {
    double seconds = 0;
    std::size_t peak = 0;
};

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// Runs the peer program on `text` for `operation`, as many runs as ours took; nothing without
// a peer, or (with the benchmark skipped) when it fails.
std::optional<Figures> run_peer(benchmark::State& state, const char* operation, const std::string& text) {
    const char* peer = std::getenv("TALVEX_RON_PEER");
    if (!peer || !*peer) return std::nullopt;
    const auto file =
        std::filesystem::temp_directory_path() / ("talvex_ron_peer_" + std::to_string(getpid()) + ".ron");
    if (!engine_core::write_file_atomically(file, text)) {
        state.SkipWithError("the peer's text does not write");
        return std::nullopt;
    }
    std::string path = file.string();
    std::string runs = std::to_string(state.iterations());
    char* argv[] = {const_cast<char*>(peer), const_cast<char*>(operation), path.data(), runs.data(), nullptr};
    const std::optional<std::string> answer = bench::output_of(peer, argv, environ);
    std::filesystem::remove(file);
    Figures f;
    if (!answer || std::sscanf(answer->c_str(), "%lf %zu", &f.seconds, &f.peak) != 2 || f.seconds <= 0) {
        state.SkipWithError("the peer program failed");
        return std::nullopt;
    }
    return f;
}

double mib(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Our figures over `bytes` of text, then the peer's on `peer_text` and the ratios.
void report(benchmark::State& state, const Figures& ours, std::size_t bytes, const char* operation,
            const std::string& peer_text) {
    const double mb = static_cast<double>(bytes) / 1e6;
    state.counters["doc_MB"] = mb;
    state.counters["MB/s"] = mb / ours.seconds;
    state.counters["peak_MiB"] = mib(ours.peak);
    const auto peer = run_peer(state, operation, peer_text);
    if (!peer) return;
    state.counters["ref_MB/s"] = mb / peer->seconds;
    state.counters["ref_peak_MiB"] = mib(peer->peak);
    state.counters["time_ratio"] = ours.seconds / peer->seconds;
    state.counters["peak_ratio"] = static_cast<double>(ours.peak) / static_cast<double>(peer->peak);
}

// Runs `op` once per iteration under the CPU clock and the heap counter, on `held` bytes of
// text; what it returns is destroyed after its run is timed.
template <class Op>
Figures measure(benchmark::State& state, std::size_t held, Op op) {
    std::vector<double> times;
    std::size_t added = 0;
    for (auto _ : state) {
        const std::size_t base = live_bytes.load();
        peak_bytes = base;
        const double start = thread_cpu_seconds();
        auto result = op();
        const double seconds = thread_cpu_seconds() - start;
        added = std::max(added, peak_bytes.load() - base);
        if (!result) state.SkipWithError("the text does not read");
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    return {median(std::move(times)), added + held};
}

void BM_SceneParseGeneric(benchmark::State& state) {
    const std::string& text = document();
    const Figures ours = measure(state, text.size(), [&] { return read_value(text); });
    report(state, ours, text.size(), "generic", text);
}

void BM_SceneParseTyped(benchmark::State& state) {
    const std::string& text = document();
    const Figures ours = measure(state, text.size(), [&] {
        auto s = bench::ron_scene::read_scene(text);
        if (s && s->nodes.size() != scene().nodes.size()) engine_core::fault("the scene lost nodes");
        return s;
    });
    report(state, ours, text.size(), "typed", text);
}

void BM_SceneWritePretty(benchmark::State& state) {
    const Scene& s = scene();
    const Figures ours = measure(state, 0, [&] { return std::optional<std::string>(write_pretty(s)); });
    report(state, ours, document().size(), "write", document());
}

// One string of 800 000 `\n` escapes: read in one scan, it takes milliseconds.
void BM_StringOfEscapes(benchmark::State& state) {
    std::string text = "\"";
    for (int i = 0; i < 800000; ++i) text += "\\n";
    text += "\"";
    const Figures ours = measure(state, text.size(), [&] {
        return platform_ron::read_document<std::string>(text, [](Reader& r) { return r.read_string(); });
    });
    report(state, ours, text.size(), "generic", text);
}

void BM_ListOfZeros(benchmark::State& state) {
    std::string text = "[";
    for (int i = 0; i < 5000000; ++i) text += "0,";
    text += "]";
    const Figures ours = measure(state, text.size(), [&] { return read_value(text); });
    report(state, ours, text.size(), "generic", text);
}

// --- a whole process ----------------------------------------------------------------------------
//
// A scene is read once per process, so the figure that counts is a program that reads the text,
// parses it once and exits: ours is `platform_ron_read_once`, a program built as the game's is
// (the C++ runtime inside it, no benchmark library), and the peer program with one run, each
// its own fresh process from a cold heap, taking turns, each leaving what it read to the
// kernel at its end rather than taking it apart. Each side's figure is the CPU
// time (user and system) of its whole process and its peak resident memory, from the kernel's
// account of the finished child; the medians and their ratios are the counters. Each runs with
// the allocator's default pages and again with huge pages for both sides (our reader asks for
// huge pages behind its large blocks under either, as the engine does; the peer's allocator
// gets them only under the second). The children are started by a small process of their own
// (this program with MEASURE_FLAG): the kernel starts a child's peak resident memory at that of
// the process that spawned it, which here holds the scene twice over.

constexpr const char* MEASURE_FLAG = "--measure";

// argv: MEASURE_FLAG PROGRAM ARGS...: runs the program to its end with its output on /dev/null
// and prints its CPU seconds and peak resident KiB.
int measure_main(char** argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    std::printf("%.6f %ld\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return 0;
}

struct ProcessFigures {
    double cpu_seconds = -1;
    double max_rss_mib = -1;
};

// Runs `argv` to its end through a measuring process; its CPU time and peak resident memory, or
// nothing when it fails.
std::optional<ProcessFigures> run_process(char* const* argv, char* const* envp) {
    std::vector<char*> measured{const_cast<char*>("/proc/self/exe"), const_cast<char*>(MEASURE_FLAG)};
    for (char* const* a = argv; *a; ++a) measured.push_back(*a);
    measured.push_back(nullptr);
    const std::optional<std::string> answer = bench::output_of(measured[0], measured.data(), envp);
    ProcessFigures f;
    long rss_kib = 0;
    if (!answer || std::sscanf(answer->c_str(), "%lf %ld", &f.cpu_seconds, &rss_kib) != 2)
        return std::nullopt;
    f.max_rss_mib = static_cast<double>(rss_kib) / 1024.0;
    return f;
}

// Both sides' allocator (glibc's malloc) backs its large blocks with huge pages under this
// setting; with it the pages a process touches cost far less than one fault each.
constexpr const char* HUGE_PAGES = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";

// This process's environment, with `HUGE_PAGES` in place of any tunables when asked.
std::vector<std::string> child_environment(bool huge_pages) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!huge_pages || std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env.emplace_back(*e);
    if (huge_pages) env.emplace_back(HUGE_PAGES);
    return env;
}

// The text each operation reads: the scene above, or one of the documents in other shapes.
const std::string& text_of(std::string_view operation) {
    namespace docs = bench::ron_documents;
    if (operation == "entities") {
        static const std::string text = docs::entity_scene_text();
        return text;
    }
    if (operation == "catalog") {
        static const std::string text = docs::catalog_text();
        return text;
    }
    if (operation == "terrain") {
        static const std::string text = docs::terrain_text();
        return text;
    }
    if (operation == "archive") {
        static const std::string text = docs::archive_text();
        return text;
    }
    return document();
}

// Whether the file, read as the process reads it, gives the same records as the text it was
// written from; the scene's operations are checked by the benchmarks above.
bool same_records(std::string_view operation, const std::string& text, const std::filesystem::path& path) {
    const auto file = engine_core::read_file(path);
    if (!file || *file != text) return false;
    const auto same = [](const auto& a, const auto& b) { return a && b && *a == *b; };
    if (operation == "entities")
        return same(engine_scene::EntityScene::from_ron_str(text),
                    engine_scene::EntityScene::from_ron_str(*file));
    if (operation == "catalog")
        return same(kalmor3d::catalog::read_catalog_rows(text), kalmor3d::catalog::read_catalog_rows(*file));
    if (operation == "terrain")
        return same(bench::ron_documents::read_terrain(text), bench::ron_documents::read_terrain(*file));
    if (operation == "archive") {
        const auto archive = bench::ron_documents::read_archive(text);
        return same(archive, bench::ron_documents::read_archive(*file)) && archive->regions.size() > 1;
    }
    return true;
}

void BM_ReadOnceProcess(benchmark::State& state, const char* operation, bool huge_pages) {
    const char* peer = std::getenv("TALVEX_RON_PEER");
    std::vector<std::string> env = child_environment(huge_pages);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto file =
        std::filesystem::temp_directory_path() / ("talvex_ron_once_" + std::to_string(getpid()) + ".ron");
    const std::string& text = text_of(operation);
    if (!engine_core::write_file_atomically(file, text)) {
        state.SkipWithError("the text does not write");
        return;
    }
    if (!same_records(operation, text, file)) {
        std::filesystem::remove(file);
        state.SkipWithError("the file does not read as its text does");
        return;
    }
    std::string ours_path = RON_READ_ONCE_PROGRAM, op = operation, path = file.string(), runs = "1",
                peer_path = peer ? peer : "";
    char* ours_argv[] = {ours_path.data(), op.data(), path.data(), nullptr};
    char* peer_argv[] = {peer_path.data(), op.data(), path.data(), runs.data(), nullptr};
    std::vector<double> cpu[2], rss[2];
    for (auto _ : state) {
        double both = 0;
        for (int side = 0; side < (peer_path.empty() ? 1 : 2); ++side) {
            const auto figures = run_process(side == 0 ? ours_argv : peer_argv, envp.data());
            if (!figures) {
                state.SkipWithError(side == 0 ? "our reading process failed" : "the peer program failed");
                break;
            }
            cpu[side].push_back(figures->cpu_seconds);
            rss[side].push_back(figures->max_rss_mib);
            both += figures->cpu_seconds;
        }
        state.SetIterationTime(both);
    }
    std::filesystem::remove(file);
    if (cpu[0].empty()) return;
    state.counters["cpu_s"] = median(cpu[0]);
    state.counters["max_rss_MiB"] = median(rss[0]);
    if (cpu[1].empty()) return;
    state.counters["ref_cpu_s"] = median(cpu[1]);
    state.counters["ref_max_rss_MiB"] = median(rss[1]);
    state.counters["time_ratio"] = median(cpu[0]) / median(cpu[1]);
    state.counters["peak_ratio"] = median(rss[0]) / median(rss[1]);
    std::fprintf(stderr,
                 "read once in a fresh process (%s, %.0f MB%s): CPU %.2f s / %.2f s = %.2fx (at most 0.50), "
                 "peak resident %.0f MiB / %.0f MiB = %.2fx (at most 0.80)\n",
                 operation, static_cast<double>(text.size()) / 1e6, huge_pages ? ", huge pages for both" : "",
                 median(cpu[0]), median(cpu[1]), median(cpu[0]) / median(cpu[1]), median(rss[0]),
                 median(rss[1]), median(rss[0]) / median(rss[1]));
}

// Odd run counts, so the median is one run's time.
BENCHMARK(BM_SceneParseGeneric)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_SceneParseTyped)->Unit(benchmark::kMillisecond)->Iterations(11)->UseManualTime();
BENCHMARK(BM_SceneWritePretty)->Unit(benchmark::kMillisecond)->Iterations(11)->UseManualTime();
BENCHMARK(BM_StringOfEscapes)->Unit(benchmark::kMillisecond)->Iterations(101)->UseManualTime();
BENCHMARK(BM_ListOfZeros)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
#define READ_ONCE(name, operation, huge_pages)                         \
    BENCHMARK_CAPTURE(BM_ReadOnceProcess, name, operation, huge_pages) \
        ->Unit(benchmark::kMillisecond)                                \
        ->Iterations(7)                                                \
        ->UseManualTime()
READ_ONCE(generic, "generic", false);
READ_ONCE(typed, "typed", false);
READ_ONCE(entities, "entities", false);
READ_ONCE(catalog, "catalog", false);
READ_ONCE(terrain, "terrain", false);
READ_ONCE(archive, "archive", false);
READ_ONCE(generic_huge_pages, "generic", true);
READ_ONCE(typed_huge_pages, "typed", true);
READ_ONCE(entities_huge_pages, "entities", true);
READ_ONCE(catalog_huge_pages, "catalog", true);
READ_ONCE(terrain_huge_pages, "terrain", true);
READ_ONCE(archive_huge_pages, "archive", true);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], MEASURE_FLAG) == 0) return measure_main(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
