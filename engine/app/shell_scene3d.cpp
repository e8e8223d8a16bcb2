// The game window's 3D view: the scene of a game whose view mode is 3D, drawn through the
// shadowed model renderer, foliage, ground overlay and billboards, optionally bloomed, with the
// HUD on top; and the camera the 3D commands see.

#include <cstdio>

#include "engine/app/shell_state.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/render/3d/billboard.hpp"
#include "engine/render/3d/drawable_registry.hpp"
#include "engine/render/3d/model_shadow.hpp"

namespace engine_app::shell {

// The GPU objects of the 3D view that depend on the sample count or the scene. They are kept in
// one object so that they are replaced together.
struct Scene3dResources {
    engine_render::ShadowedModelRenderer renderer;
    engine_render::DrawableRegistry registry;
    engine_gpu::ShadowMap shadow_map;
    engine_render::BillboardRenderer billboards;
};

// Defined where the struct is complete, so that code which knows it only by name can still own and
// destroy it through the pointer.
void Scene3dResourcesDeleter::operator()(Scene3dResources* r) const {
    delete r;
}

// Before the first 3D draw there is no controller yet, so the camera is derived from the game's
// scene in the way draw_3d does it, without being stored. That path reads the world, which must
// exist.
engine_render::OrbitCamera Shell::camera_3d_for_commands() {
    if (view_.camera3d) return view_.camera3d->camera;
    return Camera3dController::from_camera(game_.scene_3d(*match_.world, 0.0f).camera).camera;
}

// Collects the frame, rebuilds stale resources, draws the scene off screen, adds bloom if wanted
// and lays the HUD over the result in the window.
void Shell::draw_3d() {
    const Instant began = system_time().now();
    Live& l = *live_;
    engine_render::Scene3dFrame frame =
        match_.world ? game_.scene_3d_live(*match_.world, 0.0f) : engine_render::Scene3dFrame{};
    // The game's camera only sets the starting point. From then on the controller, moved by the
    // player's input, replaces it in every frame until it is reset.
    if (!view_.camera3d) view_.camera3d = Camera3dController::from_camera(frame.camera);
    frame.camera = view_.camera3d->camera;

    const engine_render::RenderQuality quality = game_.render_quality();
    const std::uint32_t samples = quality.anti_aliasing ? 4 : 1;
    // surface doubles as the mark that a rebuild is needed: it is filled only when resources are
    // absent or stale. If no frame can be acquired, the recorded build stays as it was and the
    // next redraw tries again.
    std::optional<TerrainSurfaceData> surface;
    std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> sources;
    if (!l.scene3d || scene3d_stale(l.scene3d_build, samples, scene_.generation)) {
        surface = terrain_surface_data(*scene_.terrain);
        sources = game_.model_sources();
    }

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(l.window.get(), &dw, &dh);
    std::uint32_t w = static_cast<std::uint32_t>(std::max(dw, 1));
    std::uint32_t h = static_cast<std::uint32_t>(std::max(dh, 1));
    if (l.target->configuration().width != w || l.target->configuration().height != h) {
        l.target->resize(*l.ctx, w, h);
        w = l.target->configuration().width;
        h = l.target->configuration().height;
    }
    FrameTargets& composition = l.composition;
    // Follows the resize, so that the off-screen targets get the size the window target really
    // has.
    composition.fit_3d(*l.ctx, w, h, quality.anti_aliasing);
    auto target = l.target->acquire(*l.ctx);
    if (!target) return;  // the next redraw tries again

    if (surface) {
        engine_render::ShadowedModelRenderer renderer =
            engine_render::ShadowedModelRenderer(*l.ctx, quality.anti_aliasing);
        auto drawables = engine_render::DrawableRegistry::with_sources(*l.ctx, renderer,
                                                                       terrain_source(*surface), sources);
        if (!drawables) {
            std::fprintf(stderr, "gpu: cannot build the 3D scene resources: %s\n",
                         drawables.error().message.c_str());
            // This error is the one the run ends with, whatever came before it.
            fatal_ = std::move(drawables.error());
            request_exit();
            return;  // the acquired frame goes back unpresented
        }
        // The new set is complete before the old one is released. The build record is written only
        // afterwards, so a failed build is never taken for a current one.
        l.scene3d.reset(
            new Scene3dResources{std::move(renderer), std::move(*drawables),
                                 engine_gpu::ShadowMap(*l.ctx, SCENE3D_SHADOW_MAP_SIZE),
                                 engine_render::BillboardRenderer(*l.ctx, quality.anti_aliasing)});
        l.scene3d_build = Scene3dBuild{samples, scene_.generation};
        if (setup_.timings != nullptr) ++setup_.timings->scene3d_builds;
    }
    const Scene3dResources& s = *l.scene3d;

    // Resolved after the possible rebuild, because the results must refer to the registry now in
    // use.
    const std::vector<engine_render::SceneObject> instances =
        engine_render::resolve_instances(frame, s.registry);
    const std::vector<engine_render::InstancedGroup> instanced =
        engine_render::resolve_instanced(frame, s.registry);
    const std::vector<engine_render::FoliagePair> foliage = engine_render::resolve_foliage(frame, s.registry);
    // A 1280 by 720 window gives about 1.78.
    const float aspect = static_cast<float>(w) / static_cast<float>(std::max(h, 1u));
    const engine_core::Mat4 vp = frame.camera.view_projection(aspect);
    const auto [right, up] = frame.camera.billboard_basis();
    const engine_render::Float3 eye = frame.camera.eye();
    const engine_render::SkyEnvironment environment = scene_lighting(frame, quality);

    // Models come first, then foliage, the ground overlay and last the billboards. The same
    // sequence serves the picture and the bloom copy, so both show the same scene.
    auto scene_into = [&](const engine_gpu::RenderTarget& t) {
        s.renderer.draw_scene(*l.ctx, t, s.shadow_map, vp, eye, instances, instances, instanced, frame.sun,
                              environment);
        s.renderer.draw_foliage(*l.ctx, t, s.shadow_map, vp, eye, instances, instanced, foliage, frame.wind,
                                frame.time, frame.sun, environment);
        s.billboards.draw_ground_overlay(*l.ctx, t, vp, frame.ground_overlay);
        s.billboards.draw(*l.ctx, t, vp, right, up, frame.billboards);
    };
    engine_gpu::Compositor& picture = *composition.picture;
    picture.current = 0;
    scene_into(picture.targets[0]);
    // The scene is drawn a second time as the source of the glow, into a copy with the same
    // multisampling as the picture, while the chain runs on the picture.
    if (quality.bloom) {
        engine_gpu::Compositor& copy = *composition.bloom_copy_3d;
        copy.current = 0;
        scene_into(copy.targets[0]);
        engine_gpu::PassChain chain;
        // The fixed bloom of the 3D view is the settings' default.
        l.bloom->append_passes(chain, engine_render::BloomSettings{}, w, h, copy.targets[copy.current]);
        picture.run(*l.ctx, *l.materials, chain);
    }
    picture.present(*l.ctx, *target);
    // Drawn into the window's frame after the picture, so the HUD is neither bloomed nor
    // multisampled with the scene.
    draw_overlay_hud(*target);
    // Splits the time as the 2D path does: drawing ends here, and any waiting in the present is
    // counted apart.
    const Instant drawn = system_time().now();
    std::move(*target).present(*l.ctx);
    if (setup_.timings != nullptr) {
        ++setup_.timings->frames;
        setup_.timings->drawing_seconds += std::chrono::duration<double>(drawn - began).count();
        setup_.timings->present_seconds += std::chrono::duration<double>(system_time().now() - drawn).count();
    }
}

}  // namespace engine_app::shell
