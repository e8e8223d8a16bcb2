/*
 * Fills a box with drops drawn from a seed and keeps them inside it from then on. The constructor
 * gives all drops one velocity and an infinite lifetime, so a step lets the particle system move
 * them first and then wraps the new positions axis by axis. The box is kept in the object because
 * each step needs it again.
 */
#include "engine/render/3d/weather.hpp"

#include <cmath>
#include <limits>

namespace engine_render {

Rain::Rain(std::uint64_t seed, const RainParams& params, Float3 centre) {
    center = centre;
    half_extent = params.half_extent;
    system.particles.reserve(params.count);
    std::uint64_t stream = seed;
    for (std::uint32_t i = 0; i < params.count; ++i) {
        Particle p;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float h = params.half_extent[axis];
            p.position[axis] = (next_unit(stream) * (2.0f * h) - h) + center[axis];
        }
        p.velocity = {params.wind[0], -params.fall_speed, params.wind[2]};
        p.age = 0.0f;
        p.lifetime = std::numeric_limits<float>::infinity();
        p.start_color = params.color;
        p.end_color = params.color;
        p.size = params.drop_size;
        system.particles.push_back(p);
    }
    system.rng = seed;
}

void Rain::step(float dt) {
    system.step(dt);
    for (Particle& p : system.particles) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float h = half_extent[axis];
            const float low = center[axis] - h;
            float& x = p.position[axis];
            if (x >= low && x < low + 2.0f * h) continue;
            // With no extent on this axis fmod would divide by zero, and a NaN or infinite
            // position has no usable remainder; both go to the centre.
            if (!(h > 0.0f) || !std::isfinite(x)) {
                x = center[axis];
                continue;
            }
            // With centre 3 and h 2 the floor is 1: a drop at 0.5 has offset -0.5, which becomes
            // 3.5 and puts it at 4.5.
            float offset = std::fmod(x - low, 2.0f * h);
            if (offset < 0.0f) offset += 2.0f * h;
            // fmod can round up to the span itself; keep the drop inside the half-open box.
            x = offset < 2.0f * h ? low + offset : low;
        }
    }
}

std::vector<ParticleInstance> Rain::instances(Float3 camera_position) const {
    return system.instances(camera_position);
}

}  // namespace engine_render
