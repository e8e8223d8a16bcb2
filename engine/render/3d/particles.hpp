#pragma once
// A small CPU particle simulation and its drawing. `ParticleSystem` emits from a
// `ParticleEmitter` with its own seeded random stream (a system seeded and driven alike emits
// bit-identical particles), advances particles with a fixed rule, drops expired ones and hands
// them out as `ParticleInstance` records, farthest first. `ParticleRenderer` draws those over an
// already rendered scene as camera-facing quads: plain (alpha-over or additive), stretched along
// the screen-space velocity (streaks), or soft, fading where they meet the scene's depth.
//
//     ParticleSystem sparks{.rng = seed};
//     sparks.emit(emitter, 40);
//     sparks.step(dt);
//     renderer.draw(ctx, target, vp, right, up, false, 1.0f, ParticleBlend::Additive,
//                   sparks.instances(eye));

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

using Float4 = std::array<float, 4>;

struct Particle {
    Float4 start_color{1, 1, 1, 1};
    Float4 end_color{1, 1, 1, 0};
    Float3 position{0, 0, 0};
    Float3 velocity{0, 0, 0};
    Float3 acceleration{0, 0, 0};
    float drag = 0.0f;  // each step scales the velocity by clamp(1 - drag * dt, 0, 1)
    float age = 0.0f;
    float lifetime = 1.0f;  // may be +infinity
    float size = 0.1f;      // half extent of the quad

    // Start to end colour by age / lifetime; the end colour once the lifetime is not positive.
    Float4 color_now() const;
};

struct ParticleEmitter {
    Float4 start_color{1, 1, 1, 1};
    Float4 end_color{1, 1, 1, 0};
    float speed_min = 1.0f, speed_max = 1.0f;
    float lifetime_min = 1.0f, lifetime_max = 1.0f;
    float size_min = 0.1f, size_max = 0.1f;
    Float3 origin{0, 0, 0};
    Float3 direction{0, 1, 0};  // any length; none means straight up
    float spread = 0.0f;        // per-axis jitter added to the unit direction
    Float3 acceleration{0, 0, 0};
    float drag = 0.0f;
};

// 48 bytes: (position, size), colour, (velocity, 0).
struct ParticleInstance {
    Float4 center_size;
    Float4 color;
    Float4 velocity;
    bool operator==(const ParticleInstance&) const = default;
};
static_assert(sizeof(ParticleInstance) == 48);

// The uniform draw in [0, 1) of a SplitMix64 stream: the top 24 bits of the next output.
float next_unit(std::uint64_t& state);

struct ParticleSystem {
    std::vector<Particle> particles;  // insertion order
    std::uint64_t rng = 0;

    void spawn(const Particle& particle);
    // Six draws per particle; a count of 0 leaves the random state alone.
    void emit(const ParticleEmitter& emitter, std::uint32_t count);
    // Moves and ages every particle, then removes those whose age reached their lifetime.
    void step(float dt);
    std::vector<ParticleInstance> instances(Float3 camera_position) const;
};

enum class ParticleBlend { Alpha, Additive };

inline constexpr std::size_t PARTICLE_FRAME_BYTES = 192;

class ParticleRenderer {
public:
    ParticleRenderer() = default;
    // The pipelines use `sample_count`; draw only into targets with that count.
    explicit ParticleRenderer(const engine_gpu::GpuContext& ctx, std::uint32_t sample_count = 1);

    // Over the target's colour, depth-tested (not written) against its depth. An empty list does nothing.
    void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
              const engine_core::Mat4& view_projection, Float3 right, Float3 up, bool streak,
              float streak_scale, ParticleBlend blend, std::span<const ParticleInstance> instances) const;
    // Without a depth attachment: fragments fade out within `soft_distance` in front of the scene
    // depth (a single-sampled depth view in the same projection) and vanish behind it.
    void draw_soft(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                   const platform_gpu::TextureView& scene_depth, const engine_core::Mat4& view_projection,
                   Float3 camera_position, Float3 right, Float3 up, float soft_distance,
                   std::span<const ParticleInstance> instances) const;

private:
    void record(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target, const char* label,
                const platform_gpu::RenderPipeline& pipeline, bool with_depth,
                const platform_gpu::BindGroup* scene_depth,
                std::span<const ParticleInstance> instances) const;

    platform_gpu::BindGroupLayout frame_layout_;
    platform_gpu::BindGroupLayout depth_layout_;
    platform_gpu::RenderPipeline alpha_;
    platform_gpu::RenderPipeline additive_;
    platform_gpu::RenderPipeline soft_;
    platform_gpu::Buffer frame_;
    platform_gpu::BindGroup frame_group_;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_render
