/*
 * Draws one picture from a demo, a model, a scene or the game's menu, stores it as a PNG and
 * reports its path and size. `picture_of` picks the menu or the effect compositor when their flags
 * are set and otherwise hands over to `render_either`, which enforces that exactly one source was
 * given. `render_either` also returns a name for the picture; `run` has no use for it, because the
 * output path comes from the options. The carried game may be null, and the paths that cannot do
 * without it say so in an error.
 */
#include "engine/cli/cmd_shot.hpp"

#include <fmt/format.h>

#include <ostream>

#include "engine/assets/gltf_load.hpp"
#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/text.hpp"
#include "engine/offscreen/arm_model.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "platform/json/fields.hpp"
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
    // For example, "models/tank.glb" gives "tank". File names can hold arbitrary bytes, so the
    // text is checked before it is used as a name.
    const std::string text = glb.stem().native();
    if (text.empty() || !engine_core::is_valid_utf8(text)) return "modell";
    return text;
}

EngineError more_than_one() {
    return EngineError(ErrorCode::INVALID_ARGUMENT, "more than one of --demo, --glb and --scene was given")
        .with_hint("pass exactly one of them");
}

// `run` fills this by position: file, height, status, width. Height comes before width and both
// have the same type, so swapping them would compile and report the wrong size.
struct Written {
    std::string file;
    std::uint32_t height = 0;
    std::string status;
    std::uint32_t width = 0;
};

const platform_json::Report<Written>& written_report() {
    static const platform_json::Report<Written> report{{
        platform_json::out_field("file", &Written::file),
        platform_json::out_field("height", &Written::height),
        platform_json::out_field("status", &Written::status),
        platform_json::out_field("width", &Written::width),
    }};
    return report;
}

// The order of the tests is the precedence: menu first, then the effect flags, then the ordinary
// sources. Only the last group passes through the exclusivity checks in `render_either`.
Result<Rgba8Image> picture_of(const Shot& a, engine_app::Game* game) {
    if (a.menu) {
        if (game == nullptr)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--menu rendert das Menue des getragenen Spiels, und dieser Build traegt keins")
                    .with_hint("starte das Binaer des Spiels, dessen Menue du sehen willst"));
        return render_menu(*game, a.width, a.height);
    }
    // Either flag is enough to take this path, and both are passed on so that the compositor knows
    // which effects were asked for. The scene is tested first, so with both scene and game absent
    // the message is about `--scene`.
    if (a.bloom || a.light) {
        if (!a.scene)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--bloom and --light draw a scene through the effect compositor and need --scene")
                    .with_hint("pass --scene, and a game binary that carries the scene's game"));
        if (game == nullptr)
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--bloom and --light need the scene's game, and this build carries none")
                    .with_hint("run the binary of the game the scene names"));
        return render_scene_effects(*a.scene, a.mods, a.baked, game, a.frame, a.zoom, a.bloom, a.light);
    }
    auto named = ENGINE_TRY(render_either(a, game, a.zoom));
    // The explicit move matters: returning a member of a local by name would copy the whole image.
    return std::move(named.image);
}

}  // namespace

// Each branch only has to rule out the sources tested after it. With `--glb` and `--scene` both
// given, the demo branch is skipped and the model branch finds the scene and fails. A new source
// has to be added to the checks of the branches before it.
Result<NamedImage> render_either(const RenderFields& r, engine_app::Game* game, std::uint32_t zoom) {
    if (r.demo) {
        if (r.glb || r.scene) return engine_core::fail(more_than_one());
        // A step that cannot apply is refused instead of ignored, so nobody takes the picture for
        // a later moment. An explicit `--frame 0` equals the default and passes.
        if (r.frame != 0)
            return engine_core::fail(
                EngineError(
                    ErrorCode::INVALID_ARGUMENT,
                    fmt::format("--frame {} was given with --demo {}, which has no steps", r.frame, *r.demo))
                    .with_hint("--frame belongs to a --scene whose simulation names a game"));
        // This demo is handled apart because it is a model: it is loaded from built-in bytes and
        // posed at `anim_time`, which `render_demo` does not receive.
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
        // A file that fails to load ends the command here, before anything is rendered. Unlike the
        // built-in arm, this model gets its ground from the option.
        const auto model = ENGINE_TRY(engine_assets::load_glb_path(*r.glb));
        auto image = ENGINE_TRY(render_model(model, r.camera, r.width, r.height, r.anim_time, r.ground));
        return NamedImage{std::move(image), model_name(*r.glb)};
    }
    if (r.scene) {
        // The game decides how its scene is drawn, not a flag. The null test must stay in front of
        // the call to `view_mode`, and without a game the scene goes to `render_scene_from`. Only
        // that second path receives `zoom`.
        if (game != nullptr && game->view_mode() == engine_app::ViewMode::Scene3D) {
            auto shot = ENGINE_TRY(render_scene3d(*r.scene, r.mods, r.baked, game, r.frame));
            return NamedImage{std::move(shot.image), std::move(shot.scene_name)};
        }
        auto shot =
            ENGINE_TRY(render_scene_from(*r.scene, r.mods, r.baked, false, game, Step{r.frame}, zoom));
        return NamedImage{std::move(shot.image), std::move(shot.scene_name)};
    }
    // Reached only when all three sources are empty, which completes the rule that exactly one is
    // needed.
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_ARGUMENT, "none of --demo, --glb or --scene was given")
            .with_hint("pass exactly one of them"));
}

