#pragma once
// Positional lights that 3D renderers add to the sun: point lights and spot lights, in world space.

#include <optional>

#include "engine/render/orbit_camera.hpp"

namespace engine_render {

// The cone of a spot light; half-angles in radians.
struct SpotCone {
    Float3 direction{0.0f, -1.0f, 0.0f};  // the way the light travels
    float inner_angle = 0.0f;
    float outer_angle = 0.0f;
    bool operator==(const SpotCone&) const = default;
};

struct PointLight {
    std::optional<SpotCone> spot;  // absent: a point light shining every way
    Float3 position{0.0f, 0.0f, 0.0f};
    Float3 color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 0.0f;  // 0: no cut-off
    bool operator==(const PointLight&) const = default;
};

}  // namespace engine_render
