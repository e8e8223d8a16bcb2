/*
 * Renders one picture, looks for its reference in the golden folder and turns the outcome into a
 * printed report and a pass or fail. `cmd_test::run` holds the whole path: render, check the name,
 * then create the reference, accept the picture as equal, or save the evidence of a mismatch.
 * Files are written before the report is printed, so a report never announces a picture that could
 * not be saved. The `engine_cli` functions at the end bind the command line options to `Test` and
 * translate the bool into the command's outcome.
 */
#include "engine/cli/cmd_test.hpp"

#include <fmt/format.h>

#include <system_error>

#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/compare.hpp"
#include "engine/core/text.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_test {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Rgba8Image;

namespace {

namespace fs = std::filesystem;

// The reason a name cannot be a reference file name, or none.
std::optional<std::string_view> unusable(std::string_view name) {
    if (name.empty()) return "is empty";
    // The bytes are read as unsigned char: as signed values the bytes of a UTF-8 letter, 0xC3 for
    // example, would be negative, fall below 0x20 and count as control characters.
    for (unsigned char c : name) {
        // Both separators are refused on every platform, so a name is judged the same wherever the
        // test runs.
        if (c == '/' || c == '\\') return "holds a path separator";
        if (c < 0x20 || c == 0x7f) return "holds a control character";
    }
    // This looks for two dots in a row anywhere: "arm.v2" passes, while ".." and "a..b" are
    // refused.
    if (name.find("..") != std::string_view::npos) return "holds \"..\"";
    return std::nullopt;
}

// Works without throwing: whatever error the status query reports counts as "no reference".
bool reference_exists(const Path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

struct TestCreated {
    std::string note;
    std::string reference;
    std::string status;
};

// The report is built on the first call and then shared, so the returned reference stays valid.
// The keys are listed in sorted order, which the result's JSON text has to show.
const platform_json::Report<TestCreated>& test_created_report() {
    static const platform_json::Report<TestCreated> report{{
        platform_json::out_field("note", &TestCreated::note),
        platform_json::out_field("reference", &TestCreated::reference),
        platform_json::out_field("status", &TestCreated::status),
    }};
    return report;
}

// A mismatch also names the largest difference and the reference.
struct Compared {
    std::uint64_t differing_pixels = 0;
    // Empty for a match, and the key is then left out of the JSON instead of being written as
    // null. The same holds for `reference`.
    std::optional<std::uint64_t> max_channel_delta;
    std::optional<std::string> reference;
    std::string status;
    std::uint64_t total_pixels = 0;
};

const platform_json::Report<Compared>& compared_report() {
    static const platform_json::Report<Compared> report{{
        platform_json::out_field("differing_pixels", &Compared::differing_pixels),
        platform_json::out_present("max_channel_delta", &Compared::max_channel_delta),
        platform_json::out_present("reference", &Compared::reference),
        platform_json::out_field("status", &Compared::status),
        platform_json::out_field("total_pixels", &Compared::total_pixels),
    }};
    return report;
}

// Accepts the render as the reference. This is the only place that makes the golden folder, so a
// run that fails for a missing reference leaves no empty folder behind.
Result<TestResult> created(const Test& args, const Rgba8Image& picture, const Path& reference) {
    std::error_code ec;
    fs::create_directories(args.golden, ec);
    // Only the error code counts. The bool that create_directories returns is also false when the
    // folder already exists, which is fine here.
    if (ec)
        return engine_core::fail(
            EngineError(ErrorCode::IO_WRITE_FAILED, fmt::format("cannot create golden directory {}: {}",
                                                                args.golden.string(), ec.message()))
                .with_hint("does the parent directory exist and is it writable?"));
    // A failed save returns from here, before a "created" result exists.
    ENGINE_TRY(cmd_shot::save_png(picture, reference));
    const TestCreated c{"no reference existed, the current render was accepted as the reference",
                        reference.string(), "created"};
    return TestResult{c.status, test_created_report().text(c)};
}

}  // namespace

// The phrases from `unusable` finish the sentence "it ...", so a new reason has to be worded to
// fit, as in "it holds a path separator".
Result<void> check_reference_name(std::string_view name) {
    if (auto reason = unusable(name))
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("the picture's name {} cannot name a reference image: it {}",
                                    engine_core::quoted(name), *reason))
                .with_hint(
                    "a reference is a plain file in the --golden folder; rename the scene or the model"));
    return {};
}

Result<void> report(bool json, const TestResult& result, std::ostream& out) {
    if (json) return emit_text(out, result.json + "\n");
    // For a match this prints `equal: {"differing_pixels":0,...}`. An empty status is shown as "?"
    // so that the line keeps its form.
    return emit_text(out,
                     (result.status.empty() ? std::string("?") : result.status) + ": " + result.json + "\n");
}

