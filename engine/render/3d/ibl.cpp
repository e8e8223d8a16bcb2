/*
 * Computes the maps for image-based lighting on the CPU and uploads them as 8-bit textures.
 * `per_texel` calls a function for the direction of each cube texel; the two prefilters use it to
 * average many lookups of the source, and the BRDF table integrates the same GGX lobe without a
 * source. Sample directions come from a fixed bit-reversal sequence instead of random numbers, so
 * equal input gives the same samples on each run. The `EnvironmentMap` constructor runs these
 * steps and keeps views of the results.
 */
#include "engine/render/3d/ibl.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/core/math.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

using engine_core::add;
using engine_core::cross;
using engine_core::dot;
using engine_core::scaled;

constexpr float PI = 3.14159265358979f;

// A zero vector comes back unchanged, which avoids a division by zero.
Float3 unit_or_self(Float3 a) {
    const float l = std::sqrt(dot(a, a));
    return l > 0.0f ? scaled(a, 1.0f / l) : a;
}

// Mirrors the 32 bits of k and reads them as a binary fraction: 1 gives 0.5, 2 gives 0.25, 3 gives
// 0.75. The first 64 indices hit each multiple of 1/64 below 1 exactly once, so a power-of-two
// sample count covers the range evenly.
float radical_inverse(std::uint32_t k) {
    // Swaps the halves, then neighbouring bits, pairs, nibbles and bytes; together these reverse
    // the whole word.
    k = (k << 16) | (k >> 16);
    k = ((k & 0x55555555u) << 1) | ((k & 0xAAAAAAAAu) >> 1);
    k = ((k & 0x33333333u) << 2) | ((k & 0xCCCCCCCCu) >> 2);
    k = ((k & 0x0F0F0F0Fu) << 4) | ((k & 0xF0F0F0F0u) >> 4);
    k = ((k & 0x00FF00FFu) << 8) | ((k & 0xFF00FF00u) >> 8);
    return static_cast<float>(static_cast<double>(k) / 4294967296.0);
}

// The sample (theta, phi) around n in the shared tangent frame.
Float3 around(Float3 n, float cos_theta, float sin_theta, float phi) {
    // Near the z axis the cross product with z would shrink towards zero and leave no usable
    // tangent, so x takes over there.
    const Float3 up = std::abs(n[2]) < 0.999f ? Float3{0, 0, 1} : Float3{1, 0, 0};
    const Float3 t = unit_or_self(cross(up, n));
    const Float3 b = cross(n, t);
    return add(add(scaled(t, sin_theta * std::cos(phi)), scaled(b, sin_theta * std::sin(phi))),
               scaled(n, cos_theta));
}

// Maps a uniform xi to the cosine of a GGX-distributed half vector's angle. For xi = 0.75, alpha 1
// gives 0.5 and alpha 0.25 about 0.92: the smoother the surface, the closer the half vectors stay
// to the normal.
float ggx_cos_theta(float xi, float alpha) {
    return std::sqrt(std::max((1.0f - xi) / (1.0f + (alpha * alpha - 1.0f) * xi), 0.0f));
}

// Texels are stored row by row, so texel (i, j) sits at i + size * j. `sample_cube` and the upload
// rely on this order.
template <class Texel>
CubeFaces per_texel(std::uint32_t size, Texel texel) {
    CubeFaces faces;
    for (std::uint32_t f = 0; f < 6; ++f) {
        faces[f].reserve(std::size_t{size} * size);
        for (std::uint32_t j = 0; j < size; ++j) {
            for (std::uint32_t i = 0; i < size; ++i)
                faces[f].push_back(texel(unit_or_self(cube_texel_direction(f, i, j, size))));
        }
    }
    return faces;
}

std::vector<std::uint8_t> face_bytes(const std::vector<Float3>& texels) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(texels.size() * 4);
    for (const Float3& t : texels)
        bytes.insert(bytes.end(), {ibl_byte(t[0]), ibl_byte(t[1]), ibl_byte(t[2]), 255});
    return bytes;
}

gpu::Texture texture(const engine_gpu::GpuContext& ctx, const char* label, std::uint32_t size,
                     std::uint32_t layers, std::uint32_t mips) {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {size, size, layers};
    d.mip_level_count = mips;
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
    return ctx.device().create_texture(d);
}

// `bytes` must hold 4 * size * size bytes without row padding, and `size` must be that of the mip,
// not of the base level. For a cube the layer is the face.
void write_layer(const engine_gpu::GpuContext& ctx, const gpu::Texture& t, std::uint32_t mip,
                 std::uint32_t layer, std::uint32_t size, const std::vector<std::uint8_t>& bytes) {
    gpu::TexelCopyBufferLayout layout;
    layout.bytes_per_row = 4 * size;
    layout.rows_per_image = size;
    gpu::TexelCopyTextureInfo at{t};
    at.mip_level = mip;
    at.z = layer;
    ctx.queue().write_texture(at, std::as_bytes(std::span(bytes)), layout, {size, size, 1});
}

