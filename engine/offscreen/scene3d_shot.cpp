// The 3D frames of a Scene3D game: the kept offscreen renderer and the scene-file paths on it.
#include <fmt/format.h>

#include "engine/app/scene3d_frame.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/offscreen/scene3d_gpu.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/offscreen/shot_scene.hpp"
#include "engine/render/3d/billboard.hpp"

namespace engine_offscreen {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// The quality used when the caller passes none. render_scene3d_from builds its renderer with a
// literal true for anti-aliasing, which has to agree with the flag set here.
engine_render::RenderQuality every_switch_on() {
    engine_render::RenderQuality q;
    q.anti_aliasing = q.environment = q.ambient_occlusion = q.bloom = q.tonemap = true;
    return q;
}

}  // namespace

// Members are dropped bottom up: the drawables and renderer before the context they live on.
struct Scene3dShot::Parts {
    explicit Parts(engine_gpu::GpuContext ctx) : context(std::move(ctx)) {}
    engine_gpu::GpuContext context;
    // The registry borrows the surface's grids: both stay where they are.
    std::unique_ptr<engine_app::TerrainSurfaceData> surface;
    // Optional only so that new_with_quality can fill them once the context stands. A finished
    // shot has both, and render dereferences them without a check.
    std::optional<engine_render::ShadowedModelRenderer> renderer;
    std::optional<engine_render::DrawableRegistry> drawables;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Fixed for the shot's life: the renderer was built for its anti_aliasing flag, and the
    // billboards read the same flag at each draw, so the two must not drift apart.
    engine_render::RenderQuality quality;
};

Scene3dShot::Scene3dShot(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defaulted here because deleting the old parts needs Parts to be complete. A move hands over only
// the pointer, so the context and surface keep their addresses; the moved-from shot has no parts
// and must not be rendered or queried.
Scene3dShot::Scene3dShot(Scene3dShot&&) noexcept = default;
Scene3dShot& Scene3dShot::operator=(Scene3dShot&&) noexcept = default;
Scene3dShot::~Scene3dShot() = default;

Result<Scene3dShot> Scene3dShot::new_(const engine_assets::Terrain& terrain, const ModelSources& sources,
                                      std::uint32_t width, std::uint32_t height) {
    return new_with_quality(terrain, sources, width, height, every_switch_on());
}

Result<Scene3dShot> Scene3dShot::new_with_quality(const engine_assets::Terrain& terrain,
                                                  const ModelSources& sources, std::uint32_t width,
                                                  std::uint32_t height,
                                                  const engine_render::RenderQuality& quality) {
    // The context comes first because the size limit is read from its device. A bad size then
    // fails before the renderer or the drawables are built.
    auto parts = std::make_unique<Parts>(ENGINE_TRY(engine_gpu::GpuContext::new_headless()));
    ENGINE_TRY(check_scene3d_dimensions(parts->context, width, height));
    parts->renderer.emplace(engine_render::ShadowedModelRenderer(parts->context, quality.anti_aliasing));
    parts->surface =
        std::make_unique<engine_app::TerrainSurfaceData>(engine_app::terrain_surface_data(terrain));
    parts->drawables.emplace(ENGINE_TRY(engine_render::DrawableRegistry::with_sources(
        parts->context, *parts->renderer, engine_app::terrain_source(*parts->surface), sources)));
    parts->width = width;
    parts->height = height;
    parts->quality = quality;
    return Scene3dShot(std::move(parts));
}

// Can be called again and again on the kept renderer and drawables; the size is the one the last
// successful resize stored.
Result<Rgba8Image> Scene3dShot::render(const engine_render::Scene3dFrame& frame) const {
    return draw_scene3d_image(parts_->context, *parts_->renderer, *parts_->drawables, frame, parts_->width,
                              parts_->height, parts_->quality);
}

Result<void> Scene3dShot::resize(std::uint32_t width, std::uint32_t height) {
    // Checked before either side is stored, so a refused size leaves the old one whole. Nothing on
    // the GPU is rebuilt here: the next render just passes the new numbers on.
    ENGINE_TRY(check_scene3d_dimensions(parts_->context, width, height));
    parts_->width = width;
    parts_->height = height;
    return {};
}

std::uint32_t Scene3dShot::width() const {
    return parts_->width;
}
std::uint32_t Scene3dShot::height() const {
    return parts_->height;
}
const engine_render::RenderQuality& Scene3dShot::quality() const {
    return parts_->quality;
}
// Borrowed from the shot: good until the shot ends, and still good after the shot is moved, since
// the context does not change its place.
const engine_gpu::GpuContext& Scene3dShot::context() const {
    return parts_->context;
}

Result<Rgba8Image> draw_scene3d_image(const engine_gpu::GpuContext& ctx,
                                      const engine_render::ShadowedModelRenderer& renderer,
                                      const engine_render::DrawableRegistry& drawables,
                                      const engine_render::Scene3dFrame& frame, std::uint32_t width,
                                      std::uint32_t height, const engine_render::RenderQuality& quality) {
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx, 1024);
    const auto instances = engine_render::resolve_instances(frame, drawables);
    const auto instanced = engine_render::resolve_instanced(frame, drawables);
    const auto foliage = engine_render::resolve_foliage(frame, drawables);
    // The height must not be zero; render and render_scene3d_from rely on sizes checked earlier.
    // The casts come before the division: 64x48 gives 1.333, where whole numbers would give 1.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const engine_core::Mat4 vp = frame.camera.view_projection(aspect);
    const engine_render::Float3 eye = frame.camera.eye();
    const auto [right, up] = frame.camera.billboard_basis();
    const auto billboards = engine_render::BillboardRenderer(ctx, quality.anti_aliasing);
    const engine_render::SkyEnvironment environment = engine_app::scene_lighting(frame, quality);
    // The closure refers to the locals above, so it is good only within this call. The order of
    // its calls is the order of drawing: scene, foliage, ground overlay, and billboards last.
    const engine_render::SceneDraw draw = [&](const engine_gpu::GpuContext& c,
                                              const engine_gpu::RenderTarget& t) {
        renderer.draw_scene(c, t, shadow_map, vp, eye, instances, instances, instanced, frame.sun,
                            environment);
        renderer.draw_foliage(c, t, shadow_map, vp, eye, instances, instanced, foliage, frame.wind,
                              frame.time, frame.sun, environment);
        billboards.draw_ground_overlay(c, t, vp, frame.ground_overlay);
        billboards.draw(c, t, vp, right, up, frame.billboards);
    };
    auto pixels = ENGINE_TRY(engine_render::render_scene3d_colour(ctx, width, height, quality, draw));
    return Rgba8Image(width, height, std::move(pixels));
}

