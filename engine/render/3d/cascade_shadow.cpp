/*
 * Creates the layered depth texture for cascaded shadows and computes the light matrix for each
 * layer. Split fractions cut the camera frustum into slices, and each slice gets an orthographic
 * box seen along the sun direction, deepened towards the sun to hold the scene's casters. The
 * matrices are then packed into the byte layout of a uniform block. Texture layers, matrices and
 * packed slots share one index, and all three are capped at MAX_CASCADES.
 */
#include "engine/render/3d/cascade_shadow.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/render/2d/camera.hpp"
#include "engine/render/3d/matrix3d.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Sun vectors no longer than this count as having no direction.
constexpr float CASCADE_EPSILON = 1.1920929e-7f;

Float3 lerp(Float3 a, Float3 b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
float distance(Float3 a, Float3 b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}
// Drops w without dividing, which is right for a view matrix, where w stays 1, but not for a
// perspective one.
Float3 point(const Mat4& m, Float3 p) {
    const Vec4 v = transform(m, {p[0], p[1], p[2], 1.0f});
    return {v[0], v[1], v[2]};
}

}  // namespace

CascadeShadowMaps::CascadeShadowMaps(const engine_gpu::GpuContext& ctx, std::uint32_t map_size,
                                     std::uint32_t map_count) {
    const gpu::Device& device = ctx.device();
    size = map_size;
    count = std::clamp(map_count, 1u, MAX_CASCADES);
    gpu::TextureDescriptor td;
    td.label = "cascade shadow maps";
    td.size = {size, size, count};
    td.format = gpu::TextureFormat::Depth32Float;
    // Each layer is first rendered to as a depth attachment and later sampled in a shader.
    td.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT;
    const gpu::Texture texture = device.create_texture(td);
    for (std::uint32_t i = 0; i < count; ++i) {
        gpu::TextureViewDescriptor vd;
        vd.label = "cascade shadow layer";
        vd.dimension = gpu::TextureViewDimension::D2;
        vd.base_array_layer = i;
        vd.array_layer_count = 1;
        // A single-layer view is what a render pass can attach; the array view below exposes every
        // layer to the shader at once.
        layers.push_back(texture.create_view(vd));
    }
    gpu::TextureViewDescriptor ad;
    ad.label = "cascade shadow array";
    ad.dimension = gpu::TextureViewDimension::D2Array;
    array = texture.create_view(ad);
    gpu::SamplerDescriptor sd;
    sd.label = "cascade shadow comparison sampler";
    // With a comparison sampler, linear filtering blends the results of the depth tests, not the
    // depths, which softens shadow edges.
    sd.mag_filter = gpu::FilterMode::Linear;
    sd.min_filter = gpu::FilterMode::Linear;
    sd.mipmap_filter = gpu::FilterMode::Nearest;
    sd.compare = gpu::CompareFunction::LessEqual;
    sampler = device.create_sampler(sd);
}

std::vector<float> default_cascade_splits(std::uint32_t count) {
    const std::uint32_t n = std::max(count, 1u);
    std::vector<float> out;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        // Squaring makes the near slices thin: a count of 4 gives 0, 0.0625, 0.25, 0.5625 and 1.
        out.push_back(f * f);
    }
    return out;
}

