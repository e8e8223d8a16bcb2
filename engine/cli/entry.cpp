#include "engine/cli/entry.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/cli/dispatch.hpp"
#include "engine/cli/plugins.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/crash.hpp"
#include "engine/core/entry_guard.hpp"
#include "engine/core/float_mode.hpp"
#include "engine/settings/file.hpp"
#include "platform/cli/parser.hpp"

namespace engine_cli {

using engine_app::Game;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

// A refusal of the parser or of reading the records.
int usage_failure(const platform_cli::UsageError& e, bool json_requested) {
    if (e.kind == platform_cli::UsageKind::DisplayHelp) {
        if (auto w = write_stdout(e.text); !w) {
            (void)write_stderr(w.error().to_text() + "\n");
            return 1;
        }
        return 0;
    }
    if (json_requested) {
        // A failing standard output still ends as the usage error it is.
        (void)write_stdout(e.to_engine_error().to_json() + "\n");
    } else {
        (void)write_stderr(e.text);
    }
    return 2;
}

// Every command of a program built on the engine (its window, the run commands, a match, a
// plug-in's word) starts here, so one look at the thread's mode keeps any simulation from
// running in one whose floats are not the engine's. The plug-in host keeps the mode as it loads.
std::optional<EngineError> float_mode_refusal() {
    const engine_core::FloatMode mode = engine_core::current_float_mode();
    const auto problem = engine_core::float_mode_problem(mode);
    if (!problem) return std::nullopt;
    return EngineError(ErrorCode::INVALID_ARGUMENT,
                       "this program runs with " + *problem +
                           ", in which the simulation's floats are not the engine's")
        .with_hint(
            engine_core::flushes_subnormals(mode)
                ? "a program linked with -ffast-math, -Ofast or -funsafe-math-optimizations, in its flags or "
                  "its link libraries, carries crtfastmath.o, which sets this at start: build it without them"
                : "the simulation rounds to nearest: whatever set another rounding must leave it as it was");
}

std::vector<std::string> subcommand_names(const platform_cli::Command& def) {
    std::vector<std::string> names;
    for (const platform_cli::Command& sub : def.subcommands) names.push_back(sub.name);
    return names;
}

}  // namespace

platform_cli::Command command_line(std::optional<std::string_view> game_name) {
    platform_cli::Command cmd = Cli::definition();
    if (game_name) {
        cmd.about = std::string(*game_name) + ", played here, or this engine driven headless";
        cmd.long_about.clear();
    }
    return cmd;
}

std::vector<std::string> builtin_subcommand_names() {
    return subcommand_names(Cli::definition());
}

std::optional<std::string> shadow_clash(std::span<const std::string> builtins,
                                        std::span<const std::string_view> plugin_names) {
    for (std::string_view name : plugin_names)
        if (std::find(builtins.begin(), builtins.end(), name) != builtins.end()) return std::string(name);
    return std::nullopt;
}

int fail(EngineError error, bool json) {
    // An error that cannot reach standard output still reaches the person on standard error.
    if (!json || !write_stdout(error.to_json() + "\n")) (void)write_stderr(error.to_text() + "\n");
    return 1;
}

int run_with(Game* game, std::span<const std::string> args) {
    const bool json_requested =
        args.size() > 1 && std::find(args.begin() + 1, args.end(), std::string_view("--json")) != args.end();

    std::optional<std::string> game_name;
    if (game != nullptr) game_name = game->name();
    // The definition lives only while the command line is read, not through the command it chose;
    // its words are kept for the plug-ins' check below.
    std::vector<std::string> builtins;
    auto cli = [&]() -> Result<Cli, platform_cli::UsageError> {
        const platform_cli::Command def = command_line(game_name);
        builtins = subcommand_names(def);
        auto matches = ENGINE_TRY(platform_cli::parse(def, args.empty() ? args : args.subspan(1)));
        return Cli::from_matches(std::move(matches));
    }();
    if (!cli) return usage_failure(cli.error(), json_requested);

    if (auto refusal = float_mode_refusal()) return fail(std::move(*refusal), cli->json);

    GameHostInfo info;
    if (game != nullptr) {
        info.game_name = *game_name;
        if (auto path = engine_settings::settings_path_beside_executable())
            info.settings_path = path->string();
    }
    auto host = discover_plugins(!cli->no_plugins, game != nullptr ? &info : nullptr, game);
    if (!host) return fail(std::move(host.error()), cli->json);

    const std::vector<std::string_view> plugin_words = (*host)->cli_subcommand_names();
    if (auto clash = shadow_clash(builtins, plugin_words))
        return fail(
            EngineError(ErrorCode::PLUGIN_SUBCOMMAND_SHADOW,
                        "a plugin registered the subcommand '" + *clash + "', which a built-in already owns")
                .with_hint("rename the plugin's subcommand; a built-in subcommand can never be shadowed"),
            cli->json);

    // Whatever was printed so far reaches its reader before a command that may run for long.
    std::fflush(stdout);
    auto outcome = dispatch(*cli, game, **host);
    int status = 0;
    if (!outcome)
        status = fail(std::move(outcome.error()), cli->json);
    else
        status = *outcome == Outcome::Success ? 0 : 1;
    // A report that could not be written completely is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::clearerr(stdout);
        if (status == 0) {
            (void)write_stderr("[IO_WRITE_FAILED] cannot write to standard output\n");
            status = 1;
        }
    }
    return status;
}

int run(Game* game, int argc, const char* const* argv) {
    engine_core::install_crash_report();
    return engine_core::run_entry([&] {
        std::vector<std::string> args(argv, argv + argc);
        return run_with(game, args);
    });
}

}  // namespace engine_cli