// Errors leave through ENGINE_TRY with nothing printed. A mismatch is no error but the value
// false, returned after its report.
Result<bool> run(const Test& args, engine_app::Game* game, bool json, std::ostream& out) {
    auto picture = ENGINE_TRY(cmd_shot::render_either(args, game, 1));
    // The name becomes part of three file names in the golden folder; it must not lead out of it.
    ENGINE_TRY(check_reference_name(picture.name));
    // A picture named "ansicht" is compared with "ansicht-soll.png"; a mismatch adds
    // "ansicht-ist.png" and "ansicht-diff.png" beside it.
    const Path reference = args.golden / fmt::format("{}-soll.png", picture.name);

    // `accept_new` is consulted only when there is no reference. An existing one is compared as
    // usual and never overwritten, even with the flag set.
    if (!reference_exists(reference)) {
        if (!args.accept_new)
            return engine_core::fail(
                EngineError(ErrorCode::GOLDEN_MISSING,
                            fmt::format("no reference image exists at {}", reference.string()))
                    .with_hint("run again with --accept-new to create it from the current render"));
        auto result = ENGINE_TRY(created(args, picture.image, reference));
        ENGINE_TRY(report(json, result, out));
        // A freshly created reference counts as passed, since there was nothing to differ from.
        return true;
    }

    const auto expected = ENGINE_TRY(Rgba8Image::load(reference));
    // Pictures of different sizes fail here, before anything is written. The tolerance is
    // inclusive: at 3, a channel that is off by 3 still counts as unchanged, and one off by 64
    // does not.
    const auto compared = ENGINE_TRY(engine_core::compare(expected, picture.image, 0.0, args.tolerance));
    Compared c;
    c.differing_pixels = compared.differing_pixels;
    c.total_pixels = compared.total_pixels;
    // Returning here leaves the two optional fields empty, which gives the short form of the
    // report, and writes no picture.
    if (compared.passed) {
        c.status = "equal";
        ENGINE_TRY(report(json, TestResult{c.status, compared_report().text(c)}, out));
        return true;
    }
    ENGINE_TRY(cmd_shot::save_png(picture.image, args.golden / fmt::format("{}-ist.png", picture.name)));
    // The tolerance is not passed on, so the difference picture also marks pixels that the
    // comparison let through. It can show more marks than `differing_pixels` counts.
    const auto difference = ENGINE_TRY(engine_core::difference_image(expected, picture.image));
    ENGINE_TRY(cmd_shot::save_png(difference, args.golden / fmt::format("{}-diff.png", picture.name)));
    c.max_channel_delta = compared.max_channel_delta;
    c.reference = reference.string();
    c.status = "different";
    ENGINE_TRY(report(json, TestResult{c.status, compared_report().text(c)}, out));
    return false;
}

}  // namespace engine_cli::cmd_test

namespace engine_cli {

// The unnamed parameter only selects this overload. In each option the first string is the field's
// key and the second its command line spelling, as in "accept_new" and --accept-new. Of all the
// options, only `golden` is marked as required here.
fields::Sub<Test> definition(Of<Test>) {
    using namespace fields;
    return {
        "test",
        "Render one frame and compare it against its reference image",
        "Test",
        {
            field(option("demo", "demo", ValueType::Text, DEMO_HELP), &Test::demo),
            field(
                option(
                    "glb", "glb", ValueType::Path,
                    "A glTF/GLB model file to render and compare. Exactly one of --demo, --glb and --scene"),
                &Test::glb),
            field(option("scene", "scene", ValueType::Path, SCENE_DRAW_HELP), &Test::scene),
            mods(&Test::mods, MOD_HELP),
            field(option("baked", "baked", ValueType::Path, BAKED_HELP), &Test::baked),
            defaulted(option("camera", "camera", ValueType::Text), &Test::camera),
            defaulted(option("width", "width", ValueType::U32), &Test::width),
            defaulted(option("height", "height", ValueType::U32), &Test::height),
            defaulted(
                option(
                    "frame", "frame", ValueType::U64,
                    "Which step of the scene's match to draw. The reference image of a match is taken at a "
                    "step, so comparing it needs the same one"),
                &Test::frame),
            defaulted(
                option(
                    "anim_time", "anim-time", ValueType::F32,
                    "The animation time in seconds a skinned model (--glb or --demo modell3d) is posed at. A "
                    "parameter, never a clock, so the comparison is reproducible; ignored by a model with no "
                    "animation and by every mesh demo and scene"),
                &Test::anim_time),
            defaulted(flag("ground", "ground", GROUND_HELP), &Test::ground),
            field(option("golden", "golden", ValueType::Path).set_required(), &Test::golden),
            defaulted(option("tolerance", "tolerance", ValueType::U8,
                             "Largest per channel difference that still counts as unchanged"),
                      &Test::tolerance),
            field(flag("accept_new", "accept-new",
                       "Create the reference image when it is missing, instead of failing"),
                  &Test::accept_new),
        }};
}

// A mismatch becomes `Outcome::Problems`, while a failure to render, load or save travels on as an
// error, so callers can tell the two apart.
Result<Outcome> run(const Test& options, Context& context) {
    const bool passed = ENGINE_TRY(cmd_test::run(options, context.game, context.json, context.out));
    return passed ? Outcome::Success : Outcome::Problems;
}

}  // namespace engine_cli
