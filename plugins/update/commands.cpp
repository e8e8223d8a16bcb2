#include "plugins/update/commands.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/core/text.hpp"
#include "platform/cli/help.hpp"
#include "plugins/update/source.hpp"
#include "update_core/journal.hpp"
#include "update_core/update.hpp"

extern char** environ;

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
using engine_plugin_api::GameHostHandle;
using engine_plugin_api::HostHandle;

constexpr std::uint32_t INFO = 0;
constexpr std::uint32_t WARN = 1;

std::string json_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + json_string(items[i]);
    return out + "]";
}

std::string json_bool(bool value) {
    return value ? "true" : "false";
}

std::string first_line(const std::string& local, const std::string& remote) {
    return "update: " + (local.empty() ? std::string("(none)") : local) + " -> " + remote + "\n";
}

std::string already_current(const std::string& remote) {
    return "update: already current (version " + remote + "), nothing to download\n";
}

void write_out(std::FILE* stream, const std::string& text) {
    if (text.empty()) return;
    // A failed write has nowhere to be reported.
    (void)std::fwrite(text.data(), 1, text.size(), stream);
    (void)std::fflush(stream);
}

template <class Run>
std::int32_t printing(const Run& run) {
    Printed printed;
    const std::int32_t status = run(printed);
    write_out(stdout, printed.out);
    write_out(stderr, printed.err);
    return status;
}

constexpr std::int32_t USAGE_ERROR = 2;

platform_cli::Command with_from(platform_cli::Command cmd) {
    cmd.add_arg(
        platform_cli::Arg::option("from", "from", platform_cli::ValueType::Text)
            .set_value_name("URL")
            .set_help("Update from this source instead of the one in update-quelle.txt or start.skm"));
    return cmd;
}

platform_cli::Command update_command_line() {
    platform_cli::Command cmd("update");
    cmd.about = std::string(UPDATE_ABOUT);
    cmd = with_from(std::move(cmd));
    cmd.add_arg(
        platform_cli::Arg::flag("dry_run", "dry-run").set_help("Show what would change, change nothing"));
    cmd.add_arg(platform_cli::Arg::flag("json", "json").set_help("Print the report or the error as JSON"));
    return cmd;
}

platform_cli::Command launch_command_line() {
    platform_cli::Command cmd("launch");
    cmd.about = std::string(LAUNCH_ABOUT);
    cmd = with_from(std::move(cmd));
    cmd.add_arg(platform_cli::Arg::flag("no_update", "no-update")
                    .set_help("Start the installed game without checking for an update"));
    cmd.add_arg(platform_cli::Arg::flag("no_run", "no-run")
                    .set_help("Report what would start instead of starting it"));
    cmd.add_arg(platform_cli::Arg::flag("json", "json").set_help("With --no-run, print the report as JSON"));
    return cmd;
}

// The running program, or an empty path when the system cannot tell.
fs::path running_program() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

// Answers "--help" (or "-h") with the subcommand's help, and refuses an option it does not know
// with its usage, before anything is read or fetched: a misspelt "--dry-run" must not update for
// real, and a "--from" without its value (status 1) must not update from the configured source.
// The first such argument decides; the word after "--from" is its value, and words that are no
// options are left alone. None when the subcommand is to run.
std::optional<std::int32_t> help_or_refusal(HostHandle host, const std::vector<std::string>& args,
                                            const platform_cli::Command& sub, Printed& printed) {
    // The usage names the program the plug-in runs in by its file name.
    const fs::path program = running_program();
    const platform_cli::Command root(program.empty() ? std::string("engine") : program.filename().string());
    const platform_cli::Command* const path[] = {&root, &sub};
    const auto refuse = [&](const std::string& message, std::int32_t status) {
        report_error(host, has_switch(args, "--json"), UpdateError(ErrorCode::INVALID_ARGUMENT, message),
                     printed);
        printed.err += "\n" + platform_cli::usage_line(path) + "\n\nFor more information, try '--help'.\n";
        return status;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--from") {
            // Without its value the option would fall back to the configured source and update
            // from there for real.
            if (i + 1 == args.size())
                return refuse("a value is required for '--from <URL>' but none was supplied", 1);
            ++i;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            printed.out += platform_cli::help_text(
                path, arg == "-h" ? platform_cli::HelpStyle::Short : platform_cli::HelpStyle::Long);
            return 0;
        }
        if (arg.size() < 2 || arg.front() != '-' || arg.starts_with("--from=")) continue;
        const bool known = std::any_of(sub.args.begin(), sub.args.end(), [&](const platform_cli::Arg& a) {
            return a.is_flag() && arg == "--" + a.long_name;
        });
        if (!known) return refuse("unexpected argument " + engine_core::quoted(arg) + " found", USAGE_ERROR);
    }
    return std::nullopt;
}