std::vector<Mat4> fit_cascade_light_view_projections(const Mat4& view_projection,
                                                     std::span<const SceneObject> objects,
                                                     std::span<const InstancedGroup> groups,
                                                     Float3 sun_direction, std::span<const float> splits) {
    if (splits.size() < 2) return {};
    const Mat4 inv = inverse(view_projection);
    std::array<Float3, 4> near_corners, far_corners;
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the side in x and bit 1 the side in y. Near and far corners use the
        // same k, so each pair lies on one edge of the frustum. Clip depth runs from 0 at the near
        // plane to 1 at the far plane.
        const float x = (k & 1) ? 1.0f : -1.0f, y = (k & 2) ? 1.0f : -1.0f;
        const Vec4 n = transform(inv, {x, y, 0.0f, 1.0f}), f = transform(inv, {x, y, 1.0f, 1.0f});
        near_corners[k] = {n[0] / n[3], n[1] / n[3], n[2] / n[3]};
        far_corners[k] = {f[0] / f[3], f[1] / f[3], f[2] / f[3]};
    }
    const Aabb scene = scene_aabb_including_instanced(objects, groups);
    std::array<Float3, 8> scene_corners;
    for (std::size_t k = 0; k < 8; ++k)
        scene_corners[k] = {(k & 1) ? scene.max[0] : scene.min[0], (k & 2) ? scene.max[1] : scene.min[1],
                            (k & 4) ? scene.max[2] : scene.min[2]};
    const float len = std::sqrt(sun_direction[0] * sun_direction[0] + sun_direction[1] * sun_direction[1] +
                                sun_direction[2] * sun_direction[2]);
    // A sun without direction shines straight down, which avoids dividing by zero.
    const Float3 d = len > CASCADE_EPSILON
                         ? Float3{sun_direction[0] / len, sun_direction[1] / len, sun_direction[2] / len}
                         : Float3{0, -1, 0};
    // |d x (0, 1, 0)| = |(-d.z, 0, d.x)|
    const Float3 up = std::sqrt(d[0] * d[0] + d[2] * d[2]) < 0.001f ? Float3{0, 0, 1} : Float3{0, 1, 0};

    std::vector<Mat4> out;
    const std::size_t cascades = std::min<std::size_t>(splits.size() - 1, MAX_CASCADES);
    for (std::size_t i = 0; i < cascades; ++i) {
        std::array<Float3, 8> slice;
        for (int k = 0; k < 4; ++k) {
            // Interpolating in world space makes a split a fraction of the distance between near
            // and far plane, not of the non-linear depth value.
            slice[k] = lerp(near_corners[k], far_corners[k], splits[i]);
            slice[4 + k] = lerp(near_corners[k], far_corners[k], splits[i + 1]);
        }
        Float3 c{0, 0, 0};
        for (const Float3& p : slice)
            for (int a = 0; a < 3; ++a) c[a] += p[a] / 8.0f;
        // A floor above zero keeps the box from collapsing when the slice corners coincide.
        float r = 0.001f;
        for (const Float3& p : slice) r = std::max(r, distance(c, p));
        // No slice corner is farther than r from the centre, so backing off by 2r + 1 leaves at
        // least r + 1 between the eye and the slice.
        const Float3 e{c[0] - d[0] * (2 * r + 1), c[1] - d[1] * (2 * r + 1), c[2] - d[2] * (2 * r + 1)};
        const Mat4 view = light_look_at(e, c, up);
        constexpr float BIG = std::numeric_limits<float>::max();
        Float3 lo{BIG, BIG, BIG}, hi{-BIG, -BIG, -BIG};
        for (const Float3& p : slice) {
            const Float3 v = point(view, p);
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        }
        // Points in front of the light have negative z in this view, so the largest z is nearest
        // the sun. Example: with r = 1 the eye is 3 from the centre; a caster 5 towards the sun
        // has z = 2, and with m = 0.1 the near plane becomes -2.1.
        float nearest = hi[2];
        for (const Float3& p : scene_corners) nearest = std::max(nearest, point(view, p)[2]);
        const float m = 0.05f * r + 0.05f;
        // Not clamped in front of the light: a tall caster can stand behind the light position
        // of a small near slice, and clamping would cut it out of the map and lose its shadow.
        const float near = -nearest - m;
        // The far plane follows the slice alone, because casters beyond it cannot shade it.
        const float far = -lo[2] + m;
        out.push_back(
            multiply(orthographic_projection(lo[0] - m, hi[0] + m, lo[1] - m, hi[1] + m, near, far), view));
    }
    return out;
}

std::array<std::byte, CASCADES_BYTES> pack_cascades(std::span<const Mat4> matrices) {
    std::array<std::byte, CASCADES_BYTES> out{};
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(matrices.size(), MAX_CASCADES));
    for (std::uint32_t i = 0; i < MAX_CASCADES; ++i) {
        // Unused slots get the identity, so the block holds valid matrices throughout.
        const Mat4& m = i < count ? matrices[i] : engine_core::IDENTITY_MATRIX;
        std::memcpy(out.data() + 64 * i, m.data(), 64);
    }
    // The count follows the four 64-byte matrices; the 12 bytes after it stay zero and fill the
    // block to 272.
    std::memcpy(out.data() + 256, &count, 4);
    return out;
}

}  // namespace engine_render
