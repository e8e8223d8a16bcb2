#pragma once
// The plug-in's one road through the update core's one entry (update_core/road.hpp), by either
// of its two records (`PluginRoad`): the file-set update, an installation described by a plain
// `manifest.ron` brought to the remote `manifest.ron` of its source, and (pack_update.hpp) the
// update from `start.skm`, which rebuilds the packs entry by entry besides. The release's
// signature and build stamp are checked, and the whole update planned (`update_core::plan_release`)
// before anything is fetched; only files whose hash changed are fetched, each staged beside its
// target and checked against its promised hash before the first one is swapped in, and the swap
// (changed files, dropped files removed, the local `manifest.ron` rewritten last) is one
// `update_core::ReleaseApply`, taken back whole should any part fail.
//
//     auto summary = perform_update_keyed(dir, {.source = url, .key = key});
//     if (summary && summary->applied) ...  // files were swapped in
//
// The forms that take a path hold the installation themselves (its lock, then the recovery of a
// killed update); the forms that take a `HeldInstallation` run under the caller's hold.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack/manifest.hpp"
#include "plugins/update/error.hpp"
#include "plugins/update/source.hpp"
#include "update_core/plan.hpp"
#include "update_core/road.hpp"

namespace update_plugin {

using engine_pack::manifest::FileEntry;
using engine_pack::manifest::Manifest;

struct UpdateSummary {
    std::vector<std::string> downloaded;
    std::vector<std::string> deleted;
    std::string local_version;
    std::string remote_version;
    std::uint64_t unchanged = 0;
    bool applied = false;
    bool operator==(const UpdateSummary&) const = default;
};

// What one update of either road is asked to do.
struct UpdateOptions {
    std::string source{};
    bool dry_run = false;
    // Only a folder or "file://" source: the tests' releases.
    bool local_only = false;
    // The release key as 64 hex digits; none only passes with `signature_required` off.
    std::optional<std::string> key{};
    bool signature_required = true;
    // The installation's files the running plug-in reads to trust a release: like the program,
    // this library and `plugins/plugins.ron` beside it, a release may not remove them.
    std::vector<std::string> trust_files{};
};

UpdateResult<UpdateSummary> perform_update_keyed(update_core::HeldInstallation& held,
                                                 const UpdateOptions& options);
UpdateResult<UpdateSummary> perform_update_keyed(const std::filesystem::path& package_dir,
                                                 const UpdateOptions& options);

// The plug-in's one road, named by the record of the installed release it reads and writes: the
// plain `manifest.ron` of the file-set update, or the `start.skm` of the pack-entry update, which
// also updates each pack entry by entry and rebuilds it. Everything else is the same: the plan's
// rules (dropped files removed; the program, this library, the plug-in list and `trust_files`
// kept), a newer release needed whenever anything changes, the program made executable should it
// arrive new, and the files fetched from `options.source`.
enum class PluginRoad : std::uint8_t { FileSet, PackEntry };

// One update by that road under the caller's hold, as the update core's one entry reports it.
UpdateResult<update_core::RoadOutcome> run_plugin_road(update_core::HeldInstallation& held,
                                                       const UpdateOptions& options, PluginRoad road);

// A whole file written atomically, its missing parent folders made first.
UpdateResult<void> write_file(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace update_plugin
