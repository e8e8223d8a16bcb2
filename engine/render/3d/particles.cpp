/*
 * Moves particles on the CPU and draws them on the GPU as blended quads over an existing image.
 * Emitting or spawning appends to one vector, stepping integrates and prunes it, and a sorted copy
 * in the shader's vertex layout goes to one of two draw calls. Both draw calls fill the same
 * uniform buffer, then hand over to a shared routine that records and submits one pass. The random
 * state lives in the system and only emission advances it here, so the order and counts of
 * emissions decide which particles a seed yields.
 */
#include "engine/render/3d/particles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/math.hpp"
#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/matrix3d.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Vertex ids 0 to 3 give the corners (-1,-1), (1,-1), (-1,1) and (1,1), in strip order. A streak
// turns the quad's up axis along the velocity's part in the view plane; when that part is nearly
// zero the plain basis stays, which avoids a division by zero. The squared falloff is 0.25 halfway
// out and 0 from the unit circle on, so the quad's corners never show. The soft entry compares
// distances from the eye along the pixel's ray, and fetching at the fragment's own coordinates
// needs a depth texture as large as the target.
const char* const PARTICLE_SHADER = R"(
layout(std140, binding = 0) uniform Frame {
    mat4 view_projection;
    vec4 right;
    vec4 up;
    vec4 options;
    mat4 inv_view_projection;
    vec4 camera_position;
} frame;

#ifdef STAGE_VERTEX
layout(location = 0) in vec4 center_size;
layout(location = 1) in vec4 color;
layout(location = 2) in vec4 velocity;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 v_color;
void vs_main() {
    vec2 c = vec2((gl_VertexID & 1) == 1 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
    vec3 right = frame.right.xyz;
    vec3 up = frame.up.xyz;
    if (frame.options.x > 0.5) {
        float a = dot(velocity.xyz, right);
        float b = dot(velocity.xyz, up);
        float len = sqrt(a * a + b * b);
        if (len > 0.00001) {
            vec2 d = vec2(a, b) / len;
            vec3 long_axis = (right * d.x + up * d.y) * frame.options.y;
            vec3 thin_axis = right * -d.y + up * d.x;
            up = long_axis;
            right = thin_axis;
        }
    }
    vec3 world = center_size.xyz + (right * c.x + up * c.y) * center_size.w;
    gl_Position = frame.view_projection * vec4(world, 1.0);
    uv = c;
    v_color = color;
}
#endif

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 out_color;

float falloff() {
    float edge = clamp(1.0 - length(uv), 0.0, 1.0);
    return edge * edge;
}

#ifdef ENTRY_fs_main
void fs_main() {
    out_color = vec4(v_color.rgb, v_color.a * falloff());
}
#endif

#ifdef ENTRY_fs_soft
layout(binding = 16) uniform sampler2D scene_depth;
vec3 world_at(vec2 at, float depth) {
    vec4 p = frame.inv_view_projection * vec4(2.0 * at.x - 1.0, 1.0 - 2.0 * at.y, depth, 1.0);
    return p.xyz / p.w;
}
void fs_soft() {
    vec2 size = vec2(textureSize(scene_depth, 0));
    vec2 at = gl_FragCoord.xy / size;
    float depth = texelFetch(scene_depth, ivec2(gl_FragCoord.xy), 0).r;
    vec3 eye = frame.camera_position.xyz;
    float gap = distance(eye, world_at(at, depth)) - distance(eye, world_at(at, gl_FragCoord.z));
    float fade = clamp(gap / max(frame.options.z, 0.0001), 0.0, 1.0);
    out_color = vec4(v_color.rgb, v_color.a * falloff() * fade);
}
#endif
#endif
)";

Float3 particle_scaled(Float3 v, float s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}

