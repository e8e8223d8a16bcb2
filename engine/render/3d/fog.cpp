/*
 * Blends distance fog over a rendered scene in one full-screen pass. The constructor creates the
 * layouts, sampler, uniform buffer and pipeline once; resolve then refills the buffer and binds
 * the given textures on each call. The shader turns a pixel's depth back into a world position and
 * mixes towards the fog colour by its distance from the eye.
 */
#include "engine/render/3d/fog.hpp"

#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/post_pass.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Bindings 0, 16 and 32 follow the order of the three bind groups. Depth is fetched unfiltered,
// since an average of near and far depths would lie on no surface. v runs down while clip y runs
// up, hence 1 - 2v. Linear fog from 10 to 30 gives 0.25 at distance 15, and the max() avoids a
// division by zero when start equals end. With density 0.1, distance 20 gives 0.86 in the
// exponential mode and 0.98 in the squared one.
const char* const FOG_SHADER = R"(
layout(binding = 0) uniform sampler2D scene_color;
layout(binding = 16) uniform sampler2D scene_depth;
layout(std140, binding = 32) uniform Fog {
    mat4 inv_view_projection;
    vec4 camera_position;
    vec4 color;
    vec4 params;
    vec4 params2;
} fog;

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;
void fs_main() {
    vec4 scene = texture(scene_color, uv);
    if (fog.params2.x < 0.5) {
        out_color = vec4(scene.rgb, 1.0);
        return;
    }
    float depth = texelFetch(scene_depth, ivec2(gl_FragCoord.xy), 0).r;
    vec4 p = fog.inv_view_projection * vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
    float dist = distance(fog.camera_position.xyz, p.xyz / p.w);
    float f;
    if (fog.params.x < 0.5) {
        f = clamp((dist - fog.params.z) / max(fog.params.w - fog.params.z, 0.0001), 0.0, 1.0);
    } else if (fog.params.x < 1.5) {
        f = 1.0 - exp(-fog.params.y * dist);
    } else {
        float d = fog.params.y * dist;
        f = 1.0 - exp(-d * d);
    }
    f = clamp(f, 0.0, 1.0);
    out_color = vec4(mix(scene.rgb, fog.color.rgb, f), 1.0);
}
#endif
)";

// The shader tests against 0.5 and 1.5, halfway between these values. A value outside the enum
// falls through to linear.
float mode_value(FogMode mode) {
    switch (mode) {
        case FogMode::Linear:
            return 0.0f;
        case FogMode::Exponential:
            return 1.0f;
        case FogMode::ExponentialSquared:
            return 2.0f;
    }
    return 0.0f;
}

}  // namespace

// Must match the shader's std140 block: a 64-byte matrix, then four vec4 at 64, 80, 96 and 112.
// The view projection has to be invertible.
std::array<std::byte, FOG_UNIFORM_BYTES> fog_uniform(const engine_core::Mat4& view_projection, Float3 eye,
                                                     const FogSettings& s, bool enabled) {
    std::array<std::byte, FOG_UNIFORM_BYTES> bytes{};
    const engine_core::Mat4 inv = inverse(view_projection);
    const std::array<float, 16> tail{eye[0],
                                     eye[1],
                                     eye[2],
                                     0.0f,
                                     s.color[0],
                                     s.color[1],
                                     s.color[2],
                                     0.0f,
                                     mode_value(s.mode),
                                     s.density,
                                     s.start,
                                     s.end,
                                     enabled ? 1.0f : 0.0f,
                                     0.0f,
                                     0.0f,
                                     0.0f};
    std::memcpy(bytes.data(), inv.data(), 64);
    std::memcpy(bytes.data() + 64, tail.data(), 64);
    return bytes;
}

FogPass::FogPass(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    color_layout_ = device.create_bind_group_layout(
        {"fog color layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    // A depth texture needs its own sample type in the layout. It has no sampler entry because the
    // shader uses texelFetch.
    gpu::BindGroupLayoutEntry depth = gpu_util::texture_entry(0);
    depth.sample_type = gpu::TextureSampleType::Depth;
    depth_layout_ = device.create_bind_group_layout({"fog depth layout", {depth}});
    uniform_layout_ = device.create_bind_group_layout(
        {"fog uniform layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::FRAGMENT)}});
    uniform_ = gpu_util::uniform_buffer(ctx, "fog uniform", FOG_UNIFORM_BYTES);
    sampler_ = post_pass::linear_sampler(ctx, "fog sampler");
    pipeline_ =
        post_pass::pipeline(ctx, "fog resolve", FOG_SHADER, {color_layout_, depth_layout_, uniform_layout_});
}

// output must be a different texture from scene_color, which the pass samples, and match
// scene_depth in size, since depth is fetched by output pixel. With enabled false the pass still
// runs and copies the scene colour.
void FogPass::resolve(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output,
                      const gpu::TextureView& scene_color, const gpu::TextureView& scene_depth,
                      const engine_core::Mat4& view_projection, Float3 eye, const FogSettings& settings,
                      bool enabled) const {
    const gpu::Device& device = ctx.device();
    // One buffer serves all calls, so each overwrites the previous settings before its pass runs.
    ctx.queue().write_buffer(uniform_, 0, fog_uniform(view_projection, eye, settings, enabled));
    // The bind groups are made anew because the views may differ from call to call.
    gpu::BindGroup color = device.create_bind_group(
        {"fog color",
         color_layout_,
         {gpu::BindGroupEntry::of_view(0, scene_color), gpu::BindGroupEntry::of_sampler(1, sampler_)}});
    gpu::BindGroup depth = device.create_bind_group(
        {"fog depth", depth_layout_, {gpu::BindGroupEntry::of_view(0, scene_depth)}});
    gpu::BindGroup uniform = device.create_bind_group(
        {"fog uniform", uniform_layout_, {gpu::BindGroupEntry::of_buffer(0, uniform_)}});
    // The groups must be in the order of the layouts given to the pipeline.
    post_pass::run(ctx, output, "fog resolve", pipeline_, {color, depth, uniform});
}

}  // namespace engine_render
