/*
 * Packs the camera, sun and colours into one uniform block and builds the pipeline whose shader
 * computes the sky from it. `sky_uniform` lays out the bytes on the CPU, `SkyRenderer` owns the
 * buffer, bind group and pipeline, and `write` refreshes the buffer. The block in the shader, the
 * offsets in `sky_uniform` and `SKY_UNIFORM_BYTES` describe the same layout and must change
 * together.
 */
#include "engine/render/3d/sky.hpp"

#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/scene3d.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// The three vertices (-1,-1), (3,-1) and (-1,3) cover the whole screen without a vertex buffer.
// Each pixel is unprojected at depth 0 and depth 1, and the difference gives the view ray. The
// square root makes the ramp climb fast near the horizon: a ray with y = 0.25 is already halfway
// to the zenith colour, and rays below the horizon keep the horizon colour. `sun_direction` is the
// way the light travels, so it is negated to point at the sun. The tonemap comes last, over ramp
// and glow together.
const char* const SKY_SHADER = R"(
layout(std140, binding = 0) uniform Sky {
    mat4 inv_view_projection;
    vec4 camera_position;
    vec4 sun_direction;
    vec4 horizon;
    vec4 zenith;
    vec4 sun_tint;
} sky;

#ifdef STAGE_VERTEX
layout(location = 0) out vec2 ndc;
void vs_main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    ndc = corner;
    gl_Position = vec4(corner, 1.0, 1.0);
}
#endif

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 color;

vec3 aces(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

void fs_main() {
    vec4 near_point = sky.inv_view_projection * vec4(ndc, 0.0, 1.0);
    vec4 far_point = sky.inv_view_projection * vec4(ndc, 1.0, 1.0);
    vec3 direction = normalize(far_point.xyz / far_point.w - near_point.xyz / near_point.w);
    float up = clamp(direction.y, 0.0, 1.0);
    vec3 gradient = mix(sky.horizon.rgb, sky.zenith.rgb, sqrt(up));
    vec3 toward_sun = normalize(-sky.sun_direction.xyz);
    float s = clamp(dot(direction, toward_sun), 0.0, 1.0);
    vec3 c = gradient + sky.sun_tint.rgb * pow(s, 64.0);
    if (sky.sun_tint.w > 0.5) c = aces(c);
    color = vec4(c, 1.0);
}
#endif
)";

// Writes the floats back to back, 4 bytes each; the caller must leave room for all of them.
// Copying with memcpy avoids treating the byte buffer as floats.
void put_values(std::byte* at, std::initializer_list<float> values) {
    std::size_t i = 0;
    for (float v : values) std::memcpy(at + 4 * i++, &v, 4);
}
// Fills a whole 16-byte vec4, since std140 places each vec4 of the block on a 16-byte boundary.
void put_vec(std::byte* at, const Float3& v, float w) {
    put_values(at, {v[0], v[1], v[2], w});
}

}  // namespace

std::array<std::byte, SKY_UNIFORM_BYTES> sky_uniform(const engine_core::Mat4& view_projection,
                                                     Float3 camera_position, Float3 sun_direction,
                                                     const SkyEnvironment& environment) {
    std::array<std::byte, SKY_UNIFORM_BYTES> bytes{};
    const engine_core::Mat4 inv = inverse(view_projection);
    // The matrix takes bytes 0 to 63 and five vec4s follow at steps of 16, so the last starts at
    // 128 and ends at 144.
    std::memcpy(bytes.data(), inv.data(), 64);
    put_vec(bytes.data() + 64, camera_position, 0.0f);
    put_vec(bytes.data() + 80, sun_direction, 0.0f);
    put_vec(bytes.data() + 96, environment.horizon, 0.0f);
    put_vec(bytes.data() + 112, environment.zenith, 0.0f);
    // The spare w carries the flag as 1 or 0, which the shader compares with 0.5.
    put_vec(bytes.data() + 128, environment.sun_tint, environment.tonemap ? 1.0f : 0.0f);
    return bytes;
}

SkyRenderer::SkyRenderer(const engine_gpu::GpuContext& ctx, bool msaa) {
    const gpu::Device& device = ctx.device();
    // Must equal the sample count of the pass the sky is drawn in.
    sample_count_ = msaa ? 4 : 1;
    // Only the fragment stage reads the block; the vertex stage works from the vertex index alone.
    // The bind group and the pipeline layout below share this one layout.
    gpu::BindGroupLayout layout = device.create_bind_group_layout(
        {"sky layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::FRAGMENT)}});
    uniform_ = gpu_util::uniform_buffer(ctx, "sky uniform", SKY_UNIFORM_BYTES);
    group_ = device.create_bind_group({"sky", layout, {gpu::BindGroupEntry::of_buffer(0, uniform_)}});
    gpu::ShaderModule module = device.create_shader_module({"sky", SKY_SHADER});

    gpu::RenderPipelineDescriptor d;
    d.label = "sky";
    d.layout = device.create_pipeline_layout({"sky", {layout}});
    d.vertex.module = module;
    d.vertex.entry_point = "vs_main";
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = gpu::CullMode::None;
    gpu::DepthStencilState depth;
    depth.format = gpu::TextureFormat::Depth32Float;
    depth.depth_write_enabled = false;
    // The triangle lies at depth 1, the far plane, and passes whatever the buffer holds. With
    // writes off as well, later draws are tested against the depth that was there before the sky.
    depth.depth_compare = gpu::CompareFunction::Always;
    d.depth_stencil = depth;
    d.multisample.count = sample_count_;
    gpu::FragmentState fragment;
    fragment.module = module;
    fragment.entry_point = "fs_main";
    fragment.targets.push_back(
        gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, std::nullopt, gpu::ColorWrites::ALL});
    d.fragment = fragment;
    pipeline_ = device.create_render_pipeline(d);
}

void SkyRenderer::write(const engine_gpu::GpuContext& ctx, const engine_core::Mat4& view_projection,
                        Float3 camera_position, Float3 sun_direction,
                        const SkyEnvironment& environment) const {
    const auto bytes = sky_uniform(view_projection, camera_position, sun_direction, environment);
    // Replaces the whole block. The renderer has a single buffer, so each call overwrites the view
    // written before it.
    ctx.queue().write_buffer(uniform_, 0, bytes);
}

}  // namespace engine_render