float particle_length(Float3 v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The three variants share the vertex stage and instance layout and differ in bind groups,
// fragment entry, blending and depth state. The depth flag must agree with the with_depth that
// record gets for the same pipeline, because the pass has a depth attachment only then.
gpu::RenderPipeline particle_pipeline(const engine_gpu::GpuContext& ctx, const gpu::ShaderModule& module,
                                      const char* label, std::vector<gpu::BindGroupLayout> layouts,
                                      const char* fragment, gpu::BlendState blend, bool depth,
                                      std::uint32_t samples) {
    const gpu::Device& device = ctx.device();
    gpu::RenderPipelineDescriptor d;
    d.label = label;
    d.layout = device.create_pipeline_layout({label, std::move(layouts)});
    d.vertex.module = module;
    d.vertex.entry_point = "vs_main";
    gpu::VertexBufferLayout instance;
    instance.array_stride = sizeof(ParticleInstance);
    instance.step_mode = gpu::VertexStepMode::Instance;
    // Offsets 0, 16 and 32 are the three Float4 members of ParticleInstance, fed to shader
    // locations 0, 1 and 2. A change to the struct has to be made here and in the shader too.
    instance.attributes = {{gpu::VertexFormat::Float32x4, 0, 0},
                           {gpu::VertexFormat::Float32x4, 16, 1},
                           {gpu::VertexFormat::Float32x4, 32, 2}};
    d.vertex.buffers.push_back(instance);
    d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
    d.primitive.front_face = gpu::FrontFace::Ccw;
    // Streaks mirror the quad: for a velocity along right, the right and up axes swap, which
    // reverses the winding. Culling either face would therefore drop the plain quads or the
    // streaks.
    d.primitive.cull_mode = gpu::CullMode::None;
    if (depth) {
        gpu::DepthStencilState ds;
        // The quads are tested against the scene but leave its depth alone; otherwise the faint
        // rim of one quad would hide anything drawn behind it later.
        ds.depth_write_enabled = false;
        d.depth_stencil = ds;
    }
    d.multisample.count = samples;
    gpu::FragmentState f;
    f.module = module;
    f.entry_point = fragment;
    f.targets.push_back(gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, blend, gpu::ColorWrites::ALL});
    d.fragment = f;
    return device.create_render_pipeline(d);
}

}  // namespace

float next_unit(std::uint64_t& state) {
    // This sum, which wraps at 64 bits, is all that carries over between calls; the mixing below
    // works on a copy.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // A float holds 24 bits exactly, so nothing rounds up to 1: the largest result is 16777215 /
    // 16777216.
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

Float4 Particle::color_now() const {
    // An infinite lifetime makes the ratio 0 for a finite age and so keeps the start colour.
    // Checking for a positive lifetime first keeps 0 / 0 out of the clamp.
    const float t = lifetime > 0.0f ? std::clamp(age / lifetime, 0.0f, 1.0f) : 1.0f;
    Float4 c{};
    for (std::size_t i = 0; i < 4; ++i) c[i] = start_color[i] + t * (end_color[i] - start_color[i]);
    return c;
}

void ParticleSystem::spawn(const Particle& particle) {
    particles.push_back(particle);
}

// The draws are used in a fixed order: three for the jitter, then speed, lifetime and size.
// Reordering them or adding one changes what every seed produces.
void ParticleSystem::emit(const ParticleEmitter& e, std::uint32_t count) {
    const float dl = particle_length(e.direction);
    const Float3 d = dl > 1e-6f ? particle_scaled(e.direction, 1.0f / dl) : Float3{0, 1, 0};
    particles.reserve(particles.size() + count);
    for (std::uint32_t n = 0; n < count; ++n) {
        // Declarators in one declaration are evaluated left to right, so u1 to u6 are consecutive
        // outputs. As arguments of a single call their order would not be fixed.
        const float u1 = next_unit(rng), u2 = next_unit(rng), u3 = next_unit(rng);
        const float u4 = next_unit(rng), u5 = next_unit(rng), u6 = next_unit(rng);
        // Each draw maps from [0, 1) to [-spread, spread): with a spread of 0.5, a draw of 0.75
        // adds 0.25.
        const Float3 j{d[0] + (2 * u1 - 1) * e.spread, d[1] + (2 * u2 - 1) * e.spread,
                       d[2] + (2 * u3 - 1) * e.spread};
        const float jl = particle_length(j);
        // The jitter can cancel the direction, as with spread 1, direction (0,1,0) and draws 0.5,
        // 0, 0.5. The unjittered direction then stands in, since a zero vector cannot be
        // normalised.
        const Float3 dir = jl > 1e-6f ? particle_scaled(j, 1.0f / jl) : d;
        Particle p;
        p.start_color = e.start_color;
        p.end_color = e.end_color;
        p.position = e.origin;
        p.velocity = particle_scaled(dir, e.speed_min + u4 * (e.speed_max - e.speed_min));
        p.acceleration = e.acceleration;
        p.drag = e.drag;
        p.age = 0.0f;
        p.lifetime = e.lifetime_min + u5 * (e.lifetime_max - e.lifetime_min);
        p.size = e.size_min + u6 * (e.size_max - e.size_min);
        particles.push_back(p);
    }
}

void ParticleSystem::step(float dt) {
    for (Particle& p : particles) {
        // The lower clamp keeps strong drag from reversing the motion: drag 10 with dt 0.2 gives 1
        // - 2 = -1, which becomes 0.
        const float damping = std::clamp(1.0f - p.drag * dt, 0.0f, 1.0f);
        for (std::size_t i = 0; i < 3; ++i) {
            // The position uses the velocity just updated. The result depends on how time is cut
            // into steps, so repeating a run needs the same sequence of dt values.
            p.velocity[i] = (p.velocity[i] + p.acceleration[i] * dt) * damping;
            p.position[i] += p.velocity[i] * dt;
        }
        p.age += dt;
    }
    // The negated comparison also removes a particle whose age or lifetime is NaN. Survivors keep
    // their order, which instances relies on to break ties.
    std::erase_if(particles, [](const Particle& p) { return !(p.age < p.lifetime); });
}

std::vector<ParticleInstance> ParticleSystem::instances(Float3 c) const {
    std::vector<std::pair<float, std::size_t>> keys;
    keys.reserve(particles.size());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Float3& p = particles[i].position;
        const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        keys.emplace_back(dx * dx + dy * dy + dz * dz, i);
    }
    // strong_order ranks every float, NaN included, so the sort gets a valid ordering where a
    // plain greater-than would not give one. The keys are squared distances, which sort like the
    // distances themselves.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return std::strong_order(a.first, b.first) == std::strong_ordering::greater;
    });
    std::vector<ParticleInstance> out;
    out.reserve(keys.size());
    for (const auto& [key, i] : keys) {
        const Particle& p = particles[i];
        out.push_back({{p.position[0], p.position[1], p.position[2], p.size},
                       p.color_now(),
                       {p.velocity[0], p.velocity[1], p.velocity[2], 0.0f}});
    }
    return out;
}

