#include "engine/cli/dispatch.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <iostream>

#include "engine/assets/terrain.hpp"
#include "engine/cli/cmd_bake.hpp"
#include "engine/cli/cmd_check.hpp"
#include "engine/cli/cmd_editor.hpp"
#include "engine/cli/cmd_new.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_test.hpp"
#include "engine/cli/loc/command.hpp"
#include "engine/cli/overloaded.hpp"
#include "engine/cli/pack/command.hpp"
#include "engine/cli/project/command.hpp"
#include "engine/cli/runs/run_commands.hpp"
#include "engine/core/text.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/settings/file.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli {

using engine_app::Game;
using engine_app::GamePresentation;
using engine_core::PlayerId;
using engine_offscreen::require_game;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

bool parse_player(std::string_view text, PlayerId& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 3) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255) return false;
    out = static_cast<PlayerId>(v);
    return true;
}

std::optional<std::uint8_t> parse_level(std::string_view text) {
    if (text == "0" || text == "leicht" || text == "easy") return 0;
    if (text == "1" || text == "mittel" || text == "medium") return 1;
    if (text == "2" || text == "schwer" || text == "hard") return 2;
    return std::nullopt;
}

Result<Outcome> run_plugin_word(const External& ext, bool json, PluginHost& host) {
    std::vector<std::string> args;
    // Invalid UTF-8 becomes U+FFFD, as a plug-in receives only text.
    for (const std::string& a : ext.args) args.push_back(engine_core::lossy_utf8(a));
    const std::string name = args.empty() ? std::string() : args.front();
    if (json && std::find(args.begin(), args.end(), "--json") == args.end()) args.emplace_back("--json");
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
    const Settings settings = ENGINE_TRY(path ? Settings::load(*path) : Result<Settings>(Settings{}));
    const engine_settings::GraphicsSettings& g = settings.graphics;
    engine_app::WindowConfig config(std::string(game->name()), terrain, view);
    config.seed = 1;
    config.frame_limit = g.frame_limit;
    if (g.resolution_chosen) config.window_size = std::pair{g.width, g.height};
    config.window_sizes = presentation->window_sizes();
    config.fullscreen = g.fullscreen;
    config.vsync = g.vsync == engine_settings::VsyncSetting::Mailbox     ? engine_gpu::VsyncMode::Mailbox
                   : g.vsync == engine_settings::VsyncSetting::Immediate ? engine_gpu::VsyncMode::Immediate
                                                                         : engine_gpu::VsyncMode::Fifo;
    config.rate = 60;
    host.run_match_start();
    auto played = engine_app::run_windowed(*game, config, host.window_plugins());
    host.run_match_end();
    ENGINE_TRY(std::move(played));
    return Outcome::Success;
}

Result<void> write_stream(std::FILE* stream, std::string_view text, std::string_view name) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        const int err = errno;
        std::clearerr(stream);
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 "cannot write to " + std::string(name) + ": " + std::strerror(err));
    }
    return {};
}

}  // namespace

Result<void> write_stdout(std::string_view text) {
    return write_stream(stdout, text, "standard output");
}

Result<void> write_stderr(std::string_view text) {
    return write_stream(stderr, text, "standard error");
}

Result<ComputerList> computer_list(std::span<const std::string> values) {
    ComputerList list;
    for (const std::string& value : values) {
        const std::size_t colon = value.find(':');
        const std::string_view player_part = std::string_view(value).substr(0, colon);
        std::uint8_t level = 1;
        if (colon != std::string::npos) {
            const std::string_view level_part = std::string_view(value).substr(colon + 1);
            auto l = parse_level(level_part);
            if (!l)
                return engine_core::fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                                                     "unknown difficulty " + engine_core::quoted(level_part) +
                                                         ", expected leicht, mittel or schwer")
                                             .with_hint("the stufe is leicht, mittel or schwer"));
            level = *l;
        }
        // The level is read first: a value wrong in both parts reports its level.
        PlayerId player = 0;
        if (!parse_player(player_part, player))
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--computer wants a player number, not " + engine_core::quoted(player_part))
                    .with_hint("write --computer 1 or --computer 1:schwer"));
        auto seen = std::find(list.players.begin(), list.players.end(), player);
        if (seen != list.players.end()) {
            if (list.levels[static_cast<std::size_t>(seen - list.players.begin())] == level) continue;
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT, "--computer names player " + std::to_string(player) +
                                                             " twice with different difficulties")
                    .with_hint("give each computer player at most once"));
        }
        list.players.push_back(player);
        list.levels.push_back(level);
    }
    return list;
}

std::uint8_t project_kind(const New& options) {
    if (options.menu) return 2;
    if (options.rts) return 1;
    return 0;
}

EngineError studio_error() {
    return EngineError(ErrorCode::INVALID_ARGUMENT,
                       "this build has no studio: the `studio` subcommand needs the engine-cli `studio` "
                       "feature, which is off here. "
                       "A standalone game build drops it on purpose, so the editor's clipboard stack never "
                       "links into the game "
                       "binary. Run `engine studio` from a normal engine build instead.");
}

