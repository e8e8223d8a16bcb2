// The entity store against a small sparse-set store of the kind general-purpose ECS libraries
// use (one dense array per component, a sparse index from entity to dense slot, removal by
// swapping the last element in), on the same workloads at 1 000, 100 000 and 1 000 000
// entities: spawning with two components (and with three; the store also the old way, one insert
// after another, as the reference its one-step spawn is measured against), a two-component query updating in
// place, removing and re-adding a component on 1 000 spread entities (alone, and followed by a query that
// then sees the changed rows), despawning the 1 000 lowest ids, and despawning every entity in id order, all
// in this one process. Spawning a million entities and despawning the 1 000 lowest are also measured
// as a program meets them, each side in a fresh process of its own under the same page settings
// (huge pages for neither, and for both; see BM_Fresh). The summary, on standard error, prints each
// store/peer ratio of median CPU times and the despawn-everything cost per entity; the ratios are
// also counters of the benchmarks.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/median_reporter.hpp"
#include "engine/core/checksum.hpp"
#include "engine/ecs/world.hpp"

namespace {

using engine_ecs::EntityId;
using engine_ecs::World;

struct Pos {
    static constexpr std::string_view REGISTRY_NAME = "bench::Pos";
    float x = 0, y = 0, z = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
        h.write_f32(z);
    }
};
struct Vel {
    static constexpr std::string_view REGISTRY_NAME = "bench::Vel";
    float x = 0, y = 0, z = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
        h.write_f32(z);
    }
};

struct Tag {
    static constexpr std::string_view REGISTRY_NAME = "bench::Tag";
    std::uint32_t value = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u32(value); }
};

// --- the peer --------------------------------------------------------------------------------

constexpr std::uint32_t ABSENT = UINT32_MAX;

template <class T>
class SparseSet {
public:
    bool has(std::uint32_t e) const { return e < sparse_.size() && sparse_[e] != ABSENT; }
    T& get(std::uint32_t e) { return values_[sparse_[e]]; }
    void emplace(std::uint32_t e, T value) {
        if (e >= sparse_.size()) sparse_.resize(std::size_t{e} + 1, ABSENT);
        sparse_[e] = static_cast<std::uint32_t>(dense_.size());
        dense_.push_back(e);
        values_.push_back(value);
    }
    T take(std::uint32_t e) {
        const std::uint32_t slot = sparse_[e];
        T value = values_[slot];
        const std::uint32_t last = dense_.back();
        dense_[slot] = last;
        values_[slot] = values_.back();
        sparse_[last] = slot;
        dense_.pop_back();
        values_.pop_back();
        sparse_[e] = ABSENT;
        return value;
    }
    void erase(std::uint32_t e) {
        if (has(e)) take(e);
    }
    const std::vector<std::uint32_t>& entities() const { return dense_; }
    std::vector<T>& values() { return values_; }

private:
    std::vector<std::uint32_t> sparse_;
    std::vector<std::uint32_t> dense_;
    std::vector<T> values_;
};

struct Peer {
    std::vector<std::uint32_t> generations;
    std::vector<std::uint32_t> free;
    SparseSet<Pos> pos;
    SparseSet<Vel> vel;
    SparseSet<Tag> tag;

    EntityId spawn() {
        if (!free.empty()) {
            const std::uint32_t index = free.back();
            free.pop_back();
            return EntityId{index, generations[index]};
        }
        generations.push_back(0);
        return EntityId{static_cast<std::uint32_t>(generations.size() - 1), 0};
    }
    void despawn(EntityId id) {
        pos.erase(id.index);
        vel.erase(id.index);
        tag.erase(id.index);
        ++generations[id.index];
        free.push_back(id.index);
    }
    // Walks the Vel pool and looks Pos up through the sparse index, as a two-type view does.
    void update() {
        const std::vector<std::uint32_t>& es = vel.entities();
        std::vector<Vel>& vs = vel.values();
        for (std::size_t i = 0; i < es.size(); ++i) {
            if (!pos.has(es[i])) continue;
            Pos& p = pos.get(es[i]);
            p.x += vs[i].x;
            p.y += vs[i].y;
            p.z += vs[i].z;
        }
    }
};

// --- shared set-up ---------------------------------------------------------------------------

