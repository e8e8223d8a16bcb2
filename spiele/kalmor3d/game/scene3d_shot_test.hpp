#pragma once
// The game window's 3D picture drawn offscreen, for golden tests and frame timings: the same
// renderers and passes as the window shell's 3D view (shadowed models, foliage, ground overlay,
// billboards) into one target of a fixed size, read back as RGBA8.
//
//     auto shot = Scene3dShot::new_(ctx, terrain, game.model_sources(), 640, 360);
//     auto rgba = shot->draw(game.scene_3d(world, 0.0f));

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/app/scene3d_frame.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/billboard.hpp"
#include "engine/render/drawable_registry.hpp"
#include "engine/render/model_shadow.hpp"
#include "engine/render/postprocess.hpp"

namespace kalmor3d::game {

struct Scene3dShot {
    const engine_gpu::GpuContext* ctx = nullptr;
    // The registry borrows the surface's grids: both stay where they are.
    std::unique_ptr<engine_app::TerrainSurfaceData> surface;
    std::unique_ptr<engine_render::ShadowedModelRenderer> renderer;
    std::unique_ptr<engine_render::DrawableRegistry> registry;
    std::unique_ptr<engine_gpu::ShadowMap> shadow_map;
    std::unique_ptr<engine_render::BillboardRenderer> billboards;
    std::unique_ptr<engine_gpu::RenderTarget> target;
    std::uint32_t width = 0, height = 0;

    static engine_core::Result<Scene3dShot> new_(
        const engine_gpu::GpuContext& ctx, const engine_assets::Terrain& terrain,
        const std::vector<std::pair<std::uint32_t, engine_render::ModelSource>>& sources, std::uint32_t width,
        std::uint32_t height) {
        Scene3dShot s;
        s.ctx = &ctx;
        s.width = width;
        s.height = height;
        s.surface =
            std::make_unique<engine_app::TerrainSurfaceData>(engine_app::terrain_surface_data(terrain));
        s.renderer = std::make_unique<engine_render::ShadowedModelRenderer>(
            engine_render::ShadowedModelRenderer::new_with_msaa(ctx, false));
        s.registry = std::make_unique<engine_render::DrawableRegistry>(
            ENGINE_TRY(engine_render::DrawableRegistry::with_sources(
                ctx, *s.renderer, engine_app::terrain_source(*s.surface), sources)));
        s.shadow_map = std::make_unique<engine_gpu::ShadowMap>(
            engine_gpu::ShadowMap::new_(ctx, engine_app::SCENE3D_SHADOW_MAP_SIZE));
        s.billboards = std::make_unique<engine_render::BillboardRenderer>(
            engine_render::BillboardRenderer::new_with_msaa(ctx, false));
        s.target =
            std::make_unique<engine_gpu::RenderTarget>(engine_gpu::RenderTarget::new_(ctx, width, height));
        return s;
    }

    // Width x height x 4 bytes, rows top to bottom.
    engine_core::Result<std::vector<std::uint8_t>> draw(
        const engine_render::Scene3dFrame& frame, const engine_render::RenderQuality& quality = {}) const {
        const auto instances = engine_render::resolve_instances(frame, *registry);
        const auto instanced = engine_render::resolve_instanced(frame, *registry);
        const auto foliage = engine_render::resolve_foliage(frame, *registry);
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
        const engine_core::Mat4 vp = frame.camera.view_projection(aspect);
        const auto [right, up] = frame.camera.billboard_basis();
        const engine_render::Float3 eye = frame.camera.eye();
        const engine_render::SkyEnvironment environment = engine_app::scene_lighting(frame, quality);
        renderer->draw_scene(*ctx, *target, *shadow_map, vp, eye, instances, instances, instanced, frame.sun,
                             environment);
        renderer->draw_foliage(*ctx, *target, *shadow_map, vp, eye, instances, instanced, foliage, frame.wind,
                               frame.time, frame.sun, environment);
        billboards->draw_ground_overlay(*ctx, *target, vp, frame.ground_overlay);
        billboards->draw(*ctx, *target, vp, right, up, frame.billboards);
        return target->read_rgba8(*ctx);
    }
};

}  // namespace kalmor3d::game