// The installation held for the run: another update of it running is refused, and a swap that
// a killed update left is finished before anything reads the installation, and what was
// finished is logged; none (the error reported) when it cannot be held or finished.
std::optional<update_core::HeldInstallation> hold(HostHandle host, std::string_view command,
                                                  const fs::path& package_dir, bool json, Printed& printed) {
    auto held = update_core::hold_installation(package_dir);
    if (!held) {
        report_error(host, json, held.error(), printed);
        return std::nullopt;
    }
    if (held->finished()) host.log(INFO, std::string(command) + ": " + held->finished()->text());
    return std::move(*held);
}

}  // namespace

bool has_switch(const std::vector<std::string>& args, std::string_view name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view name) {
    const std::string joined = std::string(name) + "=";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
        if (args[i].starts_with(joined)) return args[i].substr(joined.size());
    }
    return std::nullopt;
}

std::string json_string(std::string_view text) {
    return engine_core::json_string(text);
}

std::string update_report_json(const UpdateSummary& s) {
    return "{\"applied\":" + json_bool(s.applied) + ",\"deleted\":" + json_list(s.deleted) +
           ",\"downloaded\":" + json_list(s.downloaded) +
           ",\"local_version\":" + json_string(s.local_version) +
           ",\"remote_version\":" + json_string(s.remote_version) +
           ",\"unchanged\":" + std::to_string(s.unchanged) + "}\n";
}

std::string update_report_json(const PackUpdateSummary& s) {
    return "{\"applied\":" + json_bool(s.applied) + ",\"deleted_entries\":" + json_list(s.deleted_entries) +
           ",\"deleted_files\":" + json_list(s.deleted_files) +
           ",\"downloaded_entries\":" + json_list(s.downloaded_entries) +
           ",\"downloaded_files\":" + json_list(s.downloaded_files) +
           ",\"local_version\":" + json_string(s.local_version) +
           ",\"rebuilt_packs\":" + json_list(s.rebuilt_packs) +
           ",\"remote_version\":" + json_string(s.remote_version) +
           ",\"unchanged_entries\":" + std::to_string(s.unchanged_entries) + "}\n";
}

std::string update_report_text(const UpdateSummary& s, bool dry_run) {
    if (s.downloaded.empty() && s.deleted.empty()) return already_current(s.remote_version);
    std::string out = first_line(s.local_version, s.remote_version);
    for (const std::string& path : s.downloaded)
        out += "  " + std::string(dry_run ? "would download" : "downloaded") + " " + path + "\n";
    for (const std::string& path : s.deleted)
        out += "  " + std::string(dry_run ? "would remove" : "removed") + " " + path + "\n";
    return out + "  " + std::to_string(s.unchanged) + " unchanged\n";
}

std::string update_report_text(const PackUpdateSummary& s, bool dry_run) {
    if (s.downloaded_files.empty() && s.downloaded_entries.empty() && s.deleted_files.empty() &&
        s.deleted_entries.empty())
        return already_current(s.remote_version);
    const std::string verb = dry_run ? "would download" : "downloaded";
    std::string out = first_line(s.local_version, s.remote_version);
    for (const std::string& path : s.downloaded_files) out += "  " + verb + " file " + path + "\n";
    for (const std::string& blob : s.downloaded_entries) out += "  " + verb + " entry " + blob + "\n";
    for (const std::string& pack : s.rebuilt_packs)
        out += "  " + std::string(dry_run ? "would rebuild" : "rebuilt") + " pack " + pack + "\n";
    // What goes is told as plainly as what comes.
    const std::string gone = dry_run ? "would remove" : "removed";
    for (const std::string& path : s.deleted_files) out += "  " + gone + " file " + path + "\n";
    for (const std::string& entry : s.deleted_entries) out += "  " + gone + " entry " + entry + "\n";
    return out + "  " + std::to_string(s.unchanged_entries) + " entries unchanged\n";
}