struct Store {
    World world;
    std::vector<EntityId> ids;
    void spawn(std::uint32_t n) {
        (void)world.register_<Pos>();
        (void)world.register_<Vel>();
        ids.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            ids.push_back(*world.spawn_with(Pos{float(i), 0, 0}, Vel{1, 0.5f, 0}));
    }
    void spawn3(std::uint32_t n) {
        (void)world.register_<Pos>();
        (void)world.register_<Vel>();
        (void)world.register_<Tag>();
        ids.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            ids.push_back(*world.spawn_with(Pos{float(i), 0, 0}, Vel{1, 0.5f, 0}, Tag{i}));
    }
    void update() {
        world.for_each<Pos, Vel>([](EntityId, Pos& p, const Vel& v) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        });
    }
};

struct PeerStore {
    Peer peer;
    std::vector<EntityId> ids;
    void spawn(std::uint32_t n) {
        ids.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const EntityId e = peer.spawn();
            peer.pos.emplace(e.index, Pos{float(i), 0, 0});
            peer.vel.emplace(e.index, Vel{1, 0.5f, 0});
            ids.push_back(e);
        }
    }
    void spawn3(std::uint32_t n) {
        ids.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const EntityId e = peer.spawn();
            peer.pos.emplace(e.index, Pos{float(i), 0, 0});
            peer.vel.emplace(e.index, Vel{1, 0.5f, 0});
            peer.tag.emplace(e.index, Tag{i});
            ids.push_back(e);
        }
    }
    void update() { peer.update(); }
};

// The store spawning as it did before it took the components together: an empty entity, then
// one insert per component, each moving the row to the next table.
struct StoreByInserts {
    World world;
    std::vector<EntityId> ids;
    void spawn(std::uint32_t n) {
        (void)world.register_<Pos>();
        (void)world.register_<Vel>();
        ids.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const EntityId e = world.spawn();
            (void)world.insert(e, Pos{float(i), 0, 0});
            (void)world.insert(e, Vel{1, 0.5f, 0});
            ids.push_back(e);
        }
    }
    void spawn3(std::uint32_t n) {
        (void)world.register_<Pos>();
        (void)world.register_<Vel>();
        (void)world.register_<Tag>();
        ids.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const EntityId e = world.spawn();
            (void)world.insert(e, Pos{float(i), 0, 0});
            (void)world.insert(e, Vel{1, 0.5f, 0});
            (void)world.insert(e, Tag{i});
            ids.push_back(e);
        }
    }
};

constexpr std::uint32_t CHANGED = 1000;

// Spread out: consecutive picks are 7919 indices apart, all distinct below a million.
std::uint32_t spread(std::uint32_t k, std::uint32_t n) {
    return static_cast<std::uint32_t>((std::uint64_t{k} * 7919u) % n);
}

void churn(Store& s) {
    const auto n = static_cast<std::uint32_t>(s.ids.size());
    for (std::uint32_t k = 0; k < CHANGED; ++k) {
        const EntityId e = s.ids[spread(k, n)];
        auto v = s.world.remove<Vel>(e);
        (void)s.world.insert(e, **v);
    }
}
void churn(PeerStore& s) {
    const auto n = static_cast<std::uint32_t>(s.ids.size());
    for (std::uint32_t k = 0; k < CHANGED; ++k) {
        const std::uint32_t e = s.ids[spread(k, n)].index;
        const Vel v = s.peer.vel.take(e);
        s.peer.vel.emplace(e, v);
    }
}
void despawn(Store& s, EntityId id) {
    (void)s.world.despawn(id);
}
void despawn(PeerStore& s, EntityId id) {
    s.peer.despawn(id);
}

// The thread's CPU time, so that a busy machine's waits do not count.
struct Clock {
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};
double seconds_since(double t0) {
    return Clock::now() - t0;
}

// --- the workloads, one template for both stores -----------------------------------------------