// The texture must have six layers for a cube view.
gpu::TextureView cube_view(const gpu::Texture& t) {
    gpu::TextureViewDescriptor d;
    d.label = "ibl cube view";
    d.dimension = gpu::TextureViewDimension::Cube;
    return t.create_view(d);
}

}  // namespace

std::uint8_t ibl_byte(float channel) {
    return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The half-texel offset aims at texel centres: size 1 gives u = 0, size 2 gives -0.5 and 0.5. Rows
// run downwards, hence -v for y on the side faces.
Float3 cube_texel_direction(std::uint32_t face, std::uint32_t column, std::uint32_t row, std::uint32_t size) {
    const float s = static_cast<float>(size);
    const float u = (static_cast<float>(column) + 0.5f) / s * 2.0f - 1.0f;
    const float v = (static_cast<float>(row) + 0.5f) / s * 2.0f - 1.0f;
    switch (face) {
        case 0:
            return {1, -v, -u};
        case 1:
            return {-1, -v, u};
        case 2:
            return {u, 1, v};
        case 3:
            return {u, -1, -v};
        case 4:
            return {u, -v, 1};
        default:
            return {-u, -v, -1};
    }
}

// Inverts `cube_texel_direction`: the largest component picks the face, and dividing by it gives
// the position on that face. Direction (1, -v, -u) gives face 0 with s = u and t = v again. Ties
// go to x, then y. A zero direction lands in the middle of face 1.
Float3 sample_cube(const CubeSource& source, Float3 d) {
    const std::uint32_t n = source.size;
    if (n == 0) return {0, 0, 0};
    const float ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
    std::size_t face = 0;
    float major = 0, s = 0, t = 0;
    if (ax >= ay && ax >= az) {
        face = d[0] > 0 ? 0 : 1;
        major = ax;
        s = d[0] > 0 ? -d[2] : d[2];
        t = -d[1];
    } else if (ay >= ax && ay >= az) {
        face = d[1] > 0 ? 2 : 3;
        major = ay;
        s = d[0];
        t = d[1] > 0 ? d[2] : -d[2];
    } else {
        face = d[2] > 0 ? 4 : 5;
        major = az;
        s = d[2] > 0 ? d[0] : -d[0];
        t = -d[1];
    }
    const float fn = static_cast<float>(n);
    const float m = std::max(major, 1e-8f);
    // Subtracting 0.5 puts whole numbers on texel centres: with 4 texels, s = 0 gives 1.5, an even
    // blend of texels 1 and 2. The clamp keeps the filter on one face, so it does not blend across
    // cube edges.
    const float px = std::clamp((s / m * 0.5f + 0.5f) * fn - 0.5f, 0.0f, fn - 1.0f);
    const float py = std::clamp((t / m * 0.5f + 0.5f) * fn - 0.5f, 0.0f, fn - 1.0f);
    const auto x0 = static_cast<std::uint32_t>(std::floor(px)),
               y0 = static_cast<std::uint32_t>(std::floor(py));
    const std::uint32_t x1 = std::min(x0 + 1, n - 1), y1 = std::min(y0 + 1, n - 1);
    const float fx = px - static_cast<float>(x0), fy = py - static_cast<float>(y0);
    const std::vector<Float3>& texels = source.faces[face];
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = x + std::size_t{n} * y;
        return i < texels.size() ? texels[i] : Float3{0, 0, 0};
    };
    const Float3 top = add(scaled(at(x0, y0), 1 - fx), scaled(at(x1, y0), fx));
    const Float3 bottom = add(scaled(at(x0, y1), 1 - fx), scaled(at(x1, y1), fx));
    return add(scaled(top, 1 - fy), scaled(bottom, fy));
}

