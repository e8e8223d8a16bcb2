#pragma once
// The pack-entry update: an installation that carries `start.skm` is brought to the remote
// `start.skm` of its source. Loose files are updated as the file-set update does; each pack is
// compared entry by entry, only changed entries are fetched (each as a blob of its nonce and
// enciphered payload under "eintraege/"), and the pack is rebuilt from its unchanged and new
// entries and swapped in. Payloads stay enciphered throughout: no content key is needed.
//
//     auto summary = perform_skm_update_keyed(dir, {.source = url, .key = key});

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
#include "plugins/update/file_set.hpp"
#include "update_core/plan.hpp"
#include "update_core/road.hpp"

namespace update_plugin {

using engine_pack::manifest::PackEntry;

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

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(update_core::HeldInstallation& held,
                                                         const UpdateOptions& options);
UpdateResult<PackUpdateSummary> perform_skm_update_keyed(const std::filesystem::path& package_dir,
                                                         const UpdateOptions& options);

// "eintraege/" + pack path + "/" + payload hash.
using update_core::entry_blob_name;

}  // namespace update_plugin
