/*
 * Turns a parsed command line into one Outcome or an error. With no subcommand, dispatch opens the
 * game's window; otherwise it visits the command variant and route passes the record to the `run`
 * overload for its type, with a Context carrying the JSON flag, game, plug-in host and output
 * streams. Names that belong to plug-ins arrive as an External record, whose `run` asks the host.
 * Errors travel back as the unexpected side of Result, apart from Outcome::Problems, which means
 * the command ran but did not pass.
 */
#include "engine/cli/dispatch.hpp"

#include <algorithm>
#include <concepts>
#include <iostream>

#include "engine/assets/terrain.hpp"
#include "engine/core/text.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/settings/file.hpp"

namespace engine_cli {

using engine_app::Game;
using engine_app::GamePresentation;
using engine_offscreen::require_game;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

// A record of the command list runs through the `run` beside it.
template <class Record>
concept has_run = requires(const Record& record, Context& context) {
    { run(record, context) } -> std::same_as<Result<Outcome>>;
};

// Never defined: a record without its `run` names itself in the one error this gives.
template <class Record>
struct run_is_missing_for;

template <class Record>
Result<Outcome> route(const Record& record, Context& context) {
    if constexpr (has_run<Record>) {
        return run(record, context);
    } else {
        // The condition depends on Record, so it is checked only when this branch is instantiated
        // for a record that lacks its `run`.
        static_assert(run_is_missing_for<Record>::value, "every record of the command list has its run");
        return {};
    }
}

}  // namespace

Result<Outcome> run(const External& ext, Context& context) {
    const bool json = context.json;
    PluginHost& host = context.host;
    std::vector<std::string> args;
    // Invalid UTF-8 becomes U+FFFD, as a plug-in receives only text.
    for (const std::string& a : ext.args) args.push_back(engine_core::lossy_utf8(a));
    // A copy, so it stays valid when the push below reallocates args. The name also stays in args
    // as the first element.
    const std::string name = args.empty() ? std::string() : args.front();
    // The plug-in sees the global flag as an argument, added once: {"stats"} becomes {"stats",
    // "--json"}, while a list that already has it is unchanged.
    if (json && std::find(args.begin(), args.end(), "--json") == args.end()) args.emplace_back("--json");
    // An empty optional means no plug-in took the name and falls through to the error below. Any
    // non-zero code, say 3, becomes Problems, so the number itself is lost.
    if (auto code = host.run_cli_subcommand(name, args))
        return *code == 0 ? Outcome::Success : Outcome::Problems;
    std::string hint;
    auto names = host.cli_subcommand_names();
    if (names.empty()) {
        hint =
            "no plugin registered a subcommand; a built-in is one of: match, shot, test, bake, check, state, "
            "play, "
            "replay, save, load, editor, studio, loc, pack, project";
    } else {
        hint = "a loaded plugin offers: ";
        for (std::size_t i = 0; i < names.size(); ++i) hint += (i ? ", " : "") + std::string(names[i]);
    }
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_ARGUMENT,
                    "'" + name + "' is not a known subcommand, and no loaded plugin registered it")
            .with_hint(std::move(hint)));
}

namespace {

// No subcommand: the game's window on its built-in map.
Result<Outcome> play_in_window(Game* carried, PluginHost& host) {
    auto game = ENGINE_TRY(require_game(carried, "nothing to open a window for"));
    GamePresentation* presentation = (game)->as_presentation();
    if (presentation == nullptr)
        return engine_core::fail(ErrorCode::GAME_MISSING,
                                 "this game provides no presentation (GamePresentation)");
    auto terrain =
        ENGINE_TRY(engine_assets::Terrain::parse_text(presentation->default_map_text(), "<built in>"));
    auto view = ENGINE_TRY(presentation->default_view());
    using engine_settings::Settings;
    auto path = engine_settings::settings_path_beside_executable();
    // Without a path the defaults apply; an error from loading ends the command before a window
    // opens.
    const Settings settings = ENGINE_TRY(path ? Settings::load(*path) : Result<Settings>(Settings{}));
    const engine_settings::GraphicsSettings& g = settings.graphics;
    engine_app::WindowConfig config(std::string(game->name()), terrain, view);
    config.seed = 1;
    config.frame_limit = g.frame_limit;
    if (g.resolution_chosen) config.window_size = std::pair{g.width, g.height};
    config.window_sizes = presentation->window_sizes();
    config.fullscreen = g.fullscreen;
    // Any setting other than Mailbox or Immediate ends up as Fifo.
    config.vsync = g.vsync == engine_settings::VsyncSetting::Mailbox     ? engine_gpu::VsyncMode::Mailbox
                   : g.vsync == engine_settings::VsyncSetting::Immediate ? engine_gpu::VsyncMode::Immediate
                                                                         : engine_gpu::VsyncMode::Fifo;
    config.rate = 60;
    host.run_match_start();
    // The result is held rather than unwrapped here, so that run_match_end also follows a run that
    // returned an error.
    auto played = engine_app::run_windowed(*game, config, host.window_plugins());
    host.run_match_end();
    ENGINE_TRY(std::move(played));
    return Outcome::Success;
}

}  // namespace

// Keeps three cases apart: an error is passed on, true is Success and false is Problems.
Result<Outcome> outcome_of(Result<bool> passed) {
    if (!passed) return std::unexpected(std::move(passed.error()));
    return *passed ? Outcome::Success : Outcome::Problems;
}

Result<Outcome> dispatch(const Cli& cli, Game* game, PluginHost& host) {
    if (!cli.command) return play_in_window(game, host);
    Context context{cli.json, game, host, std::cout, std::cerr};
    // std::visit instantiates route for every alternative of the variant, so a record without a
    // `run` stops the build even if it is never used.
    return std::visit([&](const auto& record) { return route(record, context); }, cli.command->value);
}

}  // namespace engine_cli
