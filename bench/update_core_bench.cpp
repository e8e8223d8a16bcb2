// The plan of an update over a release of 26 350 files (the size of the game's largest manifest,
// 4 MiB), half of them changed, against an installation that holds them all, beside the check it
// replaces: the path rule with a `symlink_status` per folder of every path and the path resolved
// from the root (`weakly_canonical`) for each. The plan does more (duplicates, file/folder
// clashes, the comparison with the installed hashes); it should still take well under the one
// second an update may spend on it, and far less than the old check. The sides take turns
// within each iteration; each side's time is the median of its thread CPU times, and the ratio
// is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/test_support/temp_dir.hpp"
#include "update_core/plan.hpp"

namespace {

namespace fs = std::filesystem;
using update_core::Manifest;

constexpr int FILES = 26350;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Side {
public:
    template <class F>
    void time(F&& run) {
        const double start = cpu_seconds();
        run();
        seconds_.push_back(cpu_seconds() - start);
    }
    double median() {
        std::sort(seconds_.begin(), seconds_.end());
        return seconds_.empty() ? 0.0 : seconds_[seconds_.size() / 2];
    }

private:
    std::vector<double> seconds_;
};

// The check the plan replaced, as it was: each folder of each path looked at, then the whole
// path and the root resolved.
bool old_check(const fs::path& root, std::string_view path) {
    if (update_core::manifest_path_problem(path)) return false;
    fs::path joined = root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        joined /= std::string(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(joined, ec))) return false;
        start = slash + 1;
    }
    std::error_code ec;
    const fs::path real_root = fs::weakly_canonical(root, ec);
    const fs::path real = fs::weakly_canonical(joined, ec);
    const fs::path rel = real.lexically_relative(real_root);
    return !ec && !rel.empty() && *rel.begin() != "..";
}

struct Installation {
    engine_test_support::TempDir root{"plan-bench"};
    Manifest installed;
    Manifest release;

    Installation() {
        for (int i = 0; i < FILES; ++i) {
            const std::string path = "data/set" + std::to_string(i % 40) + "/part" + std::to_string(i % 7) +
                                     "/asset-" + std::to_string(i) + ".bin";
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << i;
            const std::string old_hash = engine_pack::manifest::hash_bytes(engine_pack::as_bytes(path));
            installed.files.push_back({path, 8, old_hash});
            release.files.push_back({path, 8, i % 2 ? old_hash : std::string(64, 'a')});
        }
    }
};

Installation& installation() {
    static Installation once;
    return once;
}

void BM_PlanBesideTheOldCheck(benchmark::State& state) {
    Installation& in = installation();
    const update_core::LocalHashes hashes = update_core::hashes_of(in.installed);
    const update_core::PlanRules rules{.remove_dropped = true, .plan_packs = false, .writes = {}, .keep = {}};
    Side plan, old;
    for (auto _ : state) {
        plan.time([&] {
            auto planned = update_core::plan_release(in.root.path(), in.installed, hashes, in.release, rules);
            if (!planned || planned->fetch.files.size() != FILES / 2) state.SkipWithError("the plan failed");
            benchmark::DoNotOptimize(planned);
        });
        old.time([&] {
            for (const auto& file : in.release.files)
                if (!old_check(in.root.path(), file.path)) state.SkipWithError("the old check refused");
        });
    }
    const double ours = plan.median(), theirs = old.median();
    state.counters["plan_s"] = ours;
    state.counters["old_check_s"] = theirs;
    std::fprintf(stderr, "plan of %d files: %.3f s CPU, the old check %.3f s: %.1fx faster\n", FILES, ours,
                 theirs, ours > 0 ? theirs / ours : 0.0);
}
BENCHMARK(BM_PlanBesideTheOldCheck)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