std::string summary_log_line(const UpdateSummary& s) {
    return "update: " + std::to_string(s.downloaded.size()) + " file(s) " +
           (s.applied ? "swapped in" : "would change") + ", " + std::to_string(s.unchanged) + " unchanged, " +
           std::to_string(s.deleted.size()) + " removed";
}

std::string summary_log_line(const PackUpdateSummary& s) {
    return "update: " + std::to_string(s.downloaded_files.size()) + " file(s), " +
           std::to_string(s.downloaded_entries.size()) + " entr(y/ies) " +
           (s.applied ? "swapped in" : "would change") + ", " + std::to_string(s.unchanged_entries) +
           " entries unchanged";
}

void report_error(HostHandle host, bool json, const UpdateError& error, Printed& printed) {
    host.log(WARN, error_text(error));
    if (json)
        printed.out += "{\"error_code\":" + json_string(engine_core::as_str(error.code)) +
                       ",\"error\":" + json_string(error.message) + "}\n";
    else
        printed.err += error_text(error) + "\n";
}

std::int32_t run_update(HostHandle host, const std::vector<std::string>& args, const TrustedKey& key,
                        Printed& printed, std::span<const std::string> trust_files) {
    if (auto answered = help_or_refusal(host, args, update_command_line(), printed)) return *answered;
    const bool json = has_switch(args, "--json");
    const bool dry_run = has_switch(args, "--dry-run");
    const std::string package_text = GameHostHandle(host).package_dir();
    if (package_text.empty()) {
        report_error(host, json,
                     UpdateError(ErrorCode::GAME_MISSING, "no game host, so no package directory to update"),
                     printed);
        return 1;
    }
    const fs::path package_dir(package_text);
    const std::optional<std::string> from = arg_value(args, "--from");
    if (!key) {
        report_error(host, json, key.error(), printed);
        return 1;
    }
    auto held = hold(host, "update", package_dir, json, printed);
    if (!held) return 1;
    UpdateOptions options;
    options.dry_run = dry_run;
    options.key = *key;
    options.trust_files.assign(trust_files.begin(), trust_files.end());
    auto finish = [&](const auto& result) -> std::int32_t {
        if (!result) {
            report_error(host, json, result.error(), printed);
            return 1;
        }
        printed.out += json ? update_report_json(*result) : update_report_text(*result, dry_run);
        host.log(INFO, summary_log_line(*result));
        return 0;
    };
    if (entry_exists(package_dir / BOOTSTRAP_FILE_NAME)) {
        const auto source = resolve_bootstrap_source(package_dir, from);
        if (!source) {
            report_error(host, json,
                         UpdateError(ErrorCode::INVALID_ARGUMENT,
                                     "no update source: pass --from <url> or put one in " +
                                         std::string(BOOTSTRAP_FILE_NAME)),
                         printed);
            return 1;
        }
        options.source = *source;
        return finish(perform_skm_update_keyed(*held, options));
    }
    const auto source = resolve_source(package_dir, from);
    if (!source) {
        report_error(host, json,
                     UpdateError(ErrorCode::INVALID_ARGUMENT,
                                 "no update source: pass --from <url> or put one line in " +
                                     std::string(SOURCE_FILE_NAME) + " beside the executable"),
                     printed);
        return 1;
    }
    options.source = *source;
    return finish(perform_update_keyed(*held, options));
}

UpdateResult<std::optional<LaunchUpdate>> launch_update(update_core::HeldInstallation& held,
                                                        const std::optional<std::string>& from,
                                                        UpdateOptions options) {
    const fs::path& package_dir = held.root();
    if (entry_exists(package_dir / BOOTSTRAP_FILE_NAME)) {
        const auto source = resolve_bootstrap_source(package_dir, from);
        if (!source) return std::optional<LaunchUpdate>();
        options.source = *source;
        const PackUpdateSummary s = ENGINE_TRY(perform_skm_update_keyed(held, options));
        return std::optional<LaunchUpdate>(LaunchUpdate{s.remote_version, s.applied});
    }
    const auto source = resolve_source(package_dir, from);
    if (!source) return std::optional<LaunchUpdate>();
    options.source = *source;
    const UpdateSummary s = ENGINE_TRY(perform_update_keyed(held, options));
    return std::optional<LaunchUpdate>(LaunchUpdate{s.remote_version, s.applied});
}