// `Spawn` is the store's spawn of two components (`spawn`) or three (`spawn3`).
template <class S, void (S::*Spawn)(std::uint32_t)>
void BM_Spawn(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        S s;
        (s.*Spawn)(n);
        state.SetIterationTime(seconds_since(t0));
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class S>
void BM_Query(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    S s;
    s.spawn(n);
    for (auto _ : state) {
        s.update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class S>
void BM_Churn(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    S s;
    s.spawn(n);
    for (auto _ : state) churn(s);
    state.SetItemsProcessed(state.iterations() * CHANGED * 2);
}

// The same changes, then a query that sees them: the store settles its rows here.
template <class S>
void BM_ChurnQuery(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    S s;
    s.spawn(n);
    for (auto _ : state) {
        churn(s);
        s.update();
        benchmark::ClobberMemory();
    }
}

// The first ids of the store's list, copied out before the timed part: the first read of a
// million-id list after the spawn costs as much as the first touch of a table (see BM_Fresh), and
// the list is the benchmark's, not either store's.
std::vector<EntityId> lowest_ids(const std::vector<EntityId>& ids) {
    return {ids.begin(), ids.begin() + std::min<std::size_t>(CHANGED, ids.size())};
}

template <class S>
void BM_DespawnLowest(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        S s;
        s.spawn(n);
        const std::vector<EntityId> lowest = lowest_ids(s.ids);
        const auto t0 = Clock::now();
        for (EntityId id : lowest) despawn(s, id);
        state.SetIterationTime(seconds_since(t0));
    }
    state.SetItemsProcessed(state.iterations() * std::min(CHANGED, n));
}

template <class S>
void BM_DespawnAll(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        S s;
        s.spawn(n);
        const auto t0 = Clock::now();
        for (EntityId id : s.ids) despawn(s, id);
        state.SetIterationTime(seconds_since(t0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// --- a fresh process per sample ----------------------------------------------------------------
//
// Spawning a million entities and then despawning the 1 000 lowest, as a program meets it once:
// in a process of its own, from a cold heap, both sides under the same page settings. The
// despawns are few and cheap; what varies is the first touch of each table after the spawn. On a
// virtual machine that shadows the page tables, a process that has since moved, unmapped or
// filled a large block (a growing vector frees its old one) pays from a few to a few hundred
// microseconds per 2 MiB at its next touch, with no page fault. So a side's despawn time follows
// the number of tables it touches, and one sample says little: the figures are medians of many
// processes, the sides taking turns. "plain":
// no huge pages for either (the process has transparent huge pages switched off, so the store's
// advice does nothing); "huge": huge pages for both (the store advises its large tables, the C
// allocator the peer builds on is told to by its tunable). The child prints the thread CPU
// seconds of each part.

constexpr std::uint32_t FRESH_ENTITIES = 1000000;
constexpr const char* CHILD_FLAG = "--spawn-child";

struct Parts {
    double spawn = -1;
    double despawn = -1;
};

template <class S>
Parts run_parts(bool three) {
    S s;
    const auto t0 = Clock::now();
    if (three)
        s.spawn3(FRESH_ENTITIES);
    else
        s.spawn(FRESH_ENTITIES);
    Parts parts;
    parts.spawn = seconds_since(t0);
    const std::vector<EntityId> lowest = lowest_ids(s.ids);
    const auto t1 = Clock::now();
    for (EntityId id : lowest) despawn(s, id);
    parts.despawn = seconds_since(t1);
    benchmark::DoNotOptimize(s);
    return parts;
}

// argv: CHILD_FLAG side kind pages.
int child_main(char** argv) {
    const std::string side = argv[2], kind = argv[3], pages = argv[4];
    if (pages == "plain" && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) return 2;
    const bool three = kind == "spawn3";
    const Parts parts = side == "store" ? run_parts<Store>(three) : run_parts<PeerStore>(three);
    std::printf("%.9f %.9f\n", parts.spawn, parts.despawn);
    return 0;
}

// This program again as a child with `side`, `kind` and `pages`; its two figures.
Parts run_child(const char* side, const char* kind, const char* pages) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env.emplace_back(*e);
    if (std::strcmp(pages, "huge") == 0) env.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", flag = CHILD_FLAG, a = side, b = kind, c = pages;
    char* args[] = {self.data(), flag.data(), a.data(), b.data(), c.data(), nullptr};
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Parts parts;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf", &parts.spawn, &parts.despawn) != 2)
        std::abort();
    return parts;
}

// The store and the peer take turns, each in a fresh process, so that a busy machine slows them
// alike, and which of them goes first alternates; the counters are each side's median and their
// ratio.
void BM_Fresh(benchmark::State& state, const char* kind, const char* pages) {
    std::vector<double> spawn[2], despawn[2];
    int first = 0;
    for (auto _ : state) {
        double both = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (first + turn) % 2;
            const Parts parts = run_child(side == 0 ? "store" : "peer", kind, pages);
            spawn[side].push_back(parts.spawn);
            despawn[side].push_back(parts.despawn);
            both += parts.spawn + parts.despawn;
        }
        first = 1 - first;
        state.SetIterationTime(both);
    }
    state.counters["store_spawn_ms"] = bench::median(spawn[0]) * 1e3;
    state.counters["peer_spawn_ms"] = bench::median(spawn[1]) * 1e3;
    state.counters["spawn_store_over_peer"] = bench::median(spawn[0]) / bench::median(spawn[1]);
    state.counters["store_despawn_us"] = bench::median(despawn[0]) * 1e6;
    state.counters["peer_despawn_us"] = bench::median(despawn[1]) * 1e6;
    state.counters["despawn_store_over_peer"] = bench::median(despawn[0]) / bench::median(despawn[1]);
}

constexpr std::int64_t SIZES[] = {1000, 100000, 1000000};

// Workloads that rebuild the world every iteration run a fixed, small number of times at the
// large sizes, so the default run stays short.
std::int64_t rebuild_iterations(std::int64_t n) {
    return n >= 1000000 ? 3 : n >= 100000 ? 10 : 200;
}

// A workload that builds its world in every iteration and times only its own part.
void register_rebuilt(const char* name, void (*fn)(benchmark::State&), std::int64_t n) {
    benchmark::RegisterBenchmark(name, fn)->Arg(n)->UseManualTime()->Iterations(rebuild_iterations(n));
}

// Despawning the lowest ids at the large sizes: one world per repetition and the median of them,
// since a single first touch of a table can outweigh the rest of a sample (see BM_Fresh).
void register_lowest(const char* name, void (*fn)(benchmark::State&), std::int64_t n) {
    if (n < 100000) return register_rebuilt(name, fn, n);
    benchmark::RegisterBenchmark(name, fn)
        ->Arg(n)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(n >= 1000000 ? 9 : 11)
        ->ReportAggregatesOnly(true);
}

void register_all() {
    for (const char* kind : {"spawn", "spawn3"})
        for (const char* pages : {"plain", "huge"})
            benchmark::RegisterBenchmark((std::string("Fresh/") + kind + "/" + pages).c_str(), BM_Fresh, kind,
                                         pages)
                ->UseManualTime()
                ->Iterations(15)
                ->Unit(benchmark::kMillisecond);
    for (std::int64_t n : SIZES) {
        register_rebuilt("Spawn/store", BM_Spawn<Store, &Store::spawn>, n);
        register_rebuilt("Spawn/peer", BM_Spawn<PeerStore, &PeerStore::spawn>, n);
        register_rebuilt("SpawnByInserts/store", BM_Spawn<StoreByInserts, &StoreByInserts::spawn>, n);
        register_rebuilt("Spawn3/store", BM_Spawn<Store, &Store::spawn3>, n);
        register_rebuilt("Spawn3/peer", BM_Spawn<PeerStore, &PeerStore::spawn3>, n);
        register_rebuilt("Spawn3ByInserts/store", BM_Spawn<StoreByInserts, &StoreByInserts::spawn3>, n);
        benchmark::RegisterBenchmark("Query/store", BM_Query<Store>)->Arg(n);
        benchmark::RegisterBenchmark("Query/peer", BM_Query<PeerStore>)->Arg(n);
        benchmark::RegisterBenchmark("Churn/store", BM_Churn<Store>)->Arg(n);
        benchmark::RegisterBenchmark("Churn/peer", BM_Churn<PeerStore>)->Arg(n);
        benchmark::RegisterBenchmark("ChurnQuery/store", BM_ChurnQuery<Store>)->Arg(n);
        benchmark::RegisterBenchmark("ChurnQuery/peer", BM_ChurnQuery<PeerStore>)->Arg(n);
        register_lowest("DespawnLowest/store", BM_DespawnLowest<Store>, n);
        register_lowest("DespawnLowest/peer", BM_DespawnLowest<PeerStore>, n);
        register_rebuilt("DespawnAll/store", BM_DespawnAll<Store>, n);
        register_rebuilt("DespawnAll/peer", BM_DespawnAll<PeerStore>, n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], CHILD_FLAG) == 0) return child_main(argv);
    register_all();
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::pair<const char*, const char*> pairs[] = {
        {"Spawn", "Spawn"},           {"SpawnByInserts", "Spawn"},
        {"Spawn3", "Spawn3"},         {"Spawn3ByInserts", "Spawn3"},
        {"Query", "Query"},           {"Churn", "Churn"},
        {"ChurnQuery", "ChurnQuery"}, {"DespawnLowest", "DespawnLowest"},
        {"DespawnAll", "DespawnAll"}};
    for (const auto& [workload, against] : pairs)
        for (std::int64_t n : SIZES)
            reporter.add_ratio("store_over_peer", std::string(workload) + "/store/" + std::to_string(n),
                               std::string(against) + "/peer/" + std::to_string(n));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const std::string& name) { return reporter.seconds(name); };
    // The goals: spawn, query, churn and despawn at most 0.70 of a general-purpose sparse-set
    // library's time at every size, and churn no slower than this peer. The peer stands in for
    // such a library, so the first goal is read against it too.
    const auto goal = [](std::string_view workload) -> const char* {
        if (workload == "Churn") return "at most 0.70x, never above 1.00x";
        if (workload.find("ByInserts") != std::string_view::npos) return "";
        return "at most 0.70x";
    };
    std::fprintf(stderr, "\nstore / peer time ratio, one warm process %12s %12s %12s   %s\n", "1000",
                 "100000", "1000000", "goal");
    for (const auto& [workload, against] : pairs) {
        std::fprintf(stderr, "  %-39s", workload);
        for (std::int64_t n : SIZES) {
            const double a = find(std::string(workload) + "/store/" + std::to_string(n));
            const double b = find(std::string(against) + "/peer/" + std::to_string(n));
            if (a < 0 || b <= 0)
                std::fprintf(stderr, " %12s", "-");
            else
                std::fprintf(stderr, " %11.2fx", a / b);
        }
        std::fprintf(stderr, "   %s\n", goal(workload));
    }
    // In this process the store's tables from 512 KiB on are huge pages where the kernel grants
    // them on advice, and the peer's vectors are not unless the C allocator is told to: run with
    // GLIBC_TUNABLES=glibc.malloc.hugetlb=1 for huge pages on both sides.
    std::fprintf(stderr, "  (huge pages: %s)\n",
                 std::getenv("GLIBC_TUNABLES") && std::strstr(std::getenv("GLIBC_TUNABLES"), "hugetlb=1")
                     ? "both sides"
                     : "the store's advice only; GLIBC_TUNABLES=glibc.malloc.hugetlb=1 gives them to both");
    std::fprintf(stderr, "despawn everything, ns per entity (flat means linear)\n");
    for (const char* side : {"store", "peer"}) {
        std::fprintf(stderr, "  %-39s", side);
        for (std::int64_t n : SIZES) {
            const double t = find(std::string("DespawnAll/") + side + "/" + std::to_string(n));
            if (t < 0)
                std::fprintf(stderr, " %12s", "-");
            else
                std::fprintf(stderr, " %12.1f", t * 1e9 / static_cast<double>(n));
        }
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "a fresh process, 1000000 entities: store / peer, median CPU times\n");
    for (const char* kind : {"spawn", "spawn3"})
        for (const char* pages : {"plain", "huge"}) {
            const std::string name = std::string("Fresh/") + kind + "/" + pages;
            const double spawn = reporter.counter(name, "spawn_store_over_peer");
            if (spawn < 0) continue;
            std::fprintf(stderr,
                         "  %-6s huge pages %-5s spawn %6.1f ms / %6.1f ms = %.2fx (at most 0.70), "
                         "despawn 1000 lowest %6.1f us / %6.1f us = %.2fx (at most 0.70)\n",
                         kind, std::strcmp(pages, "huge") == 0 ? "both" : "none",
                         reporter.counter(name, "store_spawn_ms"), reporter.counter(name, "peer_spawn_ms"),
                         spawn, reporter.counter(name, "store_despawn_us"),
                         reporter.counter(name, "peer_despawn_us"),
                         reporter.counter(name, "despawn_store_over_peer"));
        }
    benchmark::Shutdown();
    return 0;
}
