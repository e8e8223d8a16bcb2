#include "engine/cli/cmd_test.hpp"

#include <fmt/format.h>

#include <system_error>

#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/emit.hpp"
#include "engine/core/compare.hpp"
#include "engine/core/text.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::cmd_test {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Rgba8Image;

namespace {

namespace fs = std::filesystem;

// The reason a name cannot be a reference file name, or none.
std::optional<std::string_view> unusable(std::string_view name) {
    if (name.empty()) return "is empty";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "holds a path separator";
        if (c < 0x20 || c == 0x7f) return "holds a control character";
    }
    if (name.find("..") != std::string_view::npos) return "holds \"..\"";
    return std::nullopt;
}

bool reference_exists(const Path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

Result<TestResult> created(const TestArgs& args, const Rgba8Image& picture, const Path& reference) {
    std::error_code ec;
    fs::create_directories(args.golden, ec);
    if (ec)
        return engine_core::fail(
            EngineError(ErrorCode::IO_WRITE_FAILED, fmt::format("cannot create golden directory {}: {}",
                                                                args.golden.string(), ec.message()))
                .with_hint("does the parent directory exist and is it writable?"));
    ENGINE_TRY(cmd_shot::save_png(picture, reference));
    platform_json::JsonWriter w;
    w.begin_object();
    w.key("note");
    w.string("no reference existed, the current render was accepted as the reference");
    w.key("reference");
    w.string(reference.string());
    w.key("status");
    w.string("created");
    w.end_object();
    return TestResult{"created", w.take()};
}

}  // namespace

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
    return emit_text(out,
                     (result.status.empty() ? std::string("?") : result.status) + ": " + result.json + "\n");
}

Result<bool> run(const TestArgs& args, std::ostream& out) {
    cmd_shot::RenderRequest request;
    request.camera = args.camera;
    request.mods = args.mods;
    request.demo = args.demo;
    request.glb = args.glb;
    request.scene = args.scene;
    request.baked = args.baked;
    request.game = args.game;
    request.frame = args.frame;
    request.width = args.width;
    request.height = args.height;
    request.anim_time = args.anim_time;
    request.zoom = 1;
    request.ground = args.ground;
    auto picture = ENGINE_TRY(cmd_shot::render_either(request));
    // The name becomes part of three file names in the golden folder; it must not lead out of it.
    ENGINE_TRY(check_reference_name(picture.name));
    const Path reference = args.golden / fmt::format("{}-soll.png", picture.name);

    if (!reference_exists(reference)) {
        if (!args.accept_new)
            return engine_core::fail(
                EngineError(ErrorCode::GOLDEN_MISSING,
                            fmt::format("no reference image exists at {}", reference.string()))
                    .with_hint("run again with --accept-new to create it from the current render"));
        auto result = ENGINE_TRY(created(args, picture.image, reference));
        ENGINE_TRY(report(args.json, result, out));
        return true;
    }

    const auto expected = ENGINE_TRY(Rgba8Image::load(reference));
    const auto compared = ENGINE_TRY(engine_core::compare(expected, picture.image, 0.0, args.tolerance));
    platform_json::JsonWriter w;
    w.begin_object();
    w.key("differing_pixels");
    w.unsigned_number(compared.differing_pixels);
    if (compared.passed) {
        w.key("status");
        w.string("equal");
        w.key("total_pixels");
        w.unsigned_number(compared.total_pixels);
        w.end_object();
        ENGINE_TRY(report(args.json, TestResult{"equal", w.take()}, out));
        return true;
    }
    ENGINE_TRY(cmd_shot::save_png(picture.image, args.golden / fmt::format("{}-ist.png", picture.name)));
    const auto difference = ENGINE_TRY(engine_core::difference_image(expected, picture.image));
    ENGINE_TRY(cmd_shot::save_png(difference, args.golden / fmt::format("{}-diff.png", picture.name)));
    w.key("max_channel_delta");
    w.unsigned_number(compared.max_channel_delta);
    w.key("reference");
    w.string(reference.string());
    w.key("status");
    w.string("different");
    w.key("total_pixels");
    w.unsigned_number(compared.total_pixels);
    w.end_object();
    ENGINE_TRY(report(args.json, TestResult{"different", w.take()}, out));
    return false;
}

}  // namespace engine_cli::cmd_test
