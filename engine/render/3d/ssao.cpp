/*
 * Estimates how much nearby geometry shades each pixel, using only a depth texture. `record`
 * uploads the camera and two fixed tables, then runs two fullscreen passes: one turns
 * `targets.depth` into a noisy factor in `targets.raw`, the other smooths that into
 * `targets.blurred`. A factor of 1 means unshaded. The depth must already be drawn with the same
 * view-projection, since world positions are rebuilt from it. The byte offsets in `ssao_uniform`
 * and the block in the generate shader describe one layout.
 */
#include "engine/render/3d/ssao.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/post_pass.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Rebuilds the pixel's world position and its normal from depth, flips the normal towards the
// camera and tests 16 points in the hemisphere above it. A point counts as occluded when the
// stored surface there is nearer to the camera by more than the bias, which keeps a flat surface
// from shading itself. `range` is 1 for surfaces within the radius and fades beyond: at twice the
// radius it is 0.5. Skipped points add nothing but the divisor stays 16, so they count as open.
// Background pixels return 1.
const char* const GENERATE_SHADER = R"(
layout(binding = 0) uniform sampler2D depth_texture;
layout(std140, binding = 16) uniform Ssao {
    mat4 view_projection;
    mat4 inv_view_projection;
    vec4 camera_position;
    vec4 params;
    vec4 kernel[16];
    vec4 noise[16];
} ssao;

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

vec3 world_at(vec2 at, float depth) {
    vec4 p = ssao.inv_view_projection * vec4(2.0 * at.x - 1.0, 1.0 - 2.0 * at.y, depth, 1.0);
    return p.xyz / p.w;
}

void fs_main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(depth_texture, 0);
    float depth = texelFetch(depth_texture, pixel, 0).r;
    vec3 world = world_at(uv, depth);
    // Derivatives before any branch that depends on the pixel, so they stay defined.
    vec3 normal = normalize(cross(dFdx(world), dFdy(world)));
    if (depth >= 1.0) {
        color = vec4(1.0);
        return;
    }
    vec3 camera = ssao.camera_position.xyz;
    if (dot(normal, camera - world) < 0.0) normal = -normal;
    vec3 rotation = vec3(ssao.noise[(pixel.x & 3) + (pixel.y & 3) * 4].xy, 0.0);
    vec3 tangent = normalize(rotation - normal * dot(rotation, normal));
    vec3 bitangent = cross(normal, tangent);
    mat3 basis = mat3(tangent, bitangent, normal);
    float radius = ssao.params.x;
    float bias = ssao.params.z;
    float fragment_distance = distance(camera, world);
    float occlusion = 0.0;
    for (int i = 0; i < 16; ++i) {
        vec3 sample_point = world + (basis * ssao.kernel[i].xyz) * radius;
        vec4 clip = ssao.view_projection * vec4(sample_point, 1.0);
        if (clip.w <= 0.0) continue;
        vec3 ndc = clip.xyz / clip.w;
        vec2 suv = vec2(ndc.x / 2.0 + 0.5, 0.5 - ndc.y / 2.0);
        if (suv.x < 0.0 || suv.x > 1.0 || suv.y < 0.0 || suv.y > 1.0) continue;
        ivec2 texel = clamp(ivec2(suv * vec2(size)), ivec2(0), size - 1);
        float scene_depth = texelFetch(depth_texture, texel, 0).r;
        if (scene_depth >= 1.0) continue;
        vec3 scene = world_at(suv, scene_depth);
        float scene_distance = distance(camera, scene);
        float sample_distance = distance(camera, sample_point);
        float range = smoothstep(0.0, 1.0, radius / max(abs(fragment_distance - scene_distance), 0.0001));
        if (scene_distance < sample_distance - bias) occlusion += range;
    }
    float ao = 1.0 - occlusion / 16.0;
    float factor = pow(clamp(ao, 0.0, 1.0), ssao.params.y);
    color = vec4(factor, factor, factor, 1.0);
}
#endif
)";

// Averages 16 taps, each offset by half a texel so that linear filtering blends four neighbours.
// Along one axis, five texels get the weights 1, 2, 2, 2, 1 out of 8. The noise repeats every 4
// pixels, so the two outer texels share one rotation, and each of the 16 rotations ends up with
// the same weight. Changing the noise tile or the tap count breaks that balance.
const char* const BLUR_SHADER = R"(
layout(binding = 0) uniform sampler2D factor;

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void fs_main() {
    vec2 texel = 1.0 / vec2(textureSize(factor, 0));
    float sum = 0.0;
    for (int y = -2; y <= 1; ++y) {
        for (int x = -2; x <= 1; ++x) {
            sum += texture(factor, uv + vec2((float(x) + 0.5) * texel.x, (float(y) + 0.5) * texel.y)).r;
        }
    }
    float average = sum / 16.0;
    color = vec4(average, average, average, 1.0);
}
#endif
)";

