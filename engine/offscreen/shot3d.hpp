#pragma once
// The lit 3D pictures of `shot` and `test`: the built-in mesh demos, imported models (rigid or
// skinned and posed), and the 3D frames of a Scene3D game. A `Scene3dShot` keeps its GPU context,
// and with it the process-wide GPU lock, for as long as it lives; every other call here makes
// its own context and drops it before it returns.
//
//     auto shot = ENGINE_TRY(Scene3dShot::new_with_quality(terrain, game.model_sources(),
//                                                                    640, 360, game.render_quality()));
//     auto picture = ENGINE_TRY(shot.render(game.scene_3d(world, seconds)));
//
// The GPU objects stay inside the .cpp files; this header carries no GPU types.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/input/recording.hpp"
#include "engine/offscreen/shot.hpp"
#include "engine/render/3d/scene3d.hpp"

namespace engine_assets {
class Terrain;
}
namespace engine_gpu {
class GpuContext;
}
namespace engine_render {
struct RenderQuality;
}

namespace engine_offscreen {

using ModelSources = std::vector<std::pair<std::uint32_t, engine_render::ModelSource>>;

// A mesh demo ("cube" or "textured", compared exactly) through a fixed camera ("perspective" or
// "isometric").
Result<Rgba8Image> render_demo(const std::string& demo, const std::string& camera, std::uint32_t width,
                               std::uint32_t height);
// A model framed by its bounding box, posed at `anim_time` seconds of its first animation when it
// is skinned, on a ground plane when `ground`.
Result<Rgba8Image> render_model(const engine_assets::ModelData& model, const std::string& camera,
                                std::uint32_t width, std::uint32_t height, float anim_time, bool ground);

// The ground under a model's box: a square at the box's lowest y, reaching three radii and one
// unit beyond its centre; four vertices (normal up) and indices 0, 1, 2, 0, 2, 3.
struct GroundPlane {
    std::array<std::array<float, 3>, 4> positions;
    std::array<std::array<float, 2>, 4> uvs;
    std::array<std::uint32_t, 6> indices;
};
GroundPlane ground_plane(std::array<float, 3> min, std::array<float, 3> max);

// The offscreen 3D renderer of a map and a game's models, kept across frames.
class Scene3dShot {
public:
    static Result<Scene3dShot> new_(const engine_assets::Terrain& terrain, const ModelSources& sources,
                                    std::uint32_t width, std::uint32_t height);
    static Result<Scene3dShot> new_with_quality(const engine_assets::Terrain& terrain,
                                                const ModelSources& sources, std::uint32_t width,
                                                std::uint32_t height,
                                                const engine_render::RenderQuality& quality);
    Scene3dShot(Scene3dShot&&) noexcept;
    Scene3dShot& operator=(Scene3dShot&&) noexcept;
    ~Scene3dShot();

    // A picture of the shot's size.
    Result<Rgba8Image> render(const engine_render::Scene3dFrame& frame) const;
    // A refused size leaves the old one in force.
    Result<void> resize(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const;
    std::uint32_t height() const;
    const engine_render::RenderQuality& quality() const;
    // What draws over the shot's pictures (the HUD of a play session) uses the same device.
    const engine_gpu::GpuContext& context() const;

    struct Parts;

private:
    explicit Scene3dShot(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// The scene's game world stepped to `frame` (fed by `input`) and drawn as the game's 3D frame at
// the view's size.
Result<RenderedScene> render_scene3d_with_input(const Path& scene, std::span<const Path> mods,
                                                const std::optional<Path>& baked, engine_app::Game* game,
                                                std::uint64_t frame, engine_input::InputLog input);
Result<RenderedScene> render_scene3d(const Path& scene, std::span<const Path> mods,
                                     const std::optional<Path>& baked, engine_app::Game* game,
                                     std::uint64_t frame);
// A frame the caller has, over the map and the game's models, every quality switch on.
Result<Rgba8Image> render_scene3d_frame(const engine_render::Scene3dFrame& frame,
                                        const engine_assets::Terrain& terrain, const ModelSources& sources,
                                        std::uint32_t width, std::uint32_t height);
// A frame over the built-in models alone; for callers that have no map terrain of their own
// (the shots read a scene and use render_scene3d_frame).
Result<Rgba8Image> render_scene3d_from(const engine_render::Scene3dFrame& frame, std::uint32_t width,
                                       std::uint32_t height);

// The game's HUD for `world` over a frame the caller has. The 3D picture's context is gone
// before the HUD's is made, so the two never hold the GPU lock together.
Result<Rgba8Image> render_scene3d_hud(const engine_render::Scene3dFrame& frame,
                                      const engine_assets::Terrain& terrain, const ModelSources& sources,
                                      engine_app::Game& game, const engine_sim::World& world,
                                      std::uint32_t width, std::uint32_t height);

// The seconds a scene has run at `frame` steps: a rate of 0 counts as 1.
float scene_seconds(std::uint64_t frame, std::uint32_t rate_hz);

}  // namespace engine_offscreen
