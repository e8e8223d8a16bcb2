#include "engine/ecs/entity_codec.hpp"

#include <fmt/format.h>

namespace engine_ecs {

void write_binary(BinaryWriter& out, EntityId id) {
    out.u32(id.index);
    out.u32(id.generation);
}

Decoded<EntityId> read_entity_id(BinaryReader& in) {
    auto index = in.u32();
    if (!index) return std::unexpected(index.error());
    auto generation = in.u32();
    if (!generation) return std::unexpected(generation.error());
    return EntityId{*index, *generation};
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
Decoded<std::vector<std::uint32_t>> read_u32_list(BinaryReader& in) {
    auto n = in.length();
    if (!n) return std::unexpected(n.error());
    std::vector<std::uint32_t> out;
    out.reserve(in.reserve_for(*n, sizeof(std::uint32_t)));
    for (std::uint64_t i = 0; i < *n; ++i) {
        auto v = in.u32();
        if (!v) return std::unexpected(v.error());
        out.push_back(*v);
    }
    return out;
}
}  // namespace

Decoded<AllocatorSnapshot> read_allocator_snapshot(BinaryReader& in) {
    AllocatorSnapshot s;
    auto generations = read_u32_list(in);
    if (!generations) return std::unexpected(generations.error());
    s.generations = std::move(*generations);
    auto flags = in.length();
    if (!flags) return std::unexpected(flags.error());
    s.live.reserve(in.reserve_for(*flags, 1));
    for (std::uint64_t i = 0; i < *flags; ++i) {
        auto flag = in.boolean();
        if (!flag) return std::unexpected(flag.error());
        s.live.push_back(*flag);
    }
    auto free_list = read_u32_list(in);
    if (!free_list) return std::unexpected(free_list.error());
    s.free_list = std::move(*free_list);
    auto live_count = in.u32();
    if (!live_count) return std::unexpected(live_count.error());
    s.live_count = *live_count;
    return s;
}

std::string entity_id_json(EntityId id) {
    return fmt::format("{{\"index\":{},\"generation\":{}}}", id.index, id.generation);
}

}  // namespace engine_ecs
