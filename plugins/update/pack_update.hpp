#pragma once
// The pack-entry update: an installation that carries `start.skm` is brought to the remote
// `start.skm` of its source. Loose files are updated as the file-set update does; each pack is
// compared entry by entry, only changed entries are fetched (each as a blob of its nonce and
// enciphered payload under "eintraege/"), and the pack is rebuilt from its unchanged and new
// entries and swapped in. Payloads stay enciphered throughout: no content key is needed.
//
//     auto summary = perform_skm_update_keyed(dir, source, false, false, key, true);

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack/manifest.hpp"
#include "engine/pack/pack.hpp"
#include "plugins/update/error.hpp"
#include "update_core/plan.hpp"

namespace update_plugin {

using engine_pack::manifest::PackEntry;

inline constexpr std::string_view REBUILD_SUFFIX = ".rebuild-temp";

// changed (manifest order), unchanged (name hash texts, manifest order), removed (lower-case name
// hashes, local pack order): as the update core plans them.
using PackEntryPlan = update_core::PackPlan;

struct PackUpdateSummary {
    std::vector<std::string> downloaded_files;
    std::vector<std::string> downloaded_entries;  // blob names
    std::vector<std::string> deleted_files;
    std::vector<std::string> deleted_entries;  // pack path ":" name hash
    std::vector<std::string> rebuilt_packs;
    std::string local_version;
    std::string remote_version;
    std::uint64_t unchanged_entries = 0;
    bool applied = false;
    bool operator==(const PackUpdateSummary&) const = default;
};

// `trust_files` as `perform_update_keyed` takes them.
UpdateResult<PackUpdateSummary> perform_skm_update_keyed(const std::filesystem::path& package_dir,
                                                         std::string_view source, bool dry_run,
                                                         bool local_only, std::optional<std::string_view> key,
                                                         bool required,
                                                         std::span<const std::string> trust_files = {});
// With the release key this build trusts, signature required: the plain entry for other hosts;
// the subcommands call the keyed form with the key they were given.
UpdateResult<PackUpdateSummary> perform_skm_update(const std::filesystem::path& package_dir,
                                                   std::string_view source, bool dry_run, bool local_only);

// One plan per pack of the remote release, in the order the packs first appear
// (`update_core::plan_packs`).
UpdateResult<std::vector<PackEntryPlan>> plan_pack_updates(const std::filesystem::path& package_dir,
                                                           const engine_pack::manifest::Manifest& remote);
// The installed pack, which must exist already.
UpdateResult<engine_pack::pack::RawPack> read_local_pack(const std::filesystem::path& package_dir,
                                                         std::string_view pack);
// A rebuilt pack written beside the installed one, not yet swapped in.
struct StagedPack {
    std::filesystem::path staged;
    std::filesystem::path target;
};
// The pack rebuilt from its unchanged entries and the fetched (and checked) ones, staged
// beside it; the installed pack is not touched.
UpdateResult<StagedPack> stage_pack(update_core::PathChecker& paths, std::string_view source, bool local_only,
                                    const PackEntryPlan& plan);
// The pack staged as `stage_pack` does and swapped in.
UpdateResult<void> rebuild_and_commit_pack(const std::filesystem::path& package_dir, std::string_view source,
                                           bool local_only, const PackEntryPlan& plan);

// "eintraege/" + pack path + "/" + payload hash.
std::string entry_blob_name(std::string_view pack, std::string_view blake3);

}  // namespace update_plugin
