#pragma once
// The game's description of one 3D frame and the records inside it, and the source of a model
// that a 3D scene draws. Plain values only: no GPU object, no reference into the game's world.
// World space is right-handed with +y up; one tile is one world unit.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/render/orbit_camera.hpp"

namespace engine_render {

struct ModelInstance {
    std::uint32_t model = 0;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;

    bool operator==(const ModelInstance&) const = default;
};

struct Billboard {
    std::array<float, 3> centre{0.0f, 0.0f, 0.0f};
    float size = 1.0f;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint8_t kind = 0;

    bool operator==(const Billboard&) const = default;
};

struct FoliageInstance {
    std::uint32_t model = 0;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;
    float sway = 0.0f;
    float phase = 0.0f;

    bool operator==(const FoliageInstance&) const = default;
};

// One corner of a ground-overlay triangle.
struct OverlayVertex {
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};

    bool operator==(const OverlayVertex&) const = default;
};

struct Sun {
    std::array<float, 3> direction{-0.35f, -1.0f, -0.25f};  // the way the light travels
    std::array<float, 3> color{1.0f, 0.98f, 0.95f};
    float intensity = 3.0f;

    bool operator==(const Sun&) const = default;
};

struct WindState {
    std::array<float, 2> direction{1.0f, 0.35f};  // along world x, along world z
    float strength = 0.06f;
    float gust_speed = 1.6f;
    float gust_scale = 0.6f;
    float gust_strength = 0.1f;

    bool operator==(const WindState&) const = default;
};

// The default is the empty, lit stage of a game that places nothing.
struct Scene3dFrame {
    std::vector<ModelInstance> instances;
    std::vector<ModelInstance> instanced;
    std::vector<Billboard> billboards;
    std::vector<FoliageInstance> foliage;
    std::vector<OverlayVertex> ground_overlay;  // whole triangles, three vertices each
    WindState wind;
    OrbitCamera camera;
    Sun sun;
    std::array<float, 3> ambient{0.14f, 0.15f, 0.18f};
    std::array<float, 3> background{0.07f, 0.08f, 0.1f};

    bool operator==(const Scene3dFrame&) const = default;
};

// The imported data of one model id that a game supplies for its 3D scenes.
struct ModelSource {
    engine_assets::ModelData model;
};

}  // namespace engine_render