ParticleRenderer::ParticleRenderer(const engine_gpu::GpuContext& ctx, std::uint32_t sample_count) {
    const gpu::Device& device = ctx.device();
    sample_count_ = sample_count;
    // The vertex stage needs the matrix, axes and streak options; fs_soft needs the inverse
    // matrix, eye and fade distance.
    frame_layout_ = device.create_bind_group_layout(
        {"particle frame layout",
         {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX | gpu::ShaderStage::FRAGMENT)}});
    gpu::BindGroupLayoutEntry depth = gpu_util::texture_entry(0);
    depth.sample_type = gpu::TextureSampleType::Depth;
    depth_layout_ = device.create_bind_group_layout({"particle scene depth layout", {depth}});
    gpu::ShaderModule module = device.create_shader_module({"particles", PARTICLE_SHADER});
    // Colours are not premultiplied, so the blend multiplies them by their alpha.
    const gpu::BlendState alpha{{gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha},
                                {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha}};
    const gpu::BlendState additive{{gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::One},
                                   {gpu::BlendFactor::One, gpu::BlendFactor::One}};
    alpha_ =
        particle_pipeline(ctx, module, "particles", {frame_layout_}, "fs_main", alpha, true, sample_count);
    additive_ =
        particle_pipeline(ctx, module, "particles", {frame_layout_}, "fs_main", additive, true, sample_count);
    // There is no depth state here because fs_soft samples the scene depth from group 1 and does
    // the hiding itself.
    soft_ = particle_pipeline(ctx, module, "particles soft", {frame_layout_, depth_layout_}, "fs_soft", alpha,
                              false, sample_count);
    frame_ = gpu_util::uniform_buffer(ctx, "particle frame", PARTICLE_FRAME_BYTES);
    frame_group_ = device.create_bind_group(
        {"particle frame", frame_layout_, {gpu::BindGroupEntry::of_buffer(0, frame_)}});
}

