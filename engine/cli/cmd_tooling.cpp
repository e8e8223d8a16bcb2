#include "engine/cli/cmd_tooling.hpp"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cli/cmd_profile.hpp"
#include "engine/core/fault.hpp"
#include "engine/gpu/context.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/plugin_host/host_table.hpp"

namespace engine_cli::cmd_tooling {

using engine_core::EngineError;
using engine_core::ErrorCode;
using json = nlohmann::json;  // objects keep their keys sorted, as the replies want

namespace {

json millis(double ms) {
    return std::isfinite(ms) ? json(ms) : json(nullptr);
}

json profile_json(const engine_render::FrameProfile& p) {
    json cpu = json::array();
    for (const auto& s : p.cpu_sections)
        cpu.push_back({{"milliseconds", millis(s.milliseconds)}, {"name", s.name}});
    json gpu = json::array();
    for (const auto& s : p.gpu_passes)
        gpu.push_back(
            {{"milliseconds", s.milliseconds ? millis(*s.milliseconds) : json(nullptr)}, {"name", s.name}});
    return {{"adapter", p.adapter},
            {"checksum", p.checksum},
            {"cpu_sections", std::move(cpu)},
            {"gpu_passes", std::move(gpu)},
            {"height", p.height},
            {"timestamp_note", p.timestamp_note ? json(*p.timestamp_note) : json(nullptr)},
            {"timestamps_available", p.timestamps_available},
            {"width", p.width}};
}

std::optional<json> parsed(std::string_view args, std::string_view op, std::string& failure) {
    try {
        return json::parse(args);
    } catch (const json::parse_error& e) {
        failure =
            error_envelope(EngineError(ErrorCode::INVALID_ARGUMENT, std::string(op) + " args: " + e.what()));
        return std::nullopt;
    }
}

std::string bench_render(std::string_view args) {
    std::string failure;
    const auto doc = parsed(args, "bench_render", failure);
    if (!doc) return failure;
    std::string demo = "cube";
    std::string camera = "perspective";
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    if (doc->is_object()) {
        if (auto it = doc->find("demo"); it != doc->end() && it->is_string()) demo = it->get<std::string>();
        if (auto it = doc->find("camera"); it != doc->end() && it->is_string())
            camera = it->get<std::string>();
        if (auto it = doc->find("width"); it != doc->end() && it->is_number_unsigned())
            width = static_cast<std::uint32_t>(it->get<std::uint64_t>());
        if (auto it = doc->find("height"); it != doc->end() && it->is_number_unsigned())
            height = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    }
    // The mesh demos alone: the built-in model is no benchmark frame.
    auto image = engine_offscreen::render_demo(demo, camera, width, height);
    if (!image) return error_envelope(image.error());
    return json{{"ok", true}}.dump();
}

std::string profile_scene(engine_app::Game* game, std::string_view args) {
    std::string failure;
    const auto doc = parsed(args, "profile_scene", failure);
    if (!doc) return failure;
    if (game == nullptr)
        return error_envelope(EngineError(ErrorCode::GAME_MISSING,
                                          "this build carries no game, so there is no match to profile")
                                  .with_hint("run a game's own binary such as kalmor3d"));
    const auto field = [&](const char* key) -> const json* {
        if (!doc->is_object()) return nullptr;
        auto it = doc->find(key);
        return it == doc->end() ? nullptr : &*it;
    };
    const json* scene = field("scene");
    if (scene == nullptr || !scene->is_string())
        return error_envelope(EngineError(ErrorCode::INVALID_ARGUMENT, "profile_scene needs a scene path"));
    std::vector<std::filesystem::path> mods;
    if (const json* m = field("mods"); m != nullptr && m->is_array())
        for (const auto& e : *m)
            if (e.is_string()) mods.emplace_back(e.get<std::string>());
    std::optional<std::filesystem::path> baked;
    if (const json* b = field("baked"); b != nullptr && b->is_string()) baked = b->get<std::string>();
    std::uint64_t frame = 0;
    if (const json* f = field("frame"); f != nullptr && f->is_number_unsigned())
        frame = f->get<std::uint64_t>();
    auto profile = cmd_profile::scene3d_profile(scene->get<std::string>(), mods, baked, *game, frame);
    if (!profile) return error_envelope(profile.error());
    return json{{"ok", true}, {"profile", profile_json(*profile)}}.dump();
}

std::string bench_adapter() {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) return error_envelope(ctx.error());
    return json{{"adapter", ctx->adapter_description()}, {"ok", true}}.dump();
}

// A fault inside a request unwinds to the entry instead of ending the program.
struct CaughtFault {};
[[noreturn]] void throw_fault(const engine_core::FaultInfo&) {
    throw CaughtFault{};
}

std::string& reply_buffer() {
    static std::string reply;
    return reply;
}

}  // namespace

std::string error_envelope(const EngineError& error) {
    json e;
    try {
        e = json::parse(error.to_json());
    } catch (const json::parse_error&) {
        e = error.to_text();
    }
    return json{{"error", std::move(e)}, {"ok", false}}.dump();
}

std::optional<std::string> tooling_reply(engine_app::Game* game, std::string_view op, std::string_view args) {
    if (op == "bench_render") return bench_render(args);
    if (op == "profile_scene") return profile_scene(game, args);
    if (op == "bench_adapter") return bench_adapter();
    return std::nullopt;
}

RawSlice tooling_entry(const EngineAbiHost* host, RawSlice op, RawSlice args) noexcept {
    const engine_core::FaultHook previous = engine_core::set_fault_hook(throw_fault);
    RawSlice answer{nullptr, 0};
    try {
        auto* game = host == nullptr ? nullptr : static_cast<engine_app::Game*>(host->tooling_context);
        const std::string op_text = engine_plugin_host::lossy_text(op.data, op.data == nullptr ? 0 : op.len);
        const std::string args_text =
            engine_plugin_host::lossy_text(args.data, args.data == nullptr ? 0 : args.len);
        if (auto reply = tooling_reply(game, op_text, args_text)) {
            // Kept until the next request: the plug-in copies it before then.
            std::string& kept = reply_buffer();
            kept = std::move(*reply);
            answer = RawSlice{reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()};
        }
    } catch (...) {
        answer = RawSlice{nullptr, 0};
    }
    engine_core::set_fault_hook(previous);
    return answer;
}

void install_tooling(EngineAbiHost& table, engine_app::Game* game) {
    table.tooling_context = game;
    table.tooling = tooling_entry;
}

}  // namespace engine_cli::cmd_tooling
