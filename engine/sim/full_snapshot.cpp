/*
 * Turns a whole simulation world into one byte string and back. Saving serialises the store
 * through the registry, gathers it with the world's remaining state in a FullSnapshot and encodes
 * that. Loading decodes the bytes, builds a separate store from them and only then writes to the
 * world. Restoring wraps loading: it fills a fresh world and moves that over the running one.
 * Nothing in the bytes names a field, so encode and decode must go through the fields in the same
 * order.
 */
#include "engine/sim/full_snapshot.hpp"

#include <string>
#include <utility>

#include "engine/core/fault.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim {

using engine_core::ErrorCode;

std::vector<std::uint8_t> FullSnapshot::encode() const {
    std::vector<std::uint8_t> out;
    engine_ecs::BinaryWriter w(out);
    w.bytes(world);
    w.u64(tick);
    w.u64(rng_state);
    w.u64(rng_increment);
    nav.write_binary(w);
    w.u64(seed);
    w.u32(tick_rate_hz);
    return out;
}

engine_core::Result<FullSnapshot, engine_ecs::DecodeError> FullSnapshot::decode(
    std::span<const std::uint8_t> bytes) {
    engine_ecs::BinaryReader r(bytes);
    FullSnapshot s;
    const auto world = ENGINE_TRY(r.bytes());
    s.world.assign(world.begin(), world.end());
    // These three follow each other in encode, so the order of this list is part of the format.
    for (std::uint64_t* field : {&s.tick, &s.rng_state, &s.rng_increment}) {
        const auto v = ENGINE_TRY(r.u64());
        *field = v;
    }
    auto nav = ENGINE_TRY(NavGrid::read_binary(r));
    s.nav = std::move(nav);
    const auto seed = ENGINE_TRY(r.u64());
    s.seed = seed;
    const auto hz = ENGINE_TRY(r.u32());
    s.tick_rate_hz = hz;
    return s;
}

engine_core::Result<std::vector<std::uint8_t>> save_full(const World& world,
                                                         const engine_ecs::SnapshotRegistry& registry) {
    auto store = ENGINE_TRY(registry.serialize_world(world.ecs));
    // The members are filled by position. Several are 64-bit integers, so two swapped arguments
    // would still compile and would save wrong state.
    FullSnapshot snapshot{std::move(store), world.tick,   world.rng_state(),     world.rng_increment(),
                          world.nav(),      world.seed(), world.tick_rate().hz()};
    return snapshot.encode();
}

engine_core::Result<void> load_full(World& world, const engine_ecs::SnapshotRegistry& registry,
                                    std::span<const std::uint8_t> bytes) {
    auto snapshot = FullSnapshot::decode(bytes);
    if (!snapshot)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 "a full world snapshot is not valid " +
                                     std::string(engine_ecs::BINARY_ENCODING_NAME) + ": " +
                                     std::string(engine_ecs::describe(snapshot.error())));
    // Checked before the world is touched: a rate of 0 or 1001 hz ends the load here.
    const auto rate = ENGINE_TRY(engine_core::TickRate::new_(snapshot->tick_rate_hz));

    // The entities go into a store of their own, registered like the world's, and replace the
    // world's store only once all of them have loaded.
    engine_ecs::World store;
    for (const engine_ecs::ComponentType* type : world.ecs.registry().types())
        if (!store.registry().register_type(*type))
            engine_core::fault("a store takes again every component type another store holds");
    ENGINE_TRY(registry.deserialize_world(store, snapshot->world));
    // Tested after the bytes have been read, so with live entities a malformed snapshot still
    // reports its own error first.
    if (world.ecs.allocator().live_count() != 0) {
        // The store's own fresh-world refusal; it changes nothing while entities live.
        ENGINE_TRY(world.ecs.restore_allocator(engine_ecs::EntityAllocator()));
        engine_core::fault("a store with live entities refuses a restored allocator");
    }

    // From here on no step returns an error, so the world cannot be left half replaced.
    world.ecs = std::move(store);
    world.tick = snapshot->tick;
    // An even increment would leave the stream's period; it is made odd.
    world.rng_ = Pcg32{snapshot->rng_state, snapshot->rng_increment | 1};
    world.nav_ = std::move(snapshot->nav);
    world.seed_ = snapshot->seed;
    world.tick_rate_ = rate;
    // Flow fields are keyed by grid version, and the loaded grid may carry the same number as the
    // old one with other costs, so kept entries could be mistaken for current ones.
    world.path_scratch_ = PathScratch();
    world.flow_cache_ = FlowFieldCache();
    return {};
}

engine_core::Result<void> restore_full(World& running, const engine_ecs::SnapshotRegistry& registry,
                                       std::span<const std::uint8_t> bytes) {
    // The rate and seed only serve to construct the world; load_full overwrites both with the
    // saved values.
    World fresh(running.tick_rate(), running.seed());
    // Loading does not touch the resources, so they have to be carried over here or the move below
    // would lose them.
    fresh.resources() = running.resources();
    for (const engine_ecs::ComponentType* type : running.ecs.registry().types())
        ENGINE_TRY(fresh.ecs.registry().register_type(*type));
    ENGINE_TRY(load_full(fresh, registry, bytes));
    running = std::move(fresh);
    return {};
}

}  // namespace engine_sim
