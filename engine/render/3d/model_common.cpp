/*
 * Turns imported primitives into validated `Model`s with a material, and moves geometry, textures
 * and per-object matrices into the form the GPU reads. The primitive path checks every index
 * before using it, then either keeps the shared vertices or splits them into flat triangles. Both
 * image lookups run through `view_for` and differ only in their fallback texel. Byte sizes here
 * are tied to the shaders' uniform blocks and to the vertex struct, so a change in layout has to
 * be made on both sides.
 */
#include "engine/render/3d/model_common.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_core::ErrorCode;
using engine_core::fail;
using engine_core::Vec3;

Vec3 to_vec3(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

// The coordinate list may be shorter than the positions, or empty; vertices beyond its end get (0,
// 0).
std::array<float, 2> uv_or_zero(const engine_assets::Primitive& p, std::size_t i) {
    return i < p.uvs.size() ? p.uvs[i] : std::array<float, 2>{0, 0};
}

// The cross product of the two edges from `p0` points toward the viewer who sees the corners
// counter-clockwise. For (0, 0, 0), (1, 0, 0), (0, 1, 0) it is (0, 0, 1).
Vec3 face_normal(Vec3 p0, Vec3 p1, Vec3 p2) {
    const Vec3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Vec3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // The length is twice the triangle's area, so a collapsed triangle lands here and still gets a
    // unit normal instead of a division by zero.
    if (len <= 1.1920929e-7f) return {0, 0, 1};
    return {c.x / len, c.y / len, c.z / len};
}

gpu::TextureView one_texel(const engine_gpu::GpuContext& ctx, std::array<std::uint8_t, 4> rgba) {
    return upload_texture(ctx, 1, 1, rgba);
}

// No image named is a normal case and gives the fallback texel; an index past the end is an error.
// Nothing is cached, so each call makes a new texture, even for the same image.
engine_core::Result<gpu::TextureView> view_for(const engine_gpu::GpuContext& ctx,
                                               std::optional<std::size_t> image,
                                               std::span<const engine_core::Rgba8Image> images,
                                               std::array<std::uint8_t, 4> fallback) {
    if (!image) return one_texel(ctx, fallback);
    if (*image >= images.size())
        return fail(ErrorCode::MODEL_INVALID,
                    fmt::format("a material names image {}, which does not exist", *image));
    const engine_core::Rgba8Image& img = images[*image];
    return upload_texture(ctx, img.width, img.height, img.pixels);
}

}  // namespace

// White, non-metallic, half rough and not emitting; fields not set here keep the defaults of
// `MaterialData`.
engine_assets::MaterialData default_material() {
    engine_assets::MaterialData m;
    m.base_color_factor = {1, 1, 1, 1};
    m.metallic_factor = 0.0f;
    m.roughness_factor = 0.5f;
    m.emissive_factor = {0, 0, 0};
    m.normal_scale = 1.0f;
    return m;
}

// A quad with 4 positions and 6 indices stays at 4 vertices and 6 indices when it has normals.
// Without them it becomes 6 vertices with the indices 0 to 5, because a corner shared by two faces
// cannot hold both face normals.
engine_core::Result<Model> model_from_primitive(const engine_assets::Primitive& p) {
    const std::size_t count = p.positions.size();
    if (count == 0) return fail(ErrorCode::MODEL_INVALID, "a primitive has no positions");
    std::vector<std::uint32_t> indices = p.indices;
    // A primitive without indices uses its positions in order, so both paths below can rely on an
    // index list.
    if (indices.empty()) {
        indices.resize(count);
        for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    // This has to come before either path: the flat one reads `positions` through these indices
    // unchecked.
    for (std::uint32_t i : indices) {
        if (i >= count)
            return fail(ErrorCode::MODEL_INVALID, fmt::format("a primitive index {} addresses no vertex", i));
    }
    Model m;
    if (!p.normals.empty()) {
        // `tangents_from_uv_gradients` reads one normal per position without checking, so a
        // shorter list must be turned away here.
        if (p.normals.size() != count)
            return fail(ErrorCode::MODEL_INVALID,
                        "a primitive's normal count does not match its position count");
        const auto tangents = tangents_from_uv_gradients(p.positions, p.normals, p.uvs, indices);
        m.vertices.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // An imported tangent wins for each vertex that has one; the computed tangents cover
            // the rest.
            m.vertices.push_back({to_vec3(p.positions[i]), to_vec3(p.normals[i]), uv_or_zero(p, i),
                                  i < p.tangents.size() ? p.tangents[i] : tangents[i]});
        }
        m.indices = std::move(indices);
        return m;
    }
    // The loop below reads three indices at a time, and this check keeps `t + 2` inside the list.
    if (indices.size() % 3 != 0)
        return fail(ErrorCode::MODEL_INVALID,
                    "a primitive without normals must form whole triangles for the flat-normal fallback");
    m.vertices.reserve(indices.size());
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const Vec3 n = face_normal(to_vec3(p.positions[indices[t]]), to_vec3(p.positions[indices[t + 1]]),
                                   to_vec3(p.positions[indices[t + 2]]));
        const std::array<float, 4> tangent = fallback_tangent(n);
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t i = indices[t + c];
            m.vertices.push_back({to_vec3(p.positions[i]), n, uv_or_zero(p, i), tangent});
        }
    }
    // Each corner was written out in order, so the new index list simply counts up.
    m.indices.resize(m.vertices.size());
    for (std::size_t i = 0; i < m.indices.size(); ++i) m.indices[i] = static_cast<std::uint32_t>(i);
    return m;
}

