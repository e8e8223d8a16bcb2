// A 2D scene shot through the game's bloom and 2D lights, as the game window composes them: the
// scene drawn once into the main compositor, lit by the accumulated lights, and for bloom drawn
// again as the untouched input of the final combine.

#include <fmt/format.h>

#include "engine/gpu/compositor.hpp"
#include "engine/offscreen/shot_scene.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/sprite_renderer.hpp"

namespace engine_offscreen {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// The glow of a game that names none.
constexpr engine_render::BloomSettings DEFAULT_BLOOM{0.6f, 0.1f, 1.0f, 3};

}  // namespace

Result<Rgba8Image> render_scene_effects(const Path& scene, std::span<const Path> mods,
                                        const std::optional<Path>& baked, engine_app::Game* game,
                                        std::uint64_t frame, std::uint32_t zoom, bool bloom, bool light) {
    auto opened = ENGINE_TRY(detail::open_scene(scene, mods, baked, game));
    if (opened.game == nullptr)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("the scene {} names no game, and bloom/light need a world to read", opened.label))
                .with_hint("point shot --bloom/--light at a scene whose simulation names a game"));
    auto world = ENGINE_TRY(detail::stepped_world(opened, frame));
    auto laid = ENGINE_TRY(detail::lay_out(opened, &world, zoom, false));
    const std::uint32_t w = laid.width, h = laid.height;
    std::optional<engine_render::BloomSettings> glow;
    if (bloom) glow = opened.game->bloom(world).value_or(DEFAULT_BLOOM);
    std::optional<engine_render::Lighting> lights;
    if (light) {
        auto answer = opened.game->lighting(world, laid.view);
        if (!answer.lights.empty()) lights = std::move(answer);
    }

    auto ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    ENGINE_TRY(detail::check_scene_size(ctx, w, h));
    const engine_core::Mat4 m = engine_render::pixel_space_matrix(w, h);
    auto registry = engine_gpu::MaterialRegistry(ctx);
    const auto bloom_materials = engine_render::Bloom::register_(ctx, registry);
    auto light_materials = engine_render::LightingMaterials::register_(ctx, registry);
    auto main = engine_gpu::Compositor(ctx, w, h);
    auto copy = engine_gpu::Compositor(ctx, w, h);
    auto light_target = engine_render::LightCompositor(ctx, w, h);
    auto renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_multi(ctx, laid.sheets, main.targets[0]));
    const engine_render::Rgb8 background{laid.background[0], laid.background[1], laid.background[2]};

    main.current = 0;
    renderer.draw(ctx, main.targets[0], m, laid.batch, background);
    if (lights) {
        lights->accumulate(ctx, light_materials, light_target);
        light_materials.apply(ctx, registry, main, light_target);
    }
    if (glow) {
        copy.current = 0;
        renderer.draw(ctx, copy.targets[0], m, laid.batch, background);
        // The glow's combine adds to a copy lit like the main picture.
        if (lights) light_materials.apply(ctx, registry, copy, light_target);
        engine_gpu::PassChain chain;
        bloom_materials.append_passes(chain, *glow, w, h, copy.targets[copy.current]);
        main.run(ctx, registry, chain);
    }
    auto pixels = ENGINE_TRY(main.read_final(ctx));
    return Rgba8Image(w, h, std::move(pixels));
}

}  // namespace engine_offscreen
