#pragma once
// The orbit camera of the 3D view and the record that picking in that view works from. Plain
// values: the game fills them, the shell and the tools read them.

#include <array>
#include <cstdint>

namespace engine_render {

// Angles in radians; yaw 0 puts the eye on the +z side of the target.
struct OrbitCamera {
    std::array<float, 3> target{0.0f, 0.6f, 0.0f};
    float yaw = 0.414f;
    float pitch = 0.444f;
    float distance = 6.05f;
    float fov_y = 0.7853982f;
    float near = 0.1f;
    float far = 100.0f;

    bool operator==(const OrbitCamera&) const = default;
};

// A view of the map as the shell hands it to the game's 3D commands.
struct ScenePick {
    OrbitCamera camera;
    std::uint32_t viewport_width = 0;
    std::uint32_t viewport_height = 0;
    std::uint32_t map_width = 0;   // tile columns, along world x
    std::uint32_t map_height = 0;  // tile rows, along world z
    float ground_height = 0.0f;

    bool operator==(const ScenePick&) const = default;
};

}  // namespace engine_render
