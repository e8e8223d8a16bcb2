/*
 * Answers requests that arrive as an operation name and JSON arguments, and returns JSON text. A
 * call enters through the host table at `tooling_entry`, which turns the raw slices into strings
 * and lets `tooling_reply` pick the handler. Handlers build a value tree for success or pass an
 * error to `error_envelope`, and both end in `reply_text`, which gives all replies the same
 * compact, sorted form. The finished text is stored per thread, because the caller receives only a
 * pointer and a length.
 */
#include "engine/cli/cmd_tooling.hpp"

#include <cmath>
#include <vector>

#include "engine/cli/cmd_profile.hpp"
#include "engine/core/fault.hpp"
#include "engine/gpu/context.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/plugin_host/host_table.hpp"
#include "platform/json/tree.hpp"

namespace engine_cli::cmd_tooling {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_json::json_object;
using platform_json::TextValue;

namespace {

// Replies are compact with their keys sorted at every depth.
std::string reply_text(const TextValue& value) {
    return platform_json::json_text(value, platform_json::JsonStyle::Compact,
                                    platform_json::KeyOrder::Sorted);
}

// JSON has no notation for NaN or infinity, so a time that is not finite is sent as the unit
// value, like a missing one.
TextValue millis(double ms) {
    return std::isfinite(ms) ? TextValue::of_f64(ms) : TextValue::of_unit();
}

TextValue profile_json(const engine_render::FrameProfile& p) {
    TextValue cpu = TextValue::of_seq();
    for (const auto& s : p.cpu_sections)
        cpu.push(
            json_object({{"milliseconds", millis(s.milliseconds)}, {"name", TextValue::of_text(s.name)}}));
    TextValue gpu = TextValue::of_seq();
    // A GPU pass may come without a time. It stays in the list under its name, with the unit value
    // as its milliseconds.
    for (const auto& s : p.gpu_passes)
        gpu.push(
            json_object({{"milliseconds", s.milliseconds ? millis(*s.milliseconds) : TextValue::of_unit()},
                         {"name", TextValue::of_text(s.name)}}));
    return json_object({{"adapter", TextValue::of_text(p.adapter)},
                        {"checksum", TextValue::of_unsigned(p.checksum)},
                        {"cpu_sections", std::move(cpu)},
                        {"gpu_passes", std::move(gpu)},
                        {"height", TextValue::of_unsigned(p.height)},
                        {"timestamp_note", platform_json::text_or_null(p.timestamp_note)},
                        {"timestamps_available", TextValue::of_bool(p.timestamps_available)},
                        {"width", TextValue::of_unsigned(p.width)}});
}

// On failure this returns none and fills `failure` with a complete reply, which the caller hands
// back unchanged. On success `failure` is left alone.
std::optional<TextValue> parsed(std::string_view args, std::string_view op, std::string& failure) {
    auto doc = platform_json::parse_tree(args);
    if (!doc) {
        failure = error_envelope(
            EngineError(ErrorCode::INVALID_ARGUMENT, std::string(op) + " args: " + doc.error().to_text()));
        return std::nullopt;
    }
    return std::move(*doc);
}

// The arguments are optional: a key that is absent or of the wrong type keeps its default.
// {"height":0,"width":-4} therefore asks for 1920x0, and "[]", which has no members, draws the
// default cube.
std::string bench_render(std::string_view args) {
    std::string failure;
    const auto doc = parsed(args, "bench_render", failure);
    if (!doc) return failure;
    std::string demo = "cube";
    std::string camera = "perspective";
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    const auto text = [&](const char* key, std::string& out) {
        if (const TextValue* v = platform_json::member(*doc, key); v && platform_json::is_string(*v))
            out = v->text();
    };
    const auto size = [&](const char* key, std::uint32_t& out) {
        if (const TextValue* v = platform_json::member(*doc, key); v && v->is_unsigned())
            out = static_cast<std::uint32_t>(v->unsigned_value());
    };
    text("demo", demo);
    text("camera", camera);
    size("width", width);
    size("height", height);
    // The mesh demos alone: the built-in model is no benchmark frame.
    auto image = engine_offscreen::render_demo(demo, camera, width, height);
    // The picture itself is dropped; the reply only says whether the frame could be drawn.
    if (!image) return error_envelope(image.error());
    return reply_text(json_object({{"ok", TextValue::of_bool(true)}}));
}

std::string profile_scene(engine_app::Game* game, std::string_view args) {
    std::string failure;
    const auto doc = parsed(args, "profile_scene", failure);
    if (!doc) return failure;
    // The game is checked before the scene, so "{}" without a game yields GAME_MISSING and not the
    // complaint about the scene path.
    if (game == nullptr)
        return error_envelope(EngineError(ErrorCode::GAME_MISSING,
                                          "this build carries no game, so there is no match to profile")
                                  .with_hint("run a game's own binary such as kalmor3d"));
    const auto field = [&](const char* key) { return platform_json::member(*doc, key); };
    // `scene` is the one argument that must be present and a string. The others fall back
    // silently: no mods, no baked path, frame 0.
    const TextValue* scene = field("scene");
    if (scene == nullptr || !platform_json::is_string(*scene))
        return error_envelope(EngineError(ErrorCode::INVALID_ARGUMENT, "profile_scene needs a scene path"));
    std::vector<std::filesystem::path> mods;
    if (const TextValue* m = field("mods"); m != nullptr && m->kind() == TextValue::Kind::Seq)
        for (const TextValue& e : m->items())
            if (platform_json::is_string(e)) mods.emplace_back(e.text());
    std::optional<std::filesystem::path> baked;
    if (const TextValue* b = field("baked"); b != nullptr && platform_json::is_string(*b)) baked = b->text();
    std::uint64_t frame = 0;
    if (const TextValue* f = field("frame"); f != nullptr && f->is_unsigned()) frame = f->unsigned_value();
    auto profile = cmd_profile::scene3d_profile(scene->text(), mods, baked, *game, frame);
    if (!profile) return error_envelope(profile.error());
    return reply_text(json_object({{"ok", TextValue::of_bool(true)}, {"profile", profile_json(*profile)}}));
}

// Takes no arguments. The dispatcher does not parse them for this operation, so malformed text
// there does not matter.
std::string bench_adapter() {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) return error_envelope(ctx.error());
    return reply_text(json_object(
        {{"adapter", TextValue::of_text(ctx->adapter_description())}, {"ok", TextValue::of_bool(true)}}));
}

}  // namespace

