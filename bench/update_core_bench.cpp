// The plan of an update over a release of 26 350 files (as many as a manifest within its 4 MiB
// cap holds), half of them changed, against an installation that holds them all, beside the
// check it replaces: the path rule with a `symlink_status` per folder of every path and the path
// resolved from the root (`weakly_canonical`) for each. The plan does more (duplicates,
// file/folder clashes, the comparison with the installed hashes); it should still take well
// under the one second an update may spend on it, and far less than the old check. The sides
// take turns within each iteration; each side's time is the median of its thread CPU times, and
// the ratio is printed. Then the same release, signed, through each road's whole check: the
// launcher's plan (no cache, so the installed files are hashed) and the plug-in's dry run (the
// document read and verified, old swap leftovers swept). Run each alone under `/usr/bin/time -v`
// for its peak memory, which should stay within 64 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpu_side.hpp"
#include "engine/test_support/launcher_updater.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "plugins/update/file_set.hpp"
#include "update_core/plan.hpp"
#include "update_core/road.hpp"

namespace {

namespace fs = std::filesystem;
using update_core::Manifest;

constexpr int FILES = 26350;

using bench::Side;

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
    engine_test_support::TempDir home{"plan-bench"};
    // As deep as a player's installation usually lies: the old check resolved all of it per path.
    const fs::path root = home / "home/player/.local/share/games/kalmor";
    Manifest installed;
    Manifest release;

    Installation() {
        for (int i = 0; i < FILES; ++i) {
            const std::string path = std::to_string(i % 40) + "/" + std::to_string(i);
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << i;
            const std::string old_hash = engine_pack::manifest::hash_bytes(engine_pack::as_bytes(path));
            installed.files.push_back({path, 8, old_hash});
            release.files.push_back({path, 8, i % 2 ? old_hash : std::string(64, 'a')});
        }
        installed.built_at = 1;
        release.built_at = 2;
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
            auto planned = update_core::plan_release(in.root, in.installed, hashes, in.release, rules);
            if (!planned || planned->fetch.files.size() != FILES / 2) state.SkipWithError("the plan failed");
            benchmark::DoNotOptimize(planned);
        });
        old.time([&] {
            for (const auto& file : in.release.files)
                if (!old_check(in.root, file.path)) state.SkipWithError("the old check refused");
        });
    }
    const double ours = plan.median(), theirs = old.median();
    state.counters["plan_s"] = ours;
    state.counters["old_check_s"] = theirs;
    std::fprintf(stderr, "plan of %d files: %.3f s CPU, the old check %.3f s: %.1fx faster\n", FILES, ours,
                 theirs, ours > 0 ? theirs / ours : 0.0);
}
BENCHMARK(BM_PlanBesideTheOldCheck)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same check as each road runs it on the same release, signed: the launcher's plan without a
// cache (the installed files hashed), and the plug-in's dry run from a local `manifest.ron`
// (the document read and verified, old swap leftovers swept). Each should stay within a second.
constexpr const char* SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// A dry run fetches nothing.
class NoFetcher final : public update_core::FileFetcher {
public:
    update_core::Result<void> fetch(std::string_view, std::uint64_t, const update_core::ByteSink&) override {
        return engine_core::fail(engine_core::ErrorCode::INVALID_ARGUMENT, "a dry run fetched a file");
    }
};

void BM_LauncherPlan(benchmark::State& state) {
    Installation& in = installation();
    const Manifest release = *engine_pack::manifest::sign_manifest(in.release, SEED);
    const update_core::TrustConfig trust{std::string(KEY), true};
    NoFetcher none;
    for (auto _ : state) {
        // The launcher's road through the one update entry, as a dry run.
        auto held = update_core::hold_installation(in.root);
        if (!held) {
            state.SkipWithError(held.error().to_text().c_str());
            break;
        }
        update_core::test::ReleaseInHand source(in.root, release, none);
        const update_core::Road road = update_core::launcher_road(source, trust, {});
        update_core::UpdateRequest dry_run;
        dry_run.dry_run = true;
        auto plan = update_core::run_update(*held, road, dry_run);
        if (!plan || plan->plan.fetch.files.empty()) state.SkipWithError("the launcher's plan failed");
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_LauncherPlan)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PluginDryRun(benchmark::State& state) {
    Installation& in = installation();
    const fs::path source = in.home / "source";
    fs::create_directories(source);
    // Without its indentation, so that all 26 350 entries fit the document cap.
    const std::string pretty = *engine_pack::manifest::sign_manifest(in.release, SEED)->to_ron();
    std::string text;
    bool line_start = true;
    for (const char c : pretty) {
        if (line_start && c == ' ') continue;
        line_start = c == '\n';
        text += c;
    }
    std::ofstream(source / "manifest.ron") << text;
    std::ofstream(in.root / "manifest.ron") << *in.installed.to_ron();
    for (auto _ : state) {
        auto summary = update_plugin::perform_update_keyed(
            in.root, {.source = source.string(), .dry_run = true, .local_only = true, .key = KEY});
        if (!summary || summary->downloaded.size() != FILES / 2) {
            state.SkipWithError(summary ? "the plug-in planned another change"
                                        : update_plugin::error_text(summary.error()).c_str());
            break;
        }
        benchmark::DoNotOptimize(summary);
    }
    fs::remove(in.root / "manifest.ron");
}
BENCHMARK(BM_PluginDryRun)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
