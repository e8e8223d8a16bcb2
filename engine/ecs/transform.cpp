/*
 * Defines the transform components' math, checksums and binary forms, registers them for snapshots
 * and works out world matrices along parent chains. Readers and writers must agree on field order,
 * since the blocks carry no field names. register_transform_hierarchy runs before such data is
 * saved, loaded or merged, and a merge uses rewrite_parent to point copied Parents at their new
 * ids. derive_world_transforms reads LocalTransform and Parent and stores WorldTransform, so it
 * must run again after either input changes.
 */
#include "engine/ecs/transform.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "engine/core/math.hpp"

#include "engine/ecs/entity_codec.hpp"
#include "engine/ecs/remap.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"

namespace engine_ecs::transform {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

Mat4 LocalTransform::matrix() const {
    return engine_core::trs_matrix({translation[0], translation[1], translation[2]},
                                   {rotation[0], rotation[1], rotation[2], rotation[3]}, {scale[0], scale[1], scale[2]});
}

// Returns p * l for column-major matrices, with row r of column j at 4 * j + r. Applied to a
// point, l acts first and p second, so the parent's matrix must be the first argument.
Mat4 multiply(const Mat4& p, const Mat4& l) {
    Mat4 out;
    for (int j = 0; j < 4; ++j) {
        const float lx = l[4 * j], ly = l[4 * j + 1], lz = l[4 * j + 2], lw = l[4 * j + 3];
        for (int r = 0; r < 4; ++r) {
            const float a = p[r] * lx;
            const float b = p[4 + r] * ly;
            const float c = p[8 + r] * lz;
            const float d = p[12 + r] * lw;
            // The grouping is fixed because float addition is not associative: another order can
            // change the last bits, and WorldTransform's floats go into the checksum.
            out[4 * j + r] = ((a + b) + c) + d;
        }
    }
    return out;
}

void LocalTransform::write_checksum(engine_core::ChecksumHasher& h) const {
    for (float v : translation) h.write_f32(v);
    for (float v : rotation) h.write_f32(v);
    for (float v : scale) h.write_f32(v);
}

void LocalTransform::write_binary(BinaryWriter& out) const {
    for (float v : translation) out.f32(v);
    for (float v : rotation) out.f32(v);
    for (float v : scale) out.f32(v);
}

namespace {
template <std::size_t N>
Result<std::array<float, N>, DecodeError> read_floats(BinaryReader& in) {
    // Checking the full length first, 40 bytes for N = 10, refuses a short block with nothing
    // consumed and keeps the reads below from running out of input.
    if (in.remaining() < 4 * N) return std::unexpected(DecodeError::UnexpectedEnd);
    std::array<float, N> out;
    for (float& v : out) v = *in.f32();
    return out;
}
}  // namespace

Result<LocalTransform, DecodeError> LocalTransform::read_binary(BinaryReader& in) {
    // Ten floats in write_binary's order: 0 to 2 translation, 3 to 6 rotation, 7 to 9 scale.
    auto f = ENGINE_TRY(read_floats<10>(in));
    const auto& v = f;
    return LocalTransform{{v[0], v[1], v[2]}, {v[3], v[4], v[5], v[6]}, {v[7], v[8], v[9]}};
}

void WorldTransform::write_checksum(engine_core::ChecksumHasher& h) const {
    for (float v : m) h.write_f32(v);
}

void WorldTransform::write_binary(BinaryWriter& out) const {
    for (float v : m) out.f32(v);
}

Result<WorldTransform, DecodeError> WorldTransform::read_binary(BinaryReader& in) {
    auto f = ENGINE_TRY(read_floats<16>(in));
    return WorldTransform{f};
}

// The qualified name is needed because the member write_binary hides the free function of that
// name.
void Parent::write_binary(BinaryWriter& out) const { engine_ecs::write_binary(out, id); }

Result<Parent, DecodeError> Parent::read_binary(BinaryReader& in) {
    auto id = ENGINE_TRY(read_entity_id(in));
    return Parent{id};
}

Result<void> rewrite_parent(Parent& parent, const EntityRemap& remap) {
    // Resolved before the assignment, so an id missing from the remap leaves the Parent unchanged.
    auto target = ENGINE_TRY(remap.resolve_or_err(parent.id));
    parent.id = target;
    return {};
}

// The order of these calls sets the component ids, so changing it makes existing snapshots
// mismatch. The rewriter comes last because it attaches to Parent's serialiser entry.
Result<void> register_transform_hierarchy(World& world, SnapshotRegistry& registry) {
    ENGINE_TRY(registry.register_serializable<LocalTransform>(world, "local_transform"));
    ENGINE_TRY(registry.register_serializable<Parent>(world, "parent"));
    ENGINE_TRY(registry.register_serializable<WorldTransform>(world, "world_transform"));
    return registry.register_entity_refs<Parent>(world, &rewrite_parent);
}

Result<void> derive_world_transforms(World& world) {
    auto local_id = world.registry().id_of<LocalTransform>();
    if (!local_id) return {};
    const std::vector<EntityId> holders = world.entities_with(ComponentMask::single(*local_id));
    if (holders.empty()) return {};

    std::uint32_t max_index = 0;
    for (EntityId e : holders) max_index = std::max(max_index, e.index);
    constexpr std::uint32_t NONE = 0xffffffffu;
    // Per entity index, the holder's position; the ids are checked against `holders`.
    std::vector<std::uint32_t> slot(std::size_t{max_index} + 1, NONE);
    for (std::size_t i = 0; i < holders.size(); ++i) slot[holders[i].index] = static_cast<std::uint32_t>(i);

    const std::size_t n = holders.size();
    std::vector<Mat4> local(n);
    std::vector<std::uint32_t> parent(n, NONE);
    for (std::size_t i = 0; i < n; ++i) {
        const EntityId e = holders[i];
        local[i] = world.get<LocalTransform>(e)->matrix();
        const Parent* p = world.get<Parent>(e);
        if (!p) continue;
        if (!world.is_alive(p->id))
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            fmt::format("entity {} has a Parent pointing at {}, which is not live; a dangling parent "
                                        "cannot be composed",
                                        to_text(e), to_text(p->id)))
                    .with_hint("a Parent must name a live entity; clear it or spawn the parent first"));
        // The parent counts only if it holds a LocalTransform itself. If C's parent B has none, C
        // is treated as a root, even when B has a parent with one.
        if (p->id.index <= max_index && slot[p->id.index] != NONE && holders[slot[p->id.index]] == p->id)
            parent[i] = slot[p->id.index];
    }

    enum class Visit : std::uint8_t { NotVisited, InProgress, Done };
    std::vector<Visit> state(n, Visit::NotVisited);
    std::vector<Mat4> world_m(n, IDENTITY);
    std::vector<std::uint32_t> stack;
    // Walks up each parent chain with an explicit stack, so deep chains do not recurse. For 0
    // under 1 under 2, the stack grows to 0, 1, 2 and the matrices are finished as 2, 1, 0.
    for (std::size_t l = 0; l < n; ++l) {
        if (state[l] == Visit::Done) continue;
        stack.push_back(static_cast<std::uint32_t>(l));
        while (!stack.empty()) {
            const std::uint32_t b = stack.back();
            if (state[b] == Visit::NotVisited) {
                // Marked before the parent is looked at, so an entity that is its own parent is
                // also caught as a cycle.
                state[b] = Visit::InProgress;
                const std::uint32_t p = parent[b];
                if (p == NONE) continue;
                if (state[p] == Visit::NotVisited) {
                    stack.push_back(p);
                } else if (state[p] == Visit::InProgress) {
                    return engine_core::fail(
                        EngineError(ErrorCode::INVALID_ARGUMENT,
                                    fmt::format("the transform hierarchy has a cycle through entity {}; a world "
                                                "transform cannot be derived from a parent that descends from it",
                                                to_text(holders[b])))
                            .with_hint("a parent chain must be a tree, never a loop"));
                }
            } else if (state[b] == Visit::InProgress) {
                // Reached again only once the parent is Done, so its world matrix is final.
                const Mat4& p = parent[b] == NONE ? IDENTITY : world_m[parent[b]];
                world_m[b] = multiply(p, local[b]);
                state[b] = Visit::Done;
                stack.pop_back();
            } else {
                stack.pop_back();
            }
        }
    }

    // Written only after the whole hierarchy has been worked out, so a dangling parent or a cycle
    // returns its error with the World untouched.
    for (std::size_t i = 0; i < n; ++i)
        ENGINE_TRY(world.insert(holders[i], WorldTransform{world_m[i]}));
    return {};
}

}  // namespace engine_ecs::transform
