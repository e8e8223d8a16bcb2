// The entity store against a small sparse-set store of the kind general-purpose ECS libraries
// use (one dense array per component, a sparse index from entity to dense slot, removal by
// swapping the last element in), on the same workloads at 1 000, 100 000 and 1 000 000
// entities: spawning with two components (and with three; the store also the old way, one insert
// after another, as the reference its one-step spawn is measured against), a two-component query updating in
// place, removing and re-adding a component on 1 000 spread entities (alone, and followed by a query that
// then sees the changed rows), despawning the 1 000 lowest ids, and despawning every entity in id order. The
// summary prints each store/peer ratio of median CPU times and the despawn-everything cost per entity.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

template <class S>
void BM_DespawnLowest(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        S s;
        s.spawn(n);
        const auto t0 = Clock::now();
        for (std::uint32_t i = 0; i < CHANGED && i < n; ++i) despawn(s, s.ids[i]);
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

void register_all() {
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
        register_rebuilt("DespawnLowest/store", BM_DespawnLowest<Store>, n);
        register_rebuilt("DespawnLowest/peer", BM_DespawnLowest<PeerStore>, n);
        register_rebuilt("DespawnAll/store", BM_DespawnAll<Store>, n);
        register_rebuilt("DespawnAll/peer", BM_DespawnAll<PeerStore>, n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const std::string& name) { return reporter.seconds(name); };
    std::printf("\nstore / peer time ratio      %12s %12s %12s\n", "1000", "100000", "1000000");
    const std::pair<const char*, const char*> pairs[] = {
        {"Spawn", "Spawn"},           {"SpawnByInserts", "Spawn"},
        {"Spawn3", "Spawn3"},         {"Spawn3ByInserts", "Spawn3"},
        {"Query", "Query"},           {"Churn", "Churn"},
        {"ChurnQuery", "ChurnQuery"}, {"DespawnLowest", "DespawnLowest"},
        {"DespawnAll", "DespawnAll"}};
    for (const auto& [workload, against] : pairs) {
        std::printf("  %-26s", workload);
        for (std::int64_t n : SIZES) {
            const double a = find(std::string(workload) + "/store/" + std::to_string(n));
            const double b = find(std::string(against) + "/peer/" + std::to_string(n));
            if (a < 0 || b <= 0)
                std::printf(" %12s", "-");
            else
                std::printf(" %11.2fx", a / b);
        }
        std::printf("\n");
    }
    std::printf("despawn everything, ns per entity (flat means linear)\n");
    for (const char* side : {"store", "peer"}) {
        std::printf("  %-26s", side);
        for (std::int64_t n : SIZES) {
            const double t = find(std::string("DespawnAll/") + side + "/" + std::to_string(n));
            if (t < 0)
                std::printf(" %12s", "-");
            else
                std::printf(" %12.1f", t * 1e9 / static_cast<double>(n));
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