engine_core::Result<int, std::string> start_and_wait(const fs::path& program, const fs::path& cwd) {
    if (program.empty()) return std::unexpected(std::string("the running program's path is unknown"));
    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        return std::unexpected(std::error_code(rc, std::system_category()).message());
    if (!cwd.empty()) {
        if (int rc = posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()); rc != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return std::unexpected(std::error_code(rc, std::system_category()).message());
        }
    }
    const std::string path = program.string();
    std::vector<char> arg0(path.begin(), path.end());
    arg0.push_back('\0');
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::system_category()).message());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(std::error_code(errno, std::system_category()).message());
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Ended by a signal: the shell's convention.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::int32_t run_launch(HostHandle host, const std::vector<std::string>& args, const TrustedKey& key,
                        Printed& printed, const fs::path& game, std::span<const std::string> trust_files) {
    if (auto answered = help_or_refusal(host, args, launch_command_line(), printed)) return *answered;
    const bool json = has_switch(args, "--json");
    const bool no_update = has_switch(args, "--no-update");
    const bool no_run = has_switch(args, "--no-run");
    const std::string package_text = GameHostHandle(host).package_dir();
    const fs::path package_dir(package_text);

    // The game never starts on a mix of two releases, nor while another update runs: the
    // installation is held whole through the update, and shared while the game runs.
    std::optional<update_core::HeldInstallation> held;
    if (!package_text.empty()) {
        auto taken = hold(host, "launch", package_dir, json, printed);
        if (!taken) return 1;
        held.emplace(std::move(*taken));
    }
    // Taken before the update: once a release has replaced the running program, the system names
    // the file it runs from as deleted, while the new one stands at the same path.
    const fs::path program = game.empty() ? running_program() : game;
    std::string status = "skipped";
    if (!no_update) {
        UpdateOptions options;
        if (key) options.key = *key;
        options.trust_files.assign(trust_files.begin(), trust_files.end());
        auto outcome =
            !key   ? UpdateResult<std::optional<LaunchUpdate>>(std::unexpected(key.error()))
            : held ? launch_update(*held, arg_value(args, "--from"), std::move(options))
                   : UpdateResult<std::optional<LaunchUpdate>>(std::unexpected(UpdateError(
                         ErrorCode::GAME_MISSING, "no game host, so no package directory to update")));
        if (!outcome) {
            status = "update skipped (" + std::string(engine_core::as_str(outcome.error().code)) + ")";
            host.log(WARN, "launch: " + error_text(outcome.error()) + "; starting the current install");
        } else if (!*outcome) {
            status = "no update source configured";
            host.log(INFO, "launch: no update source configured, starting as is");
        } else {
            status = (*outcome)->applied ? "updated to " + (*outcome)->remote_version
                                         : "already current (" + (*outcome)->remote_version + ")";
            host.log(INFO, "launch: " + status);
        }
    }

    held.reset();
    const std::string shown = program.string();
    if (no_run) {
        if (json)
            printed.out +=
                "{\"would_launch\":" + json_string(shown) + ",\"update\":" + json_string(status) + "}\n";
        else
            printed.out += "launch: " + status + "; would start " + shown + "\n";
        return 0;
    }
    std::optional<update_core::GameHold> running;
    if (!package_text.empty()) {
        auto taken = update_core::hold_for_game(package_dir);
        if (!taken) {
            report_error(host, json, taken.error(), printed);
            return 1;
        }
        if (taken->finished()) host.log(INFO, "launch: " + taken->finished()->text());
        running.emplace(std::move(*taken));
    }
    auto ran = start_and_wait(program, package_dir);
    if (!ran) {
        const std::string message = "launch: cannot start " + shown + ": " + ran.error();
        host.log(WARN, message);
        printed.err += message + "\n";
        return 1;
    }
    return *ran;
}

TrustedKey built_in_release_key() {
    ENGINE_TRY(update_core::check_release_key_for_packaging());
    return std::string(update_core::release_public_key());
}

std::int32_t update_subcommand(HostHandle host, const std::vector<std::string>& args, const TrustedKey& key,
                               std::span<const std::string> trust_files) {
    return printing([&](Printed& printed) { return run_update(host, args, key, printed, trust_files); });
}

std::int32_t launch_subcommand(HostHandle host, const std::vector<std::string>& args, const TrustedKey& key,
                               std::span<const std::string> trust_files) {
    return printing([&](Printed& printed) { return run_launch(host, args, key, printed, {}, trust_files); });
}

}  // namespace update_plugin