namespace {

// Mirrors the shader's std140 block, counted in floats: matrix at 0, right at 16, up at 20,
// options at 24, inverse at 28, eye at 44. The 48 floats are the 192 bytes of
// PARTICLE_FRAME_BYTES. A Float3 fills three of a vec4's four slots; zero initialisation covers
// the fourth.
std::array<float, 48> frame_record(const engine_core::Mat4& vp, Float3 right, Float3 up, Float4 options,
                                   const engine_core::Mat4& inv, Float3 eye) {
    std::array<float, 48> f{};
    std::copy(vp.begin(), vp.end(), f.begin());
    std::copy(right.begin(), right.end(), f.begin() + 16);
    std::copy(up.begin(), up.end(), f.begin() + 20);
    std::copy(options.begin(), options.end(), f.begin() + 24);
    std::copy(inv.begin(), inv.end(), f.begin() + 28);
    std::copy(eye.begin(), eye.end(), f.begin() + 44);
    return f;
}

}  // namespace

void ParticleRenderer::draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                            const engine_core::Mat4& view_projection, Float3 right, Float3 up, bool streak,
                            float streak_scale, ParticleBlend blend,
                            std::span<const ParticleInstance> instances) const {
    if (instances.empty()) return;
    const Float4 options = streak ? Float4{1, streak_scale, 0, 0} : Float4{0, 1, 0, 0};
    // The identity matrix and zero eye are fillers, as fs_main reads neither.
    const auto frame =
        frame_record(view_projection, right, up, options, engine_core::IDENTITY_MATRIX, {0, 0, 0});
    // Every draw overwrites this one buffer. record submits before it returns, so the pass is on
    // the queue before a later draw writes new values.
    ctx.queue().write_buffer(frame_, 0, std::as_bytes(std::span(frame)));
    record(ctx, target, "particles", blend == ParticleBlend::Additive ? additive_ : alpha_, true, nullptr,
           instances);
}

void ParticleRenderer::draw_soft(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                                 const gpu::TextureView& scene_depth,
                                 const engine_core::Mat4& view_projection, Float3 camera_position,
                                 Float3 right, Float3 up, float soft_distance,
                                 std::span<const ParticleInstance> instances) const {
    if (instances.empty()) return;
    // A zero in options.x keeps soft quads unstretched. The shader raises a soft_distance of 0 to
    // 0.0001, which turns the fade into a hard cut.
    const auto frame = frame_record(view_projection, right, up, {0, 1, soft_distance, 0},
                                    inverse(view_projection), camera_position);
    ctx.queue().write_buffer(frame_, 0, std::as_bytes(std::span(frame)));
    gpu::BindGroup depth = ctx.device().create_bind_group(
        {"particle scene depth", depth_layout_, {gpu::BindGroupEntry::of_view(0, scene_depth)}});
    record(ctx, target, "particles soft", soft_, false, &depth, instances);
}

void ParticleRenderer::record(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                              const char* label, const gpu::RenderPipeline& pipeline, bool with_depth,
                              const gpu::BindGroup* scene_depth,
                              std::span<const ParticleInstance> instances) const {
    const gpu::Device& device = ctx.device();
    gpu::Buffer buffer =
        device.create_buffer_init("particle instances", std::as_bytes(instances), gpu::BufferUsage::VERTEX);
    const bool msaa = target.sample_count() > 1;
    gpu::CommandEncoder encoder = device.create_command_encoder(label);
    gpu::RenderPassDescriptor d;
    d.label = label;
    gpu::RenderPassColorAttachment colour;
    // With multisampling the quads blend into the multisampled colours and are resolved from
    // there, so those must still hold the scene.
    colour.view = msaa ? target.msaa_color_view() : target.color_view();
    if (msaa) colour.resolve_target = target.color_view();
    colour.load = gpu::LoadOp::Load;
    d.color_attachments.push_back(colour);
    if (with_depth) {
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = msaa ? target.msaa_depth_view() : target.depth_view();
        depth.depth_load = gpu::LoadOp::Load;
        d.depth_stencil_attachment = depth;
    }
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(d);
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, frame_group_);
    if (scene_depth != nullptr) pass.set_bind_group(1, *scene_depth);
    pass.set_vertex_buffer(0, buffer);
    // Four strip vertices per instance, in span order, so the farthest-first sorting becomes the
    // blending order.
    pass.draw(4, static_cast<std::uint32_t>(instances.size()));
    pass.end();
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render
