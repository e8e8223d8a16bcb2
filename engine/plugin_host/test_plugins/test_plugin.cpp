// A plug-in written the way a plug-in author writes one, against the C++ glue. Built once per
// variant with TP_ID, TP_KIND (0 or 1), TP_SUBCOMMAND (the word of its subcommand),
// TP_LOAD_RESULT and optionally TP_SERVICE_ID. It reports through the host's log.
#include <string>
#include <vector>

#include "engine/plugin_api/plugin.hpp"

#ifndef TP_SERVICE_ID
#define TP_SERVICE_ID TP_ID ".echo"
#endif

namespace {

using engine_plugin_api::GameHostHandle;
using engine_plugin_api::HostHandle;
using Bytes = std::vector<std::uint8_t>;

class TestPlugin final : public engine_plugin_api::EnginePlugin {
public:
    std::int32_t on_load(HostHandle host) override {
        host.log(0, "on_load " TP_ID);
        return TP_LOAD_RESULT;
    }
    std::int32_t on_match_start(HostHandle host) override {
        host.log(0, "match_start " TP_ID);
        return 0;
    }
    std::int32_t on_match_end(HostHandle host) override {
        host.log(0, "match_end " TP_ID);
        return 5;
    }
};

// "<word> args...": logs the arguments and the host's texts; exits 4 when an argument is "fail".
std::int32_t subcommand(HostHandle host, const std::vector<std::string>& args) {
    std::int32_t code = 0;
    host.log(0, TP_ID " argc " + std::to_string(args.size()));
    for (const std::string& arg : args) {
        host.log(0, TP_ID " arg " + arg);
        if (arg == "fail") code = 4;
    }
    host.log(0, TP_ID " engine_version " + host.engine_version());
    host.log(0, TP_ID " exe_dir " + host.exe_dir());
    // "<word> tooling OP ARGS": asks the host and logs its reply.
    if (args.size() >= 4 && args[1] == "tooling")
        host.log(0, TP_ID " tooling " + host.tooling(args[2], args[3]).value_or("<no reply>"));
    return code;
}

std::string diagnostic(HostHandle) {
    return "all well in " TP_ID;
}

std::vector<GamepadInputEvent> poll(HostHandle) {
    return {{0, 3, 1, 0, 0.0f}, {1, 2, 0, 0, -0.5f}};
}

Bytes echo(HostHandle, std::span<const std::uint8_t> args) {
    return Bytes(args.begin(), args.end());
}

const CliSubcommandEntry ENGINE_PLUGIN_CLI[] = {
    engine_plugin_api::subcommand<subcommand>(TP_SUBCOMMAND, "Say hello from " TP_ID)};
const DiagnosticEntry ENGINE_PLUGIN_DIAGNOSTICS[] = {
    engine_plugin_api::diagnostic<diagnostic>(TP_ID ".diag")};
const InputProviderEntry ENGINE_PLUGIN_INPUTS[] = {engine_plugin_api::input_provider<poll>(TP_ID ".pad")};
const EngineServiceEntry ENGINE_PLUGIN_ENGINE_SERVICES[] = {
    engine_plugin_api::engine_service<echo>(TP_SERVICE_ID)};

constexpr std::string_view SERVICES_MANIFEST =
    "(services: [(id: \"" TP_ID
    ".echo\", label: \"Echo\", category: \"test\", description: \"Answers its "
    "arguments\", args: [(name: \"text\", typ: \"zahl\", label: \"Text\")]), (id: \"" TP_ID ".bare\")])";
constexpr std::string_view CONFIG_SCHEMA =
    "(fields: [(name: \"loud\", typ: \"bool\", default: \"true\", label: \"Loud\", description: \"Speak "
    "up\")])";

#if TP_KIND == 1
// Queues the arguments as one command and answers the game's name.
std::string queue(GameHostHandle game, std::span<const std::uint8_t> args) {
    const bool queued = game.enqueue_command(std::string(args.begin(), args.end()));
    game.log(0, queued ? "queued" : "not queued");
    return game.game_name();
}

// The world as snapshot bytes, or nothing.
Bytes snapshot(GameHostHandle game, std::span<const std::uint8_t>) {
    return game.snapshot_world().value_or(Bytes{});
}

std::string restore(GameHostHandle game, std::span<const std::uint8_t> args) {
    return game.restore_world(args) ? "restored" : "refused";
}

std::int32_t frame(GameHostHandle game) {
    game.log(0, game.snapshot_world() ? "frame with world" : "frame without world");
    return 9;
}

const GameServiceEntry ENGINE_PLUGIN_GAME_SERVICES[] = {
    engine_plugin_api::game_service<queue>(TP_ID ".queue"),
    engine_plugin_api::game_service<snapshot>(TP_ID ".snapshot"),
    engine_plugin_api::game_service<restore>(TP_ID ".restore")};
const GameFrameHookEntry ENGINE_PLUGIN_GAME_FRAMES[] = {
    engine_plugin_api::game_frame_hook<frame>(TP_ID ".frame")};
#endif

engine_plugin_api::Registration<TestPlugin> registration() {
    engine_plugin_api::Registration<TestPlugin> r(TP_ID, "0.1.0", TP_KIND);
    r.cli(ENGINE_PLUGIN_CLI)
        .diagnostics(ENGINE_PLUGIN_DIAGNOSTICS)
        .inputs(ENGINE_PLUGIN_INPUTS)
        .engine_services(ENGINE_PLUGIN_ENGINE_SERVICES)
        .services_manifest(SERVICES_MANIFEST)
        .config_schema(CONFIG_SCHEMA);
#if TP_KIND == 1
    r.game_services(ENGINE_PLUGIN_GAME_SERVICES).game_frames(ENGINE_PLUGIN_GAME_FRAMES);
#endif
    return r;
}

}  // namespace

ENGINE_PLUGIN_ENTRY(registration())