namespace {

using platform_json::field;
using platform_json::JsonWriter;
using platform_json::Record;

// Write-only tables: the reports list their keys in alphabetical order.
const Record<ServiceArg>& service_arg_fields() {
    static const Record<ServiceArg> RECORD{"ServiceArg",
                                           {
                                               field("label", &ServiceArg::label),
                                               field("name", &ServiceArg::name),
                                               field("type", &ServiceArg::typ),
                                           }};
    return RECORD;
}

const Record<ServiceManifestEntry>& service_fields() {
    static const Record<ServiceManifestEntry> RECORD{
        "ServiceManifestEntry",
        {
            field("args", &ServiceManifestEntry::args, platform_json::list_of(service_arg_fields())),
            field("category", &ServiceManifestEntry::category),
            field("description", &ServiceManifestEntry::description),
            field("id", &ServiceManifestEntry::id),
            field("label", &ServiceManifestEntry::label),
            field("plugin", &ServiceManifestEntry::plugin),
        }};
    return RECORD;
}

const Record<ConfigFieldEntry>& config_field_fields() {
    static const Record<ConfigFieldEntry> RECORD{"ConfigFieldEntry",
                                                 {
                                                     field("default", &ConfigFieldEntry::default_),
                                                     field("description", &ConfigFieldEntry::description),
                                                     field("label", &ConfigFieldEntry::label),
                                                     field("name", &ConfigFieldEntry::name),
                                                     field("plugin", &ConfigFieldEntry::plugin),
                                                     field("type", &ConfigFieldEntry::typ),
                                                 }};
    return RECORD;
}

// {"<list>":[...],"status":"ok"}
template <class T>
std::string listing(std::string_view list, const Record<T>& record, const std::vector<T>& entries) {
    JsonWriter w;
    w.begin_object();
    w.key(list);
    w.begin_array();
    for (const T& e : entries) record.write(w, e);
    w.end_array();
    w.key("status");
    w.string("ok");
    w.end_object();
    return w.take();
}

}  // namespace

std::string service_manifest_json(const std::vector<ServiceManifestEntry>& entries) {
    return listing("services", service_fields(), entries);
}

std::string config_schema_json(const std::vector<ConfigFieldEntry>& entries) {
    return listing("fields", config_field_fields(), entries);
}

Result<Outcome> dispatch(const Cli& cli, Game* game, PluginHost& host) {
    if (!cli.command) return play_in_window(game, host);
    const bool json = cli.json;
    // Handlers that report results take `json`; those still missing ignore it.
    return std::visit(
        Overloaded{
            [&](const Match& m) -> Result<Outcome> {
                auto carried = ENGINE_TRY(require_game(game, "no match to play"));
                auto computer = ENGINE_TRY(computer_list(m.computer));
                host.run_match_start();
                auto outcome = run_commands::match(m, computer.players, computer.levels, json, *carried);
                host.run_match_end();
                return outcome;
            },
            [&](const Shot& s) -> Result<Outcome> {
                ENGINE_TRY(cmd_shot::run(s, game, json, std::cout));
                return Outcome::Success;
            },
            [&](const Test& t) -> Result<Outcome> {
                const bool passed = ENGINE_TRY(cmd_test::run(t, game, json, std::cout));
                return passed ? Outcome::Success : Outcome::Problems;
            },
            [&](const Bake& b) { return cmd_bake::run(b.input, b.output, json, std::cout); },
            [&](const ServiceManifest&) -> Result<Outcome> {
                ENGINE_TRY(write_stdout(service_manifest_json(host.services()) + "\n"));
                return Outcome::Success;
            },
            [&](const PluginConfig&) -> Result<Outcome> {
                ENGINE_TRY(write_stdout(config_schema_json(host.config_fields()) + "\n"));
                return Outcome::Success;
            },
            [&](const Szenario& s) -> Result<Outcome> {
                auto carried = ENGINE_TRY(require_game(game, "szenario"));
                return run_commands::szenario(s, json, *carried);
            },
            // The scaffolder takes project_kind(options) with --3d, the name, the path and json.
            [&](const New& n) { return cmd_new::run(n, json, std::cout); },
            [&](const Check& c) { return cmd_check::run(c.scene, c.mods, c.since, json, std::cout); },
            [&](const State& s) { return run_commands::state(s, json); },
            [&](const Play& p) { return run_commands::play(p, json, game); },
            [&](const Replay& r) { return run_commands::replay(r, json); },
            [&](const Save& s) { return run_commands::save(s, json); },
            [&](const Load& l) { return run_commands::load(l, json); },
            [&](const Editor& e) { return cmd_editor::run(e, game != nullptr, json, std::cout); },
            [&](const Studio&) -> Result<Outcome> { return engine_core::fail(studio_error()); },
            [&](const Loc& l) { return loc::run(l.command, json, std::cout, std::cerr); },
            [&](const Pack& p) { return pack::run(p.command, json, std::cout); },
            [&](const Project& p) { return project::run(p.command, json, std::cout); },
            [&](const External& e) { return run_plugin_word(e, json, host); },
        },
        cli.command->value);
}

}  // namespace engine_cli