// Assumes that the view direction equals the normal, so one direction per texel is enough. Each of
// 64 GGX half vectors reflects n into a light direction l, and the lookups are averaged with
// weight n.l.
CubeFaces prefilter_specular(const CubeSource& source, std::uint32_t mip) {
    const float roughness = static_cast<float>(mip) * 0.25f;
    return per_texel(IBL_SPECULAR_SIZE >> mip, [&](Float3 n) {
        // At mip 0 the lobe shrinks to a mirror, and one lookup replaces 64 equal ones.
        if (roughness <= 0.0001f) return sample_cube(source, n);
        const float alpha = roughness * roughness;
        Float3 sum{0, 0, 0};
        float weight = 0;
        for (std::uint32_t k = 0; k < 64; ++k) {
            const float c = ggx_cos_theta(radical_inverse(k), alpha);
            const float st = std::sqrt(std::max(1.0f - c * c, 0.0f));
            const Float3 h = unit_or_self(around(n, c, st, 2.0f * PI * static_cast<float>(k) / 64.0f));
            const Float3 l = unit_or_self(add(scaled(h, 2.0f * dot(n, h)), scaled(n, -1.0f)));
            const float nl = dot(n, l);
            if (nl > 0) {
                sum = add(sum, scaled(sample_cube(source, l), nl));
                weight += nl;
            }
        }
        return weight > 0 ? scaled(sum, 1.0f / weight) : sample_cube(source, n);
    });
}

// Directions are drawn in proportion to the cosine, so the cosine factor cancels and a plain mean
// is enough. The result is irradiance divided by pi: a source of one constant colour comes back as
// that colour.
CubeFaces prefilter_irradiance(const CubeSource& source) {
    return per_texel(IBL_IRRADIANCE_SIZE, [&](Float3 n) {
        Float3 sum{0, 0, 0};
        for (std::uint32_t k = 0; k < 128; ++k) {
            const float c = std::sqrt(1.0f - radical_inverse(k));
            const float st = std::sqrt(std::max(1.0f - c * c, 0.0f));
            sum = add(sum, sample_cube(source, unit_or_self(around(
                                                   n, c, st, 2.0f * PI * static_cast<float>(k) / 128.0f))));
        }
        return scaled(sum, 1.0f / 128.0f);
    });
}

// The normal is fixed at +z, so n.x is the z component of x. Each entry averages 256 GGX samples
// for one roughness and one view angle.
std::vector<std::array<float, 2>> brdf_table() {
    std::vector<std::array<float, 2>> table;
    table.reserve(std::size_t{IBL_BRDF_SIZE} * IBL_BRDF_SIZE);
    const Float3 n{0, 0, 1};
    for (std::uint32_t y = 0; y < IBL_BRDF_SIZE; ++y) {
        const float roughness = (static_cast<float>(y) + 0.5f) / 64.0f;
        const float alpha = roughness * roughness;
        const float k = alpha / 2.0f;
        const auto g1 = [k](float x) { return x / (x * (1.0f - k) + k); };
        for (std::uint32_t x = 0; x < IBL_BRDF_SIZE; ++x) {
            // Columns run from n.v = 0.0078 to 0.9922, so the view never lies exactly in the
            // surface plane.
            const float nv = std::max((static_cast<float>(x) + 0.5f) / 64.0f, 0.001f);
            const Float3 v{std::sqrt(1.0f - nv * nv), 0, nv};
            const float gv = g1(nv);
            float a = 0, b = 0;
            for (std::uint32_t s = 0; s < 256; ++s) {
                const float c = ggx_cos_theta(radical_inverse(s), alpha);
                const float st = std::sqrt(std::max(1.0f - c * c, 0.0f));
                const Float3 h = unit_or_self(around(n, c, st, 2.0f * PI * static_cast<float>(s) / 256.0f));
                // The reflection needs the signed v.h, so the clamp has to wait until `l` is
                // computed.
                float vh = dot(v, h);
                const Float3 l = add(scaled(h, 2.0f * vh), scaled(v, -1.0f));
                const float nl = std::max(unit_or_self(l)[2], 0.0f);
                vh = std::max(vh, 0.0f);
                const float nh = std::max(h[2], 0.0f);
                if (nl > 0) {
                    const float g = g1(nl) * gv;
                    // The GGX distribution cancels against the sampling density and leaves this
                    // factor. The lower bound on the divisor prevents a division by zero.
                    const float gvis = g * vh / std::max(nh * nv, 0.0001f);
                    // Schlick's Fresnel term F0 + (1 - F0) * fc is split into a part that scales
                    // F0 (`a`) and a part added to it (`b`), which keeps F0 out of the table.
                    const float fc = std::pow(1.0f - vh, 5.0f);
                    a += (1.0f - fc) * gvis;
                    b += fc * gvis;
                }
            }
            // Divides by the full sample count: directions below the surface count as zero instead
            // of being left out, unlike in `prefilter_specular`.
            table.push_back({a / 256.0f, b / 256.0f});
        }
    }
    return table;
}

