#pragma once
// The 3D scene of one frame as the game describes it: plain values only (no GPU object, no
// reference into the game's world), built fresh every frame, read by the window shell and the
// render tools and dropped afterwards. Models are named by model ids whose geometry the drawable
// registry holds:
//
//     0        the built-in ground quad (16 x 16 units)
//     1        the built-in cube (2 x 2 x 2 units)
//     2        the terrain of the current map
//     3 to 9   the materials of the seven ground kinds (id = 3 + kind); never drawn as models
//     10 up    the game's own models
//
// World space is right-handed with +y up; the map lies in the xz plane, one tile per world unit,
// centred on the origin. Angles are radians; colours are linear RGB(A) with straight alpha.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/math.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/ron/error.hpp"

namespace platform_ron {
class Reader;
}

namespace engine_render {

using engine_core::Mat4;

// Never sent to the GPU as is; the registry's resolve step turns it into a model matrix.
struct ModelInstance {
    std::uint32_t model = 0;
    Float3 position{0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;  // about +y; positive yaw turns +x toward -z
    float scale = 1.0f;

    // T(position) * R_y(yaw) * S(scale).
    Mat4 model_matrix() const;
    bool operator==(const ModelInstance&) const = default;
};

struct Billboard {
    Float3 centre{0.0f, 0.0f, 0.0f};
    float size = 1.0f;
    std::array<float, 4> color{1, 1, 1, 1};
    // 0 and 1 glow additively; 2 and above blend over the scene, back to front.
    std::uint8_t kind = 0;
    bool operator==(const Billboard&) const = default;
};

struct FoliageInstance {
    std::uint32_t model = 0;
    Float3 position{0.0f, 0.0f, 0.0f};  // the foot, already on the ground
    float yaw = 0.0f;
    float scale = 1.0f;
    float sway = 0.0f;   // 0 rigid, 1 full sway
    float phase = 0.0f;  // radians
    bool operator==(const FoliageInstance&) const = default;
};

struct OverlayVertex {
    Float3 position{0.0f, 0.0f, 0.0f};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    bool operator==(const OverlayVertex&) const = default;
};

struct Sun {
    Float3 direction{-0.35f, -1.0f, -0.25f};  // the way the light travels; normalised by the renderers
    Float3 color{1.0f, 0.98f, 0.95f};
    float intensity = 3.0f;
    bool operator==(const Sun&) const = default;
};

struct WindState {
    std::array<float, 2> direction{1.0f, 0.35f};  // world x, world z; need not be unit length
    float strength = 0.06f;
    float gust_speed = 1.6f;  // radians of phase per second
    float gust_scale = 0.6f;  // radians of phase per world unit along the wind
    float gust_strength = 0.1f;
    bool operator==(const WindState&) const = default;
};

struct Scene3dFrame {
    std::vector<ModelInstance> instances;
    std::vector<ModelInstance> instanced;
    std::vector<Billboard> billboards;
    std::vector<FoliageInstance> foliage;
    std::vector<OverlayVertex> ground_overlay;  // whole triangles, three vertices each
    WindState wind;
    OrbitCamera camera;
    Sun sun;
    Float3 ambient{0.14f, 0.15f, 0.18f};
    Float3 background{0.07f, 0.08f, 0.1f};
    float time = 0.0f;  // seconds; drives the foliage sway
    bool operator==(const Scene3dFrame&) const = default;
};

// The per-frame environment every 3D renderer's draw takes.
struct SkyEnvironment {
    Float3 ambient{0.0f, 0.0f, 0.0f};         // lights up-facing surfaces
    Float3 ground_ambient{0.0f, 0.0f, 0.0f};  // lights down-facing surfaces
    Float3 horizon{0.0f, 0.0f, 0.0f};
    Float3 zenith{0.0f, 0.0f, 0.0f};
    Float3 sun_tint{0.0f, 0.0f, 0.0f};
    Float3 clear_color{0.0f, 0.0f, 0.0f};  // alpha 1
    bool sky = false;
    bool tonemap = false;
    bool ssao = false;
    bool operator==(const SkyEnvironment&) const = default;
};

// The imported data of one model id, supplied once when a 3D view is set up. Under an id from 3
// to 9 only its first material and its images count, as the material of that ground kind.
struct ModelSource {
    engine_assets::ModelData model;
    bool operator==(const ModelSource&) const = default;
};

// `WindState` inside a game's data file: a record (its name may be left out; given, it must be
// `WindState`) with all five fields required, in any order; unknown fields are skipped.
platform_ron::Result<void, platform_ron::Error> read_wind_state(platform_ron::Reader& reader, WindState& out);
platform_ron::Result<WindState, platform_ron::Error> wind_state_from_ron(std::string_view text);

}  // namespace engine_render
