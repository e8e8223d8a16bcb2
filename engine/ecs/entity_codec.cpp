/*
 * Writes entity ids and allocator snapshots as compact binary, reads them back, and renders an id
 * as JSON text. Nothing in the binary form names a field, so each reader takes its values in
 * exactly the order the matching writer emits them, and a change to one side needs the same change
 * on the other. A read that fails ends the decode there, and ENGINE_TRY hands its error to the
 * caller.
 */
#include "engine/ecs/entity_codec.hpp"

#include "platform/json/writer.hpp"

namespace engine_ecs {

void write_binary(BinaryWriter& out, EntityId id) {
    out.u32(id.index);
    out.u32(id.generation);
}

Result<EntityId, DecodeError> read_entity_id(BinaryReader& in) {
    auto index = ENGINE_TRY(in.u32());
    auto generation = ENGINE_TRY(in.u32());
    return EntityId{index, generation};
}

void write_binary(BinaryWriter& out, const AllocatorSnapshot& s) {
    out.length(s.generations.size());
    for (std::uint32_t g : s.generations) out.u32(g);
    out.length(s.live.size());
    for (bool flag : s.live) out.boolean(flag);
    out.length(s.free_list.size());
    for (std::uint32_t slot : s.free_list) out.u32(slot);
    out.u32(s.live_count);
}

namespace {
Result<std::vector<std::uint32_t>, DecodeError> read_u32_list(BinaryReader& in) {
    auto n = ENGINE_TRY(in.length());
    std::vector<std::uint32_t> out;
    // The count comes from the input, so reserve_for settles how much room to set aside.
    out.reserve(in.reserve_for(n, sizeof(std::uint32_t)));
    for (std::uint64_t i = 0; i < n; ++i) {
        auto v = ENGINE_TRY(in.u32());
        out.push_back(v);
    }
    return out;
}
}  // namespace

Result<AllocatorSnapshot, DecodeError> read_allocator_snapshot(BinaryReader& in) {
    AllocatorSnapshot s;
    auto generations = ENGINE_TRY(read_u32_list(in));
    s.generations = std::move(generations);
    // Each list has its own count, so 2 generations with 1 flag still decode here.
    auto flags = ENGINE_TRY(in.length());
    s.live.reserve(in.reserve_for(flags, 1));
    for (std::uint64_t i = 0; i < flags; ++i) {
        auto flag = ENGINE_TRY(in.boolean());
        s.live.push_back(flag);
    }
    auto free_list = ENGINE_TRY(read_u32_list(in));
    s.free_list = std::move(free_list);
    auto live_count = ENGINE_TRY(in.u32());
    s.live_count = live_count;
    return s;
}

std::string entity_id_json(EntityId id) {
    platform_json::JsonWriter w;
    w.begin_object();
    w.key("index");
    w.unsigned_number(id.index);
    w.key("generation");
    w.unsigned_number(id.generation);
    w.end_object();
    return w.take();
}

}  // namespace engine_ecs
