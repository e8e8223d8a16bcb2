#pragma once
// The engine's one in-memory 3D model: triangle primitives with their vertex attributes,
// metallic-roughness materials, decoded images, at most one skin with its rest pose, and
// animation clips. A plain value: the GLB importer and the baked model reader fill it, the
// baked model writer and the 3D renderer read it. Nothing here validates; consumers check what
// they rely on (index values, list lengths against the vertex count).
//
// Coordinates are glTF's, unchanged: right-handed, +Y up, metres. Vertex data is in the mesh's
// own space. Matrices are 16 floats column-major, quaternions x, y, z, w, texture coordinates
// have their origin at the image's top-left.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/image.hpp"

namespace engine_assets {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

struct MorphTarget {
    // Displacements per vertex; each list may be empty.
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;

    bool operator==(const MorphTarget&) const = default;
};

struct Primitive {
    // One entry per vertex: the vertex count is this list's length.
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    // xyz and handedness w (+1 or -1).
    std::vector<Vec4> tangents;
    // Three per triangle; empty means the vertices form triangles three at a time.
    std::vector<std::uint32_t> indices;
    // Indices into SkinData::joints.
    std::optional<std::vector<std::array<std::uint16_t, 4>>> joints;
    std::optional<std::vector<Vec4>> weights;
    // Absent means the default material.
    std::optional<std::size_t> material;
    std::vector<MorphTarget> morph_targets;
    std::vector<float> morph_weights;

    bool operator==(const Primitive&) const = default;
};

struct MaterialData {
    Vec4 base_color_factor = {1, 1, 1, 1};
    float metallic_factor = 1;
    float roughness_factor = 1;
    Vec3 emissive_factor = {0, 0, 0};
    // Indices into ModelData::images.
    std::optional<std::size_t> base_color_texture;
    std::optional<std::size_t> metallic_roughness_texture;
    std::optional<std::size_t> emissive_texture;
    std::optional<std::size_t> normal_texture;
    float normal_scale = 1;

    bool operator==(const MaterialData&) const = default;
};

struct SkinData {
    // Node index of each joint in the source document; the lists below but the matrices have
    // one entry per joint.
    std::vector<std::size_t> joints;
    // Empty when the source gives none (every one is then the identity).
    std::vector<Mat4> inverse_bind_matrices;
    // Absent for a root joint.
    std::vector<std::optional<std::size_t>> parents;
    std::vector<Vec3> rest_translations;
    std::vector<Vec4> rest_rotations;
    std::vector<Vec3> rest_scales;

    bool operator==(const SkinData&) const = default;
};

// The numbers are the ones the baked model format stores.
enum class ChannelPath : std::uint8_t { Translation = 0, Rotation = 1, Scale = 2 };
enum class Interpolation : std::uint8_t { Linear = 0, Step = 1, CubicSpline = 2 };

struct Channel {
    // Index into SkinData::joints.
    std::size_t joint = 0;
    ChannelPath path = ChannelPath::Translation;
    Interpolation interpolation = Interpolation::Linear;
    // Seconds.
    std::vector<float> times;
    // 3 floats per keyframe (4 for rotations); CubicSpline keeps in-tangent, value, out-tangent.
    std::vector<float> values;

    bool operator==(const Channel&) const = default;
};

struct MorphChannel {
    // The source document's node that carries the morphed mesh.
    std::size_t node = 0;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;
    // One per morph target per keyframe (three times as many with CubicSpline).
    std::vector<float> weights;

    bool operator==(const MorphChannel&) const = default;
};

struct AnimationData {
    std::optional<std::string> name;
    std::vector<Channel> channels;
    std::vector<MorphChannel> morph_channels;

    bool operator==(const AnimationData&) const = default;
};

struct ModelData {
    std::vector<Primitive> primitives;
    std::vector<MaterialData> materials;
    std::vector<engine_core::Rgba8Image> images;
    std::optional<SkinData> skin;
    std::vector<AnimationData> animations;

    bool operator==(const ModelData&) const = default;
};

}  // namespace engine_assets
