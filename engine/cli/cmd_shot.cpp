#include "engine/cli/cmd_shot.hpp"

#include <fmt/format.h>

#include <ostream>

#include "engine/assets/gltf_load.hpp"
#include "engine/cli/emit.hpp"
#include "engine/core/text.hpp"
#include "engine/offscreen/arm_model.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::cmd_shot {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_offscreen::arm_model_glb;
using engine_offscreen::render_demo;
using engine_offscreen::render_menu;
using engine_offscreen::render_model;
using engine_offscreen::render_scene3d;
using engine_offscreen::render_scene_effects;
using engine_offscreen::render_scene_from;
using engine_offscreen::Step;

namespace {

// The name `test` files a model picture under: the file's stem, or "modell" without a usable one.
std::string model_name(const Path& glb) {
    const std::string text = glb.stem().native();
    if (text.empty() || !engine_core::is_valid_utf8(text)) return "modell";
    return text;
}

EngineError more_than_one() {
    return EngineError(ErrorCode::INVALID_ARGUMENT, "more than one of --demo, --glb and --scene was given")
        .with_hint("pass exactly one of them");
}

Result<Rgba8Image> picture_of(const ShotArgs& a) {
    if (a.menu) {
        if (a.game == nullptr)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--menu rendert das Menue des getragenen Spiels, und dieser Build traegt keins")
                    .with_hint("starte das Binaer des Spiels, dessen Menue du sehen willst"));
        return render_menu(*a.game, a.width, a.height);
    }
    if (a.bloom || a.light) {
        if (!a.scene)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--bloom and --light draw a scene through the effect compositor and need --scene")
                    .with_hint("pass --scene, and a game binary that carries the scene's game"));
        if (a.game == nullptr)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--bloom and --light need the scene's game, and this build carries none")
                    .with_hint("run the binary of the game the scene names"));
        return render_scene_effects(*a.scene, a.mods, a.baked, a.game, a.frame, a.zoom, a.bloom, a.light);
    }
    RenderRequest r;
    r.camera = a.camera;
    r.mods = a.mods;
    r.demo = a.demo;
    r.glb = a.glb;
    r.scene = a.scene;
    r.baked = a.baked;
    r.game = a.game;
    r.frame = a.frame;
    r.width = a.width;
    r.height = a.height;
    r.anim_time = a.anim_time;
    r.zoom = a.zoom;
    r.ground = a.ground;
    auto named = ENGINE_TRY(render_either(r));
    return std::move(named.image);
}

}  // namespace

Result<NamedImage> render_either(const RenderRequest& r) {
    if (r.demo) {
        if (r.glb || r.scene) return engine_core::fail(more_than_one());
        if (r.frame != 0)
            return engine_core::fail(
                EngineError(
                    ErrorCode::INVALID_ARGUMENT,
                    fmt::format("--frame {} was given with --demo {}, which has no steps", r.frame, *r.demo))
                    .with_hint("--frame belongs to a --scene whose simulation names a game"));
        if (*r.demo == "modell3d") {
            // The built-in arm always stands on the ground.
            const auto model = ENGINE_TRY(engine_assets::load_glb(arm_model_glb()));
            auto image = ENGINE_TRY(render_model(model, r.camera, r.width, r.height, r.anim_time, true));
            return NamedImage{std::move(image), "modell3d"};
        }
        auto image = ENGINE_TRY(render_demo(*r.demo, r.camera, r.width, r.height));
        return NamedImage{std::move(image), *r.demo};
    }
    if (r.glb) {
        if (r.scene) return engine_core::fail(more_than_one());
        if (r.frame != 0)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            fmt::format("--frame {} was given with --glb, which has no steps", r.frame))
                    .with_hint("pose a model with --anim-time; --frame belongs to a --scene"));
        const auto model = ENGINE_TRY(engine_assets::load_glb_path(*r.glb));
        auto image = ENGINE_TRY(render_model(model, r.camera, r.width, r.height, r.anim_time, r.ground));
        return NamedImage{std::move(image), model_name(*r.glb)};
    }
    if (r.scene) {
        if (r.game != nullptr && r.game->view_mode() == engine_app::ViewMode::Scene3D) {
            auto shot = ENGINE_TRY(render_scene3d(*r.scene, r.mods, r.baked, r.game, r.frame));
            return NamedImage{std::move(shot.image), std::move(shot.scene_name)};
        }
        auto shot =
            ENGINE_TRY(render_scene_from(*r.scene, r.mods, r.baked, false, r.game, Step{r.frame}, r.zoom));
        return NamedImage{std::move(shot.image), std::move(shot.scene_name)};
    }
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_ARGUMENT, "none of --demo, --glb or --scene was given")
            .with_hint("pass exactly one of them"));
}

Result<void> save_png(const Rgba8Image& image, const Path& path) {
    return Rgba8Image::save_atomically(image, path);
}

Result<void> run(const ShotArgs& args, std::ostream& out) {
    auto image = ENGINE_TRY(picture_of(args));
    ENGINE_TRY(save_png(image, args.out));
    const std::string shown = args.out.string();
    std::string text;
    if (args.json) {
        platform_json::JsonWriter w;
        w.begin_object();
        w.key("file");
        w.string(shown);
        w.key("height");
        w.unsigned_number(image.height);
        w.key("status");
        w.string("written");
        w.key("width");
        w.unsigned_number(image.width);
        w.end_object();
        text = w.take() + "\n";
    } else {
        text = fmt::format("written: {} ({}x{})\n", shown, image.width, image.height);
    }
    return emit_text(out, text);
}

}  // namespace engine_cli::cmd_shot