// The geometry is converted before the material index is checked, so a primitive with both faults
// reports the geometry one. The material is copied out of `data`.
engine_core::Result<std::pair<Model, engine_assets::MaterialData>> primitive_model_and_material(
    const engine_assets::ModelData& data, std::size_t index) {
    if (index >= data.primitives.size())
        return fail(ErrorCode::MODEL_INVALID, fmt::format("the model has no primitive {}", index));
    const engine_assets::Primitive& p = data.primitives[index];
    Model model = ENGINE_TRY(model_from_primitive(p));
    if (!p.material) return std::pair{std::move(model), default_material()};
    if (*p.material >= data.materials.size())
        return fail(ErrorCode::MODEL_INVALID,
                    fmt::format("a primitive names material {}, which does not exist", *p.material));
    return std::pair{std::move(model), data.materials[*p.material]};
}

GpuGeometry upload_geometry_bytes(const engine_gpu::GpuContext& ctx, std::span<const std::byte> vertices,
                                  std::span<const std::uint32_t> indices, const std::string& label) {
    GpuGeometry g;
    g.vertices = ctx.device().create_buffer_init(label + " vertices", vertices, gpu::BufferUsage::VERTEX);
    // The host is little-endian, so the u32s go up as they are.
    g.indices =
        ctx.device().create_buffer_init(label + " indices", std::as_bytes(indices), gpu::BufferUsage::INDEX);
    // The count is in indices, not bytes: 36 indices fill 144 bytes and are drawn as 36.
    g.index_count = static_cast<std::uint32_t>(indices.size());
    return g;
}

gpu::TextureView upload_texture(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height,
                                std::span<const std::uint8_t> pixels) {
    gpu::TextureDescriptor d;
    d.label = "model material texture";
    d.size = {width, height, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
    gpu::Texture t = ctx.device().create_texture(d);
    gpu::TexelCopyBufferLayout layout;
    // Rows are tightly packed at four bytes per texel, so a 1 x 1 fallback has a row of 4 bytes.
    layout.bytes_per_row = 4 * width;
    layout.rows_per_image = height;
    ctx.queue().write_texture({t}, std::as_bytes(pixels), layout, {width, height, 1});
    return t.create_view();
}

// White leaves a factor unchanged when the two are multiplied.
engine_core::Result<gpu::TextureView> texture_view_for(const engine_gpu::GpuContext& ctx,
                                                       std::optional<std::size_t> image,
                                                       std::span<const engine_core::Rgba8Image> images) {
    return view_for(ctx, image, images, {255, 255, 255, 255});
}

// Under the usual c * 2 - 1 decoding, this texel gives about (0.004, 0.004, 1), the closest bytes
// come to an undisturbed normal.
engine_core::Result<gpu::TextureView> normal_view_for(const engine_gpu::GpuContext& ctx,
                                                      std::optional<std::size_t> image,
                                                      std::span<const engine_core::Rgba8Image> images) {
    return view_for(ctx, image, images, {128, 128, 255, 255});
}

// The matrix fills bytes 0 to 63, and the normal columns start at 64, 80 and 96. The 16-byte step
// is the std140 spacing of a mat3's columns; packing them at 12 bytes would shift the second and
// third.
std::array<std::byte, PER_OBJECT_BYTES> pack_object(const engine_core::Mat4& model_matrix) {
    std::array<std::byte, PER_OBJECT_BYTES> bytes{};
    std::memcpy(bytes.data(), model_matrix.data(), 64);
    const engine_core::NormalColumns n = engine_core::normal_matrix_columns(model_matrix);
    for (std::size_t c = 0; c < 3; ++c) std::memcpy(bytes.data() + 64 + 16 * c, n[c].data(), 16);
    return bytes;
}

}  // namespace engine_render
