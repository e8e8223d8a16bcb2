#pragma once
// The plug-in's two subcommands: `update` brings the installation to its source's release in
// place and reports what changed; `launch` does the same, ignores a failed update, and then
// starts the game program and waits for it (or, with "--no-run", reports what it would start).
// Both report failures as "CODE: message" on standard error, or with "--json" as the object
// {"error_code","error"} on standard output, and always as a warn line in the host's log.
// "--help" prints a subcommand's help and does nothing else; an option it does not know is
// refused that way, followed by its usage on standard error, with status 2.
//
// The C entries of the registration call `run_update` and `run_launch`, which take where to
// write so that tests read what a run printed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin_api/plugin.hpp"
#include "plugins/update/error.hpp"
#include "plugins/update/file_set.hpp"
#include "plugins/update/pack_update.hpp"

namespace update_plugin {

// The subcommands' about texts, in the registration and in their help.
inline constexpr std::string_view UPDATE_ABOUT =
    "Update this game in place from its download source, changed files only";
inline constexpr std::string_view LAUNCH_ABOUT =
    "Check for an update, then start the game (the shipped launcher)";

// What a run printed on each stream.
struct Printed {
    std::string out;
    std::string err;
};

// Whether an argument equals the switch exactly.
bool has_switch(const std::vector<std::string>& args, std::string_view name);
// The value of "--name value" or "--name=value", whichever comes first; none without one.
std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view name);
// A JSON string literal with the standard escapes.
std::string json_string(std::string_view text);

// The reports of a successful update: the JSON object with its keys in byte order, and the text.
std::string update_report_json(const UpdateSummary& summary);
std::string update_report_json(const PackUpdateSummary& summary);
std::string update_report_text(const UpdateSummary& summary, bool dry_run);
std::string update_report_text(const PackUpdateSummary& summary, bool dry_run);
std::string summary_log_line(const UpdateSummary& summary);
std::string summary_log_line(const PackUpdateSummary& summary);

// Logs the error at warn and prints it in the form the JSON flag asks for.
void report_error(engine_plugin_api::HostHandle host, bool json, const UpdateError& error, Printed& printed);

// `key` is the release key to trust as 64 hex digits, or why there is none (the update then
// fails with that error).
using TrustedKey = UpdateResult<std::string>;

// `trust_files`: the installation's files the plug-in reads to trust a release, which no release
// may remove.
std::int32_t run_update(engine_plugin_api::HostHandle host, const std::vector<std::string>& args,
                        const TrustedKey& key, Printed& printed,
                        std::span<const std::string> trust_files = {});

// None without an update source, else the remote game version and whether anything changed.
struct LaunchUpdate {
    std::string remote_version;
    bool applied = false;
};
// Under the caller's hold, from `from` or the installation's own source; `options.source` is
// filled in here.
UpdateResult<std::optional<LaunchUpdate>> launch_update(update_core::HeldInstallation& held,
                                                        const std::optional<std::string>& from,
                                                        UpdateOptions options);

// Starts `program` without arguments in `cwd` (the inherited folder when empty) with the
// streams inherited, and waits: its exit status, or the reason it could not start.
engine_core::Result<int, std::string> start_and_wait(const std::filesystem::path& program,
                                                     const std::filesystem::path& cwd);

// `game` is the program that `launch` starts; the running program when empty.
std::int32_t run_launch(engine_plugin_api::HostHandle host, const std::vector<std::string>& args,
                        const TrustedKey& key, Printed& printed, const std::filesystem::path& game = {},
                        std::span<const std::string> trust_files = {});

// The release key this build trusts; a packaging build with a foreign key has none.
TrustedKey built_in_release_key();

// The handlers the registration lists: they print to the process's streams.
std::int32_t update_subcommand(engine_plugin_api::HostHandle host, const std::vector<std::string>& args,
                               const TrustedKey& key, std::span<const std::string> trust_files = {});
std::int32_t launch_subcommand(engine_plugin_api::HostHandle host, const std::vector<std::string>& args,
                               const TrustedKey& key, std::span<const std::string> trust_files = {});

}  // namespace update_plugin
