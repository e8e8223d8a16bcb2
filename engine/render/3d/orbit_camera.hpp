#pragma once
// The orbit camera of the 3D view (a target, an angle around it, an elevation and a distance)
// and the picking that goes through the same camera: screen pixel to ground point and map tile,
// and world point or tile back to a pixel.
//
// Pixels have their origin at the top-left corner of the view, y downward, used unchanged (no
// half-pixel offset). Tile (i, j) has its centre at x = i - (map_width - 1) / 2,
// z = j - (map_height - 1) / 2. Clip space is right-handed, y up, depth 0 (near) to 1 (far).

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/core/math.hpp"

namespace engine_render {

// Three floats: a world point, a direction or a linear RGB colour.
using Float3 = std::array<float, 3>;

// The pitch the eye is computed with stays this far inside the vertical (pi/2 - 0.001).
inline constexpr float MAX_ORBIT_PITCH = 1.5697963f;

struct OrbitCamera {
    Float3 target{0.0f, 0.6f, 0.0f};
    float yaw = 0.414f;    // 0 puts the eye on the +z side of the target
    float pitch = 0.444f;  // above the target's horizontal plane; used clamped to +-MAX_ORBIT_PITCH
    float distance = 6.05f;
    float fov_y = 0.7853982f;
    float near = 0.1f;
    float far = 100.0f;

    Float3 eye() const;
    // Projection times view, for width / height; callers pass width / max(height, 1).
    engine_core::Mat4 view_projection(float aspect) const;
    // Right and up in world space, for quads that face the camera.
    std::pair<Float3, Float3> billboard_basis() const;
    bool operator==(const OrbitCamera&) const = default;
};

struct Pixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Pixel&) const = default;
};

struct Tile {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    bool operator==(const Tile&) const = default;
};

// Absent results mean "no answer here" (a ray that misses the ground, a point behind the eye),
// never an error.
struct ScenePick {
    OrbitCamera camera;
    std::uint32_t viewport_width = 0;
    std::uint32_t viewport_height = 0;
    std::uint32_t map_width = 0;
    std::uint32_t map_height = 0;
    float ground_height = 0.0f;  // the horizontal plane that stands in for the ground

    // Where the pixel's view ray meets the ground plane (beyond the far plane too).
    std::optional<Float3> ground_point(std::int32_t x, std::int32_t y) const;
    // The tile whose centre is nearest to the ground point, if it lies on the map.
    std::optional<Tile> tile_at(std::int32_t x, std::int32_t y) const;
    // None at or behind the eye plane; points outside the view give pixels outside it.
    std::optional<Pixel> project(Float3 world) const;
    // The spot at ground height; fractions fall between tile centres.
    std::optional<Pixel> project_tile(float column, float row) const;
    bool operator==(const ScenePick&) const = default;
};

}  // namespace engine_render
