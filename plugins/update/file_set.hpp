#pragma once
// The file-set update: an installation described by a plain `manifest.ron` brought to the
// remote `manifest.ron` of its source. The release's signature and build stamp are checked, and
// the whole update planned (`update_core::plan_release`) before anything is fetched; only files
// whose hash changed are fetched, every download is staged in `.update-temp` and checked against
// its promised hash before the first one is swapped in, and the swap (changed files, dropped
// files removed, the local `manifest.ron` rewritten last) is one `update_core::ReleaseApply`,
// taken back whole should any part fail.
//
//     auto summary = perform_update_keyed(dir, source, false, false, key, true);
//     if (summary && summary->applied) ...  // files were swapped in
//
// Also the placement pieces the pack-entry update shares.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack/manifest.hpp"
#include "plugins/update/error.hpp"
#include "plugins/update/source.hpp"
#include "update_core/apply.hpp"
#include "update_core/cache.hpp"
#include "update_core/plan.hpp"

namespace update_plugin {

using engine_pack::manifest::FileEntry;
using engine_pack::manifest::Manifest;

inline constexpr std::string_view TEMP_FOLDER_NAME = update_core::TEMP_FOLDER_NAME;

struct UpdateSummary {
    std::vector<std::string> downloaded;
    std::vector<std::string> deleted;
    std::string local_version;
    std::string remote_version;
    std::uint64_t unchanged = 0;
    bool applied = false;
    bool operator==(const UpdateSummary&) const = default;
};

// `key` is the release key as 64 hex digits; none only passes with `required` off.
// `trust_files` are the installation's files the running plug-in reads to trust a release: like
// the program, this library and `plugins/plugins.ron` beside it, a release may not remove them.
UpdateResult<UpdateSummary> perform_update_keyed(const std::filesystem::path& package_dir,
                                                 std::string_view source, bool dry_run, bool local_only,
                                                 std::optional<std::string_view> key, bool required,
                                                 std::span<const std::string> trust_files = {});
// With the release key this build trusts, signature required: the plain entry for other hosts;
// the subcommands call the keyed form with the key they were given.
UpdateResult<UpdateSummary> perform_update(const std::filesystem::path& package_dir, std::string_view source,
                                           bool dry_run, bool local_only);

// The release signature against the built-in key.
UpdateResult<void> verify_manifest(const Manifest& manifest);
UpdateResult<void> verify_manifest_keyed(const Manifest& manifest, std::optional<std::string_view> key,
                                         bool required);
// The one rollback rule the launcher applies too: an older release is refused, and so is one
// with an equal build stamp that is not the installed release itself.
UpdateResult<void> refuse_rollback(const Manifest& remote, const Manifest& local);

// How the plug-in's roads plan (`update_core::plan_release`): dropped files are removed, never
// what the update runs from (the running program, this library and the plug-in list in plugins/
// beside the program, each when it lies in the installation, and `trust_files`), and `writes` is
// the road's own record.
update_core::PlanRules plugin_rules(const std::filesystem::path& package_dir, std::string_view writes,
                                    std::span<const std::string> trust_files, bool packs);

// Fetches and checks every file of the plan into the temporary folder and hands it to `step` to
// swap in, then the removals; nothing installed is touched until the step commits. A fetch or
// hash failure removes the temporary folder.
UpdateResult<void> stage_file_changes(std::string_view source, const std::filesystem::path& root,
                                      const update_core::ReleasePlan& plan, bool local_only,
                                      update_core::ReleaseApply& step);
// `step` committed: every change in, or on a failure every one taken back; the temporary folder
// goes either way.
UpdateResult<void> commit_changes(const std::filesystem::path& root, update_core::ReleaseApply& step);

// A whole file written atomically, its missing parent folders made first.
UpdateResult<void> write_file(const std::filesystem::path& path, const Bytes& bytes);
// A staging file written whole and flushed, its missing parent folders made first.
UpdateResult<void> write_staged(const std::filesystem::path& path, const Bytes& bytes);
// The staged file renamed over the target, even while the target is in use.
UpdateResult<void> atomic_replace(const std::filesystem::path& staged, const std::filesystem::path& target);

}  // namespace update_plugin
