// The entity-component store against hand-written struct-of-arrays loops doing the same work:
// spawning with three components, a two-component query with an update in place and the checksum
// walk; and, with no hand-written side, component churn and saving and loading a world snapshot.
// The summary at the end prints each store/hand-written ratio of median CPU times and the
// snapshot rates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/median_reporter.hpp"
#include "engine/core/checksum.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"

namespace {

using engine_core::ChecksumHasher;
using engine_core::Result;
using engine_ecs::BinaryReader;
using engine_ecs::BinaryWriter;
using engine_ecs::EntityId;
using engine_ecs::World;

// The static name, the binary pair and the checksum method are what the store, the snapshot
// registry and the checksum walk use. write_binary and read_binary must keep the same field order,
// or a snapshot loads with its axes swapped.
struct Pos {
    static constexpr std::string_view REGISTRY_NAME = "bench::Pos";
    float x = 0, y = 0, z = 0;
    void write_binary(BinaryWriter& out) const {
        out.f32(x);
        out.f32(y);
        out.f32(z);
    }
    static Result<Pos, engine_ecs::DecodeError> read_binary(BinaryReader& in) {
        // Three 4-byte floats make 12 bytes. This one check up front is what allows the three
        // reads below to be dereferenced without looking at each result.
        if (in.remaining() < 12) return std::unexpected(engine_ecs::DecodeError::UnexpectedEnd);
        // A braced list is evaluated left to right, so the reads fill x, y and z in the order they
        // were written.
        return Pos{*in.f32(), *in.f32(), *in.f32()};
    }
    void write_checksum(ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
        h.write_f32(z);
    }
};
// The same three floats as Pos but a type of its own, so a world holds both on one entity and a
// query can tell them apart.
struct Vel {
    static constexpr std::string_view REGISTRY_NAME = "bench::Vel";
    float x = 0, y = 0, z = 0;
    void write_binary(BinaryWriter& out) const {
        out.f32(x);
        out.f32(y);
        out.f32(z);
    }
    static Result<Vel, engine_ecs::DecodeError> read_binary(BinaryReader& in) {
        if (in.remaining() < 12) return std::unexpected(engine_ecs::DecodeError::UnexpectedEnd);
        return Vel{*in.f32(), *in.f32(), *in.f32()};
    }
    void write_checksum(ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
        h.write_f32(z);
    }
};
struct Hp {
    static constexpr std::string_view REGISTRY_NAME = "bench::Hp";
    std::int32_t value = 0;
    void write_checksum(ChecksumHasher& h) const { h.write_i32(value); }
    void write_binary(BinaryWriter& out) const { out.i32(value); }
    static Result<Hp, engine_ecs::DecodeError> read_binary(BinaryReader& in) {
        auto v = ENGINE_TRY(in.i32());
        return Hp{v};
    }
};

// Registers the types first, then gives each empty entity its components one insert at a time, so
// the spawn benchmark measures a spawn plus three inserts. Entity i gets Pos{i, 0, 0}; make_soa
// must fill in the same values, since the two checksums are compared.
World make_world(std::uint32_t n) {
    World w;
    (void)w.register_<Pos>();
    (void)w.register_<Vel>();
    (void)w.register_<Hp>();
    for (std::uint32_t i = 0; i < n; ++i) {
        EntityId e = w.spawn();
        (void)w.insert(e, Pos{float(i), 0, 0});
        (void)w.insert(e, Vel{1, 0.5f, 0});
        (void)w.insert(e, Hp{100});
    }
    return w;
}

// The hand-written table: one array per component, row r is entity r.
struct Soa {
    // Not read by the update loop; the checksum walk needs them, and building them is part of the
    // hand-written spawn.
    std::vector<EntityId> ids;
    std::vector<Pos> pos;
    std::vector<Vel> vel;
    std::vector<Hp> hp;
};

// No space is reserved, so the hand-written spawn also pays for the arrays growing.
Soa make_soa(std::uint32_t n) {
    Soa s;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Generation 0 is what a new world gives an index used for the first time; another value
        // would make the checksums differ.
        s.ids.push_back(EntityId{i, 0});
        s.pos.push_back(Pos{float(i), 0, 0});
        s.vel.push_back(Vel{1, 0.5f, 0});
        s.hp.push_back(Hp{100});
    }
    return s;
}