// 90 steps at 60 a second are 1.5 seconds. A rate of 0 counts as 1, so 90 steps then give 90 and
// nothing is divided by zero. The division is done in double because a float cannot hold every
// whole number above 16777216.
float scene_seconds(std::uint64_t frame, std::uint32_t rate_hz) {
    return static_cast<float>(static_cast<double>(frame) / static_cast<double>(rate_hz == 0 ? 1 : rate_hz));
}

Result<RenderedScene> render_scene3d_with_input(const Path& scene, std::span<const Path> mods,
                                                const std::optional<Path>& baked, engine_app::Game* game,
                                                std::uint64_t frame, engine_input::InputLog input) {
    auto opened = ENGINE_TRY(detail::open_scene(scene, mods, baked, game));
    // open_scene gives a null game without an error when the scene names none, even if the caller
    // passed one in. Here the picture comes from the game's scene_3d, so that case has to end.
    if (opened.game == nullptr)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("the scene {} names no game, and a 3D view needs a world to read", opened.label))
                .with_hint("point a Scene3D render at a scene whose simulation names a game"));
    const engine_scene::SimulationSpec* simulation =
        ENGINE_TRY(opened.scene.require_simulation(opened.label));
    // The world is stepped before a GPU context is opened, so a frame number out of range is
    // reported without one.
    const engine_sim::World world = ENGINE_TRY(
        game_world_for_scene_with_input(*opened.game, opened.terrain, *simulation, frame, std::move(input)));
    const engine_render::Scene3dFrame scene3d =
        opened.game->scene_3d(world, scene_seconds(frame, simulation->rate_hz));
    const ModelSources sources = opened.game->model_sources();
    auto image = ENGINE_TRY(
        render_scene3d_frame(scene3d, opened.terrain, sources, opened.view.size[0], opened.view.size[1]));
    return RenderedScene{std::move(image), opened.scene.name};
}

Result<RenderedScene> render_scene3d(const Path& scene, std::span<const Path> mods,
                                     const std::optional<Path>& baked, engine_app::Game* game,
                                     std::uint64_t frame) {
    return render_scene3d_with_input(scene, mods, baked, game, frame, engine_input::InputLog{});
}

Result<Rgba8Image> render_scene3d_frame(const engine_render::Scene3dFrame& frame,
                                        const engine_assets::Terrain& terrain, const ModelSources& sources,
                                        std::uint32_t width, std::uint32_t height) {
    // The shot, with its context and drawables, lives for this one frame, and the image outlasts
    // it. For many frames over one terrain, a kept Scene3dShot saves building them each time.
    const Scene3dShot shot = ENGINE_TRY(Scene3dShot::new_(terrain, sources, width, height));
    return shot.render(frame);
}

Result<Rgba8Image> render_scene3d_from(const engine_render::Scene3dFrame& frame, std::uint32_t width,
                                       std::uint32_t height) {
    // A zero side is refused before a context is opened; the second check needs the device and
    // adds the upper limit.
    ENGINE_TRY(check_nonzero(width, height));
    const engine_gpu::GpuContext ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    ENGINE_TRY(check_scene3d_dimensions(ctx, width, height));
    const auto renderer = engine_render::ShadowedModelRenderer(ctx, true);
    // No terrain or model sources come in here, so the frame can draw only what the built-in
    // registry holds.
    const auto drawables = ENGINE_TRY(engine_render::DrawableRegistry::builtin(ctx, renderer));
    return draw_scene3d_image(ctx, renderer, drawables, frame, width, height, every_switch_on());
}

}  // namespace engine_offscreen