// The fractional part, 0.75 for 2.75; the tables use it to wrap a growing multiple back into one
// period.
float frac(float x) {
    return x - std::floor(x);
}

// Shared by the blur and by `ao_sampler`. The blur depends on the linear filter, because its taps
// fall between texels.
gpu::SamplerDescriptor linear_clamp(const char* label) {
    gpu::SamplerDescriptor d;
    d.label = label;
    d.mag_filter = gpu::FilterMode::Linear;
    d.min_filter = gpu::FilterMode::Linear;
    d.mipmap_filter = gpu::FilterMode::Nearest;
    d.lod_min_clamp = 0.0f;
    d.lod_max_clamp = 32.0f;
    return d;
}

gpu::TextureView target_texture(const engine_gpu::GpuContext& ctx, const char* label,
                                gpu::TextureFormat format, std::uint32_t width, std::uint32_t height) {
    gpu::TextureDescriptor d;
    d.label = label;
    // A size of 0, as a minimised window may give, is raised to 1, since a texture needs at least
    // one texel per side.
    d.size = {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1), 1};
    d.format = format;
    // Each target is drawn by one pass and sampled by a later one, so it needs both usages.
    d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT;
    return ctx.device().create_texture(d).create_view();
}

// Draws three vertices over the whole view. The groups are bound at 0, 1 and so on in list order,
// which must be the order of the layouts the pipeline was made with.
void fullscreen_pass(gpu::CommandEncoder& encoder, const char* label, const gpu::TextureView& view,
                     const gpu::RenderPipeline& pipeline, std::initializer_list<gpu::BindGroup> groups) {
    gpu::RenderPassDescriptor d;
    d.label = label;
    // White is the unshaded factor.
    d.color_attachments.push_back(gpu_util::color_attachment(view, gpu::Color{1, 1, 1, 1}));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(d);
    pass.set_pipeline(pipeline);
    std::uint32_t index = 0;
    for (const gpu::BindGroup& g : groups) pass.set_bind_group(index++, g);
    pass.draw(3);
    pass.end();
}

}  // namespace

// Builds the sample offsets in tangent space, where z is the normal. The direction has unit length
// because r * r + v * v = 1, and v is never negative, so points stay in the upper hemisphere. The
// result is the same on each call.
SsaoTable ssao_kernel() {
    SsaoTable k{};
    for (std::size_t i = 0; i < SSAO_SAMPLES; ++i) {
        const float fi = static_cast<float>(i);
        const float u = frac(fi * 0.7548777f);
        const float v = frac(fi * 0.5698403f);
        const float angle = u * 6.2831855f;
        const float r = std::sqrt(std::max(1.0f - v * v, 0.0f));
        const float t = fi / 16.0f;
        // Scales the length from 0.1 upwards with the square of the index, which packs more points
        // close to the surface: index 0 gives 0.1, 8 gives 0.325 and 15 about 0.89. The shader
        // multiplies by the radius.
        const float s = 0.1f + 0.9f * t * t;
        k[i] = {r * std::cos(angle) * s, r * std::sin(angle) * s, v * s, 0.0f};
    }
    return k;
}

// Unit vectors in the tangent plane, one for each pixel of a 4 by 4 tile, that turn the kernel
// about the normal. Angles advance by about 0.414 of a turn: entry 0 is (1, 0), entry 1 points at
// about 149 degrees, entry 2 at about 298. Neighbouring pixels thus test different points, trading
// banding for noise that the blur removes.
SsaoTable ssao_noise() {
    SsaoTable n{};
    for (std::size_t k = 0; k < SSAO_SAMPLES; ++k) {
        const float t = 2.0f * 3.14159265f * frac(static_cast<float>(k) * (std::sqrt(2.0f) - 1.0f));
        n[k] = {std::cos(t), std::sin(t), 0.0f, 0.0f};
    }
    return n;
}

std::array<std::byte, SSAO_UNIFORM_BYTES> ssao_uniform(const engine_core::Mat4& view_projection,
                                                       Float3 camera_position) {
    std::array<std::byte, SSAO_UNIFORM_BYTES> bytes{};
    const engine_core::Mat4 inv = inverse(view_projection);
    // Two vec4s: the camera position, then the shader's `params`, read as x radius, y power and z
    // bias. Reordering the second row would swap them silently.
    const std::array<float, 8> vectors{camera_position[0], camera_position[1], camera_position[2], 0.0f,
                                       SSAO_RADIUS,        SSAO_POWER,         SSAO_BIAS,          0.0f};
    const SsaoTable kernel = ssao_kernel();
    const SsaoTable noise = ssao_noise();
    std::memcpy(bytes.data(), view_projection.data(), 64);
    std::memcpy(bytes.data() + 64, inv.data(), 64);
    std::memcpy(bytes.data() + 128, vectors.data(), 32);
    // Each table is 16 vec4s, or 256 bytes, so the noise starts at 160 + 256 = 416 and the block
    // ends at 672.
    std::memcpy(bytes.data() + 160, kernel.data(), 256);
    std::memcpy(bytes.data() + 416, noise.data(), 256);
    return bytes;
}