Result<void> save_png(const Rgba8Image& image, const Path& path) {
    return Rgba8Image::save_atomically(image, path);
}

// Rendering, saving and reporting run strictly in this order, and each failure stops the rest. An
// image that could not be rendered leaves the output path untouched, and "written" is printed only
// after the save succeeded.
Result<void> run(const Shot& args, engine_app::Game* game, bool json, std::ostream& out) {
    auto image = ENGINE_TRY(picture_of(args, game));
    ENGINE_TRY(save_png(image, args.out));
    const std::string shown = args.out.string();
    std::string text;
    if (json) {
        // The size comes from the finished image rather than from the options, so the report is
        // true to the file even where a renderer chooses its own dimensions.
        text = written_report().text({shown, image.height, "written", image.width}) + "\n";
    } else {
        text = fmt::format("written: {} ({}x{})\n", shown, image.width, image.height);
    }
    return emit_text(out, text);
}

}  // namespace engine_cli::cmd_shot

namespace engine_cli {

// No source is marked as required, because the parser sees each option alone; the choice between
// them is tested when the picture is made. Options wrapped in `defaulted` keep the initial value
// from `Shot` when omitted, and only the output path must be given.
fields::Sub<Shot> definition(Of<Shot>) {
    using namespace fields;
    return {
        "shot",
        "Render one frame into a png",
        "Shot",
        {
            field(option("demo", "demo", ValueType::Text, DEMO_HELP), &Shot::demo),
            field(option("glb", "glb", ValueType::Path,
                         "A glTF/GLB model file to render, lit by the engine's default sun and shadowed. "
                         "Exactly one of --demo, --glb and --scene"),
                  &Shot::glb),
            field(option("scene", "scene", ValueType::Path, SCENE_DRAW_HELP), &Shot::scene),
            mods(&Shot::mods, MOD_HELP),
            field(option("baked", "baked", ValueType::Path, BAKED_HELP), &Shot::baked),
            defaulted(option("camera", "camera", ValueType::Text), &Shot::camera),
            defaulted(option("width", "width", ValueType::U32), &Shot::width),
            defaulted(option("height", "height", ValueType::U32), &Shot::height),
            defaulted(
                option("frame", "frame", ValueType::U64,
                       "Which step of the scene's match to draw. Zero is the untouched starting world, so "
                       "a scene that draws terrain alone renders exactly as it did before this flag "
                       "existed"),
                &Shot::frame),
            defaulted(
                option("zoom", "zoom", ValueType::U32,
                       "The integer zoom for the picture, one is neutral. Threaded to IsoView::with_zoom; "
                       "a scene at zoom one renders exactly as it did before this flag existed"),
                &Shot::zoom),
            defaulted(flag("bloom", "bloom",
                           "Draw the scene through the AAA bloom compositor. A view tool, not a golden path: "
                           "needs a --scene that names the carried game"),
                      &Shot::bloom),
            defaulted(
                flag("light", "light",
                     "Draw the scene's 2D lighting too, through the same compositor. Like --bloom, a view "
                     "tool over a scene that names the carried game"),
                &Shot::light),
            defaulted(
                option(
                    "anim_time", "anim-time", ValueType::F32,
                    "The animation time in seconds a skinned model (--glb or --demo modell3d) is posed at. A "
                    "parameter, never a clock, so the picture is reproducible; ignored by a model with no "
                    "animation and by every mesh demo and scene"),
                &Shot::anim_time),
            defaulted(flag("ground", "ground", GROUND_HELP), &Shot::ground),
            defaulted(
                flag("menu", "menu",
                     "Draw the carried game's pre-match menu, world-free (principle 7: any UI headless as an "
                     "image). Needs only a game with a `GameMenu` role, no scene; --scene/--demo/--glb are "
                     "ignored when it is set"),
                &Shot::menu),
            field(option("out", "out", ValueType::Path).set_required(), &Shot::out),
        }};
}

// `context.game` is passed on as a pointer and may be null in a build that carries no game. Errors
// return through the macro, so reaching the last line means the picture was saved and reported.
Result<Outcome> run(const Shot& options, Context& context) {
    ENGINE_TRY(cmd_shot::run(options, context.game, context.json, context.out));
    return Outcome::Success;
}

}  // namespace engine_cli
