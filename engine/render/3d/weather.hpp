#pragma once
// Rain: a seeded box of falling drops around a point, each an ordinary never-expiring particle
// of the rain's own system, falling at one speed with a horizontal wind drift. Draw the
// instances with the particle renderer's streak mode.
//
//     Rain rain = Rain(seed, params, centre);
//     rain.step(dt);   // moves the drops; those that leave the box come back in on the far side
//     renderer.draw(ctx, target, vp, right, up, true, 4.0f, ParticleBlend::Alpha, rain.instances(eye));

#include <cstdint>
#include <vector>

#include "engine/render/3d/particles.hpp"

namespace engine_render {

struct RainParams {
    Float4 color{0.7f, 0.75f, 0.85f, 0.5f};
    std::uint32_t count = 1000;
    float fall_speed = 8.0f;
    Float3 wind{0, 0, 0};  // x and z drift the drops; y is not used
    Float3 half_extent{10, 6, 10};
    float drop_size = 0.02f;
};

struct Rain {
    ParticleSystem system;
    Float3 center{0, 0, 0};
    Float3 half_extent{0, 0, 0};

    Rain() = default;
    // Drop i takes draws 3i + 1 to 3i + 3 of the seed's stream; the system's state is then the seed.
    Rain(std::uint64_t seed, const RainParams& params, Float3 center);
    // Steps the system, then wraps every drop that left the box back into it: a drop falling
    // out of the bottom re-enters at the top (and one drifting out of a side, at the other side),
    // so the box never runs dry.
    void step(float dt);
    std::vector<ParticleInstance> instances(Float3 camera_position) const;
};

}  // namespace engine_render
