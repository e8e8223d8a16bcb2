#pragma once
// Transform components: where an entity sits relative to its parent, which entity that parent
// is, and the derived world matrix; plus the hierarchy walk that derives those matrices. All
// matrices are 4x4 single precision, column-major, acting on column vectors.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/entity.hpp"
#include "platform/ron/error.hpp"

namespace engine_ecs {
class World;
class SnapshotRegistry;
class EntityRemap;
}  // namespace engine_ecs

namespace engine_ecs::transform {

using Mat4 = std::array<float, 16>;

inline constexpr Mat4 IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct LocalTransform {
    static constexpr std::string_view REGISTRY_NAME = "engine_ecs::transform::LocalTransform";

    std::array<float, 3> translation;
    // x, y, z, w; used as stored, never normalised.
    std::array<float, 4> rotation;
    std::array<float, 3> scale;

    // translation x rotation x scale (the core's trs_matrix), each step one rounded
    // single-precision operation.
    Mat4 matrix() const;

    void write_checksum(engine_core::ChecksumHasher& h) const;
    void write_binary(BinaryWriter& out) const;
    static Result<LocalTransform, DecodeError> read_binary(BinaryReader& in);
    // The whole text as one value, or the RON reader's error text.
    static engine_core::Result<LocalTransform, platform_ron::Error> read_ron(std::string_view text);

    bool operator==(const LocalTransform&) const = default;
};

struct WorldTransform {
    static constexpr std::string_view REGISTRY_NAME = "engine_ecs::transform::WorldTransform";

    Mat4 m;

    const Mat4& matrix() const { return m; }

    void write_checksum(engine_core::ChecksumHasher& h) const;
    void write_binary(BinaryWriter& out) const;
    static Result<WorldTransform, DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<WorldTransform, platform_ron::Error> read_ron(std::string_view text);

    bool operator==(const WorldTransform&) const = default;
};

struct Parent {
    static constexpr std::string_view REGISTRY_NAME = "engine_ecs::transform::Parent";

    EntityId id;

    void write_checksum(engine_core::ChecksumHasher& h) const { id.write_checksum(h); }
    void write_binary(BinaryWriter& out) const;
    static Result<Parent, DecodeError> read_binary(BinaryReader& in);
    static engine_core::Result<Parent, platform_ron::Error> read_ron(std::string_view text);

    bool operator==(const Parent&) const = default;
};

// parent x local, column by column: ((P0*x + P1*y) + P2*z) + P3*w.
Mat4 multiply(const Mat4& parent, const Mat4& local);

// Registers LocalTransform ("local_transform"), Parent ("parent") and WorldTransform
// ("world_transform") for snapshots, then Parent's reference rewriter. Stops at the first error.
engine_core::Result<void> register_transform_hierarchy(World& world, SnapshotRegistry& registry);

// Replaces the parent id with its copy's id; an id the remap lacks leaves the value unchanged.
engine_core::Result<void> rewrite_parent(Parent& parent, const EntityRemap& remap);

// Recomputes the WorldTransform of every LocalTransform holder from its Parent chain. Walks
// with its own stack, so chains of any depth are fine; a dangling parent or a loop is refused
// before anything is written.
engine_core::Result<void> derive_world_transforms(World& world);

}  // namespace engine_ecs::transform