// All three share one size, because the generate pass fetches depth at its own pixel coordinates.
SsaoTargets::SsaoTargets(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height)
    : depth(target_texture(ctx, "ssao depth prepass", gpu::TextureFormat::Depth32Float, width, height)),
      raw(target_texture(ctx, "ssao factor", gpu::TextureFormat::Rgba8Unorm, width, height)),
      blurred(target_texture(ctx, "ssao factor", gpu::TextureFormat::Rgba8Unorm, width, height)) {}

SsaoPass::SsaoPass(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    gpu::BindGroupLayoutEntry depth = gpu_util::texture_entry(0);
    // The layout entry must say that the texture holds depth. The shader reads it with texelFetch,
    // so this layout has no sampler.
    depth.sample_type = gpu::TextureSampleType::Depth;
    depth_layout_ = device.create_bind_group_layout({"ssao depth layout", {depth}});
    uniform_layout_ = device.create_bind_group_layout(
        {"ssao uniform layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::FRAGMENT)}});
    blur_input_layout_ = device.create_bind_group_layout(
        {"ssao blur input layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    uniform_ = gpu_util::uniform_buffer(ctx, "ssao uniform", SSAO_UNIFORM_BYTES);
    blur_sampler_ = device.create_sampler(linear_clamp("ssao blur sampler"));
    // The list order sets the group numbers: depth is group 0 and the uniform group 1. Entry 0 of
    // group 1 is what the shader declares as binding 16.
    generate_ = post_pass::pipeline(ctx, "ssao generate", GENERATE_SHADER, {depth_layout_, uniform_layout_});
    blur_ = post_pass::pipeline(ctx, "ssao blur", BLUR_SHADER, {blur_input_layout_});
}

// Records both passes into the caller's encoder and leaves submitting to the caller. The commands
// that draw `targets.depth` have to come earlier.
void SsaoPass::record(const engine_gpu::GpuContext& ctx, gpu::CommandEncoder& encoder,
                      const SsaoTargets& targets, const engine_core::Mat4& view_projection,
                      Float3 camera_position) const {
    const gpu::Device& device = ctx.device();
    ctx.queue().write_buffer(uniform_, 0, ssao_uniform(view_projection, camera_position));
    // Groups that name a target are made on each call, so the caller may pass new targets, for
    // instance after a resize, without rebuilding the pass.
    gpu::BindGroup depth_group = device.create_bind_group(
        {"ssao depth", depth_layout_, {gpu::BindGroupEntry::of_view(0, targets.depth)}});
    gpu::BindGroup uniform_group = device.create_bind_group(
        {"ssao uniform", uniform_layout_, {gpu::BindGroupEntry::of_buffer(0, uniform_)}});
    fullscreen_pass(encoder, "ssao generate", targets.raw, generate_, {depth_group, uniform_group});
    gpu::BindGroup blur_group = device.create_bind_group(
        {"ssao blur input",
         blur_input_layout_,
         {gpu::BindGroupEntry::of_view(0, targets.raw), gpu::BindGroupEntry::of_sampler(1, blur_sampler_)}});
    // Must follow the generate pass, whose output in `raw` it samples.
    fullscreen_pass(encoder, "ssao blur", targets.blurred, blur_, {blur_group});
}

// For the shader that later reads the factor; it filters linearly like the blur's own sampler.
gpu::Sampler ao_sampler(const engine_gpu::GpuContext& ctx) {
    return ctx.device().create_sampler(linear_clamp("ssao read sampler"));
}

// A one-texel texture with the factor 1. Bound in place of a blurred result, it leaves the shading
// unchanged, so a shader can sample occlusion without a separate variant for when there is none.
gpu::TextureView white_ao_view(const engine_gpu::GpuContext& ctx) {
    gpu::TextureDescriptor d;
    d.label = "ssao white";
    d.size = {1, 1, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    // The texel is uploaded rather than rendered, so it needs the copy usage instead of the
    // attachment one.
    d.usage = gpu::TextureUsage::COPY_DST | gpu::TextureUsage::TEXTURE_BINDING;
    gpu::Texture t = ctx.device().create_texture(d);
    const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
    gpu::TexelCopyBufferLayout layout;
    layout.offset = 0;
    // One RGBA8 texel is 4 bytes, which is the whole row.
    layout.bytes_per_row = 4;
    layout.rows_per_image = 1;
    ctx.queue().write_texture({t}, std::as_bytes(std::span(white)), layout, {1, 1, 1});
    return t.create_view();
}

}  // namespace engine_render
