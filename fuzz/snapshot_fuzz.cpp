// World snapshots from files: whatever the bytes, a load into a fresh world either fails or gives
// a world that saves back to bytes which load again into an equal world and save identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/ecs/world.hpp"

namespace {

using namespace engine_ecs;

struct Mark {
    static constexpr std::string_view REGISTRY_NAME = "fuzz::Mark";
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_bool(true); }
    void write_binary(BinaryWriter&) const {}
    static Result<Mark, engine_ecs::DecodeError> read_binary(BinaryReader&) { return Mark{}; }
};

struct Name {
    static constexpr std::string_view REGISTRY_NAME = "fuzz::Name";
    std::string text;
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_bytes(text); }
    void write_binary(BinaryWriter& out) const { out.text(text); }
    static Result<Name, engine_ecs::DecodeError> read_binary(BinaryReader& in) {
        auto t = ENGINE_TRY(in.text());
        return Name{std::string(t)};
    }
};

struct Fresh {
    World world;
    SnapshotRegistry registry;
    Fresh() {
        if (!transform::register_transform_hierarchy(world, registry)) std::abort();
        if (!registry.register_serializable<Mark>(world, "fuzz.mark")) std::abort();
        if (!registry.register_serializable<Name>(world, "fuzz.name")) std::abort();
    }
};

std::uint64_t fingerprint(const World& w) {
    engine_core::ChecksumHasher h;
    w.write_checksum(h);
    return h.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fresh first;
    if (!first.registry.deserialize_world(first.world, std::span(data, size))) return 0;
    auto saved = first.registry.serialize_world(first.world);
    if (!saved) std::abort();
    Fresh second;
    if (!second.registry.deserialize_world(second.world, *saved)) std::abort();
    if (fingerprint(second.world) != fingerprint(first.world)) std::abort();
    auto again = second.registry.serialize_world(second.world);
    if (!again || *again != *saved) std::abort();
    // The loaded world must stay usable: derive its transforms (errors are fine) and spawn.
    (void)transform::derive_world_transforms(second.world);
    (void)second.world.spawn();
    return 0;
}