constexpr std::uint32_t SPAWN_N = 10000;
constexpr std::uint32_t QUERY_N = 100000;
constexpr std::uint32_t CHURN_N = 10000;
constexpr std::uint32_t CHURN_OPS = 1000;

// The world is built and destroyed inside the loop, so its teardown is timed too, as it is for the
// arrays in BM_Spawn3_Hand.
void BM_Spawn3_Store(benchmark::State& state) {
    for (auto _ : state) {
        World w = make_world(SPAWN_N);
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations() * SPAWN_N);
}
void BM_Spawn3_Hand(benchmark::State& state) {
    for (auto _ : state) {
        Soa s = make_soa(SPAWN_N);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * SPAWN_N);
}

void BM_QueryUpdate_Store(benchmark::State& state) {
    // Built once, outside the timed loop. Positions keep growing from one iteration to the next,
    // but the work per iteration stays the same.
    World w = make_world(QUERY_N);
    for (auto _ : state) {
        w.for_each<Pos, Vel>([](EntityId, Pos& p, const Vel& v) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        });
        // Makes the compiler treat the updated positions as observed, so it cannot drop or merge
        // the writes of successive iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}
// The road of systems that list copies and write back one entity at a time.
void BM_QueryUpdate_StoreCollect(benchmark::State& state) {
    World w = make_world(QUERY_N);
    for (auto _ : state) {
        for (const auto& [e, p, v] : w.collect2<Pos, Vel>()) {
            // One lookup per entity, which is the cost this variant adds. The pointer is used
            // unchecked because each listed entity has a Pos and the loop removes nothing.
            Pos* stored = w.get_mut<Pos>(e);
            stored->x = p.x + v.x;
            stored->y = p.y + v.y;
            stored->z = p.z + v.z;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}
void BM_QueryUpdate_Hand(benchmark::State& state) {
    Soa s = make_soa(QUERY_N);
    for (auto _ : state) {
        Pos* p = s.pos.data();
        const Vel* v = s.vel.data();
        const std::size_t n = s.pos.size();
        for (std::size_t i = 0; i < n; ++i) {
            p[i].x += v[i].x;
            p[i].y += v[i].y;
            p[i].z += v[i].z;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}

// Takes Vel off spread-out entities and puts it back: the store's own figure. Its ratio against a
// sparse-set store is engine_ecs_scale_bench's Churn.
void BM_Churn_Store(benchmark::State& state) {
    World w = make_world(CHURN_N);
    for (auto _ : state) {
        for (std::uint32_t k = 0; k < CHURN_OPS; ++k) {
            // 7919 shares no factor with 10000, so the 1000 picks are distinct: k = 0, 1, 2, 3
            // gives 0, 7919, 5838, 3757. The largest product, 999 * 7919, fits in 32 bits.
            // Generation 0 stays valid because no entity is despawned here.
            EntityId e{(k * 7919u) % CHURN_N, 0};
            // Vel must be present for the double dereference below. It is, because each pass puts
            // back what it took, which also leaves every iteration the same set of components to
            // start from.
            auto v = w.remove<Vel>(e);
            (void)w.insert(e, **v);
        }
    }
    // Times two because a removal and an insertion count as separate items: 2000 per iteration.
    state.SetItemsProcessed(state.iterations() * CHURN_OPS * 2);
}

void BM_Checksum_Store(benchmark::State& state) {
    World w = make_world(QUERY_N);
    for (auto _ : state) {
        ChecksumHasher h;
        w.write_entity_checksum(h);
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}
// Repeats by hand the sequence the store's walk feeds the hasher: the entity count, then for each
// entity its index, generation, a 3 ahead of its three components, and 0, 1 and 2 ahead of Pos,
// Vel and Hp, the order in which make_world registers them. Adding a component or changing that
// order means changing this function too.
std::uint64_t hand_checksum(const Soa& s) {
    ChecksumHasher h;
    h.write_u32(static_cast<std::uint32_t>(s.ids.size()));
    for (std::size_t i = 0; i < s.ids.size(); ++i) {
        h.write_u32(s.ids[i].index);
        h.write_u32(s.ids[i].generation);
        h.write_u16(3);
        h.write_u16(0);
        s.pos[i].write_checksum(h);
        h.write_u16(1);
        s.vel[i].write_checksum(h);
        h.write_u16(2);
        s.hp[i].write_checksum(h);
    }
    return h.finish();
}
void BM_Checksum_Hand(benchmark::State& state) {
    Soa s = make_soa(QUERY_N);
    {
        // Both sides must write the very same sequence.
        World w = make_world(QUERY_N);
        ChecksumHasher h;
        w.write_entity_checksum(h);
        // Runs once before the timed loop. On a mismatch the benchmark reports an error instead of
        // a time, so no ratio is drawn from unequal work.
        if (h.finish() != hand_checksum(s)) state.SkipWithError("the hand-written walk mixes something else");
    }
    for (auto _ : state) benchmark::DoNotOptimize(hand_checksum(s));
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}

// Saving and loading a world snapshot of 100k entities with three components.
struct Saved {
    World world;
    engine_ecs::SnapshotRegistry registry;
};
// Saving and loading both register through here, so a type has the same name in the registry that
// writes a snapshot and in the one that reads it.
void register_snapshots(World& w, engine_ecs::SnapshotRegistry& r) {
    (void)r.register_serializable<Pos>(w, "bench.pos");
    (void)r.register_serializable<Vel>(w, "bench.vel");
    (void)r.register_serializable<Hp>(w, "bench.hp");
}
void BM_SnapshotSave(benchmark::State& state) {
    World w = make_world(QUERY_N);
    engine_ecs::SnapshotRegistry r;
    register_snapshots(w, r);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto saved = r.serialize_world(w);
        // Kept for the byte rate after the loop. The world does not change, so the last size
        // stands for every iteration.
        bytes = saved->size();
        benchmark::DoNotOptimize(saved);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}
void BM_SnapshotLoad(benchmark::State& state) {
    World w = make_world(QUERY_N);
    engine_ecs::SnapshotRegistry r;
    register_snapshots(w, r);
    // Saved once, ahead of the loop, so only loading is timed.
    const std::vector<std::uint8_t> bytes = *r.serialize_world(w);
    for (auto _ : state) {
        // Each load starts from an empty world with its own registry; setting both up and
        // destroying them is part of the measured time.
        World fresh;
        engine_ecs::SnapshotRegistry fr;
        register_snapshots(fresh, fr);
        if (!fr.deserialize_world(fresh, bytes)) state.SkipWithError("the snapshot did not load");
        benchmark::DoNotOptimize(fresh);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(state.iterations() * QUERY_N);
}

// The function names become the benchmark names, and main looks results up by those strings, so a
// renamed function needs its entry in main's table changed as well.
BENCHMARK(BM_Spawn3_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spawn3_Hand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryUpdate_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryUpdate_StoreCollect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryUpdate_Hand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Churn_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checksum_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checksum_Hand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Built before Initialize, which takes the flags it recognises out of argv, so the reporter
    // still sees the whole command line.
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each row holds the printed label, the store's benchmark and the hand-written one it is
    // divided by. BM_QueryUpdate_Hand serves two rows.
    const char* pairs[][3] = {
        {"spawn with three components", "BM_Spawn3_Store", "BM_Spawn3_Hand"},
        {"two-component query, update in place", "BM_QueryUpdate_Store", "BM_QueryUpdate_Hand"},
        {"collect2 copies, write back with get_mut", "BM_QueryUpdate_StoreCollect", "BM_QueryUpdate_Hand"},
        {"checksum walk", "BM_Checksum_Store", "BM_Checksum_Hand"},
    };
    for (auto& p : pairs) reporter.add_ratio(std::string(p[1]) + "_over_hand", p[1], p[2]);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fprintf(stderr, "\nstore / hand-written time ratio\n");
    for (auto& p : pairs) {
        const double a = reporter.seconds(p[1]), b = reporter.seconds(p[2]);
        // Leaves out a row when either side has no time, as when a filter ran only the churn
        // benchmark, and keeps the division below away from zero.
        if (a < 0 || b <= 0) continue;
        std::fprintf(stderr, "  %-42s %6.2fx\n", p[0], a / b);
    }
    // Only benchmarks that call SetBytesProcessed have this counter, here the two snapshot ones.
    // They also set the item count, which the entities/s column relies on.
    for (const std::string& name : reporter.names_with("bytes_per_second")) {
        const double bytes = reporter.counter(name, "bytes_per_second");
        const double items = reporter.counter(name, "items_per_second");
        std::fprintf(stderr, "  %-42s %8.1f MB/s %10.0f entities/s\n", name.c_str(), bytes / 1e6, items);
    }
    benchmark::Shutdown();
    return 0;
}