std::string error_envelope(const EngineError& error) {
    // The error's own JSON is parsed again so that it is embedded as an object with sorted keys
    // and not as an escaped string. If it does not parse, the plain error text is used instead.
    auto parsed_error = platform_json::parse_tree(error.to_json());
    TextValue e = parsed_error ? std::move(*parsed_error) : TextValue::of_text(error.to_text());
    return reply_text(json_object({{"error", std::move(e)}, {"ok", TextValue::of_bool(false)}}));
}

// Names must match exactly. None means "not an operation of this table", which differs from a
// failed request: that one has an envelope as its reply.
std::optional<std::string> tooling_reply(engine_app::Game* game, std::string_view op, std::string_view args) {
    if (op == "bench_render") return bench_render(args);
    if (op == "profile_scene") return profile_scene(game, args);
    if (op == "bench_adapter") return bench_adapter();
    return std::nullopt;
}

RawSlice tooling_entry(const EngineAbiHost* host, RawSlice op, RawSlice args) noexcept {
    // A fault inside a request unwinds to here instead of ending the program.
    return engine_core::at_boundary(RawSlice{nullptr, 0}, [&] {
        // The cast is valid only because `install_tooling` stores a pointer of exactly this type,
        // `engine_app::Game*`. A pointer to a derived class put into the void slot directly could
        // point elsewhere.
        auto* game = host == nullptr ? nullptr : static_cast<engine_app::Game*>(host->tooling_context);
        // A null slice is read as empty text whatever its length says, so its length is never used
        // with a null pointer.
        const std::string op_text = engine_plugin_host::lossy_text(op.data, op.data == nullptr ? 0 : op.len);
        const std::string args_text =
            engine_plugin_host::lossy_text(args.data, args.data == nullptr ? 0 : args.len);
        auto reply = tooling_reply(game, op_text, args_text);
        // An unknown operation gives the same null slice as a fault caught above; the caller
        // cannot tell them apart by the reply.
        if (!reply) return RawSlice{nullptr, 0};
        // Kept until this thread's next request: the plug-in copies it before then.
        thread_local std::string kept;
        kept = std::move(*reply);
        return RawSlice{reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()};
    });
}

// The table only borrows the game, which therefore has to outlive all requests made through it.
void install_tooling(EngineAbiHost& table, engine_app::Game* game) {
    table.tooling_context = game;
    table.tooling = tooling_entry;
}

}  // namespace engine_cli::cmd_tooling