// Blends from (0.42, 0.45, 0.5) at the horizon to (0.18, 0.30, 0.55) overhead. Below the horizon a
// darker ground takes over with a visible step, fading further downwards.
CubeSource studio_source() {
    const Float3 sun{-0.29777503f, 0.8436959f, 0.44666252f};
    CubeSource source;
    source.size = 128;
    source.faces = per_texel(128, [&](Float3 d) {
        const float e = std::clamp(d[1], -1.0f, 1.0f);
        Float3 c;
        if (e >= 0) {
            c = {0.42f - 0.24f * e, 0.45f - 0.15f * e, 0.5f + 0.05f * e};
        } else {
            const float g = std::min(-e, 1.0f);
            c = {0.20f - 0.10f * g, 0.18f - 0.09f * g, 0.16f - 0.08f * g};
        }
        // `sun` has unit length, so the dot product is a cosine. The power makes a soft spot:
        // about 18 degrees away, at cosine 0.95, some 0.085 of the peak is left.
        const float s = std::pow(std::max(dot(d, sun), 0.0f), 48.0f);
        return Float3{std::min(c[0] + 0.9f * s, 1.0f), std::min(c[1] + 0.85f * s, 1.0f),
                      std::min(c[2] + 0.7f * s, 1.0f)};
    });
    return source;
}

// Each mip is filtered from the full source and not from the mip before it, so errors do not add
// up. Mip sizes are 64, 32, 16, 8 and 4.
EnvironmentMap::EnvironmentMap(const engine_gpu::GpuContext& ctx, const CubeSource& source) {
    const gpu::Texture specular_cube = texture(ctx, "ibl specular", IBL_SPECULAR_SIZE, 6, IBL_SPECULAR_MIPS);
    for (std::uint32_t mip = 0; mip < IBL_SPECULAR_MIPS; ++mip) {
        const CubeFaces faces = prefilter_specular(source, mip);
        for (std::uint32_t f = 0; f < 6; ++f) {
            write_layer(ctx, specular_cube, mip, f, IBL_SPECULAR_SIZE >> mip, face_bytes(faces[f]));
        }
    }
    const gpu::Texture irradiance_cube = texture(ctx, "ibl irradiance", IBL_IRRADIANCE_SIZE, 6, 1);
    const CubeFaces diffuse = prefilter_irradiance(source);
    for (std::uint32_t f = 0; f < 6; ++f)
        write_layer(ctx, irradiance_cube, 0, f, IBL_IRRADIANCE_SIZE, face_bytes(diffuse[f]));
    const gpu::Texture lut = texture(ctx, "ibl brdf lut", IBL_BRDF_SIZE, 1, 1);
    std::vector<std::uint8_t> bytes;
    // Scale goes to red and bias to green. The table's order makes n.v the horizontal and
    // roughness the vertical coordinate.
    for (const auto& [a, b] : brdf_table()) bytes.insert(bytes.end(), {ibl_byte(a), ibl_byte(b), 0, 255});
    write_layer(ctx, lut, 0, 0, IBL_BRDF_SIZE, bytes);
    gpu::SamplerDescriptor s;
    s.label = "ibl sampler";
    s.mag_filter = gpu::FilterMode::Linear;
    s.min_filter = gpu::FilterMode::Linear;
    // Blends neighbouring mips, so roughness 0.6, at level 2.4, mixes mips 2 and 3.
    s.mipmap_filter = gpu::FilterMode::Linear;
    specular = cube_view(specular_cube);
    irradiance = cube_view(irradiance_cube);
    brdf_lut = lut.create_view();
    sampler = ctx.device().create_sampler(s);
}

EnvironmentMap EnvironmentMap::studio(const engine_gpu::GpuContext& ctx) {
    return EnvironmentMap(ctx, studio_source());
}

// The cubes get six layers even at one texel because their views need them. Zero scale and bias in
// the black table cancel the specular term as well.
EnvironmentMap EnvironmentMap::dummy(const engine_gpu::GpuContext& ctx) {
    const std::vector<std::uint8_t> black{0, 0, 0, 255};
    const gpu::Texture specular = texture(ctx, "ibl dummy specular", 1, 6, 1);
    const gpu::Texture irradiance = texture(ctx, "ibl dummy irradiance", 1, 6, 1);
    const gpu::Texture lut = texture(ctx, "ibl dummy lut", 1, 1, 1);
    for (std::uint32_t f = 0; f < 6; ++f) {
        write_layer(ctx, specular, 0, f, 1, black);
        write_layer(ctx, irradiance, 0, f, 1, black);
    }
    write_layer(ctx, lut, 0, 0, 1, black);
    gpu::SamplerDescriptor s;
    s.label = "ibl dummy sampler";
    EnvironmentMap m;
    m.specular = cube_view(specular);
    m.irradiance = cube_view(irradiance);
    m.brdf_lut = lut.create_view();
    m.sampler = ctx.device().create_sampler(s);
    return m;
}

}  // namespace engine_render
