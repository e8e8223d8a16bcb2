#include "plugins/update/pack_update.hpp"

#include "engine/core/file_read.hpp"
#include "engine/pack/skm.hpp"
#include "plugins/update/source.hpp"

namespace update_plugin {

namespace fs = std::filesystem;
using engine_pack::manifest::Manifest;

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(update_core::HeldInstallation& held,
                                                         const UpdateOptions& options) {
    const fs::path& package_dir = held.root();
    const fs::path local_path = package_dir / BOOTSTRAP_FILE_NAME;
    SourceFetcher fetcher(options.source, options.local_only);
    update_core::Road road = plugin_road(package_dir, options, fetcher, BOOTSTRAP_FILE_NAME, true);
    road.installed = [&]() -> UpdateResult<update_core::InstalledRelease> {
        update_core::InstalledRelease in;
        if (auto bytes = engine_core::read_file(local_path))
            in.manifest = ENGINE_TRY(engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes))).manifest;
        in.hashes = update_core::hashes_of(in.manifest);
        note_record(in, local_path);
        return in;
    };
    road.release = [&]() -> UpdateResult<update_core::ReleaseDocument> {
        const Bytes fetched =
            ENGINE_TRY(fetch_bytes(options.source, BOOTSTRAP_FILE_NAME, options.local_only));
        Manifest remote = ENGINE_TRY(engine_pack::skm::read_skm(fetched)).manifest;
        return update_core::ReleaseDocument{std::move(remote), std::string(fetched.begin(), fetched.end())};
    };
    road.records = [](const update_core::ReleaseDocument& release)
        -> UpdateResult<std::vector<update_core::RecordFile>> {
        // The fetched bootstrap, unchanged, after the files and packs it lists.
        return std::vector<update_core::RecordFile>{
            {std::string(BOOTSTRAP_FILE_NAME), release.bytes,
             "cannot rewrite the local " + std::string(BOOTSTRAP_FILE_NAME)}};
    };
    update_core::UpdateRequest request;
    request.dry_run = options.dry_run;
    auto outcome = update_core::run_update(held, road, request);
    if (!outcome) return std::unexpected(std::move(outcome.error().error));

    const update_core::ReleasePlan& plan = outcome->plan;
    PackUpdateSummary summary;
    for (const update_core::DeltaFile& file : plan.fetch.files) summary.downloaded_files.push_back(file.path);
    summary.deleted_files = plan.removed;
    for (const PackEntryPlan& pack : plan.packs) {
        for (const PackEntry& entry : pack.changed)
            summary.downloaded_entries.push_back(entry_blob_name(pack.pack, entry.blake3));
        for (const std::string& hex : pack.removed) summary.deleted_entries.push_back(pack.pack + ":" + hex);
        if (pack.has_changes()) summary.rebuilt_packs.push_back(pack.pack);
        summary.unchanged_entries += pack.unchanged.size();
    }
    summary.local_version = outcome->installed.manifest.game_version;
    summary.remote_version = outcome->release.manifest.game_version;
    summary.applied = outcome->applied;
    return summary;
}

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(const fs::path& package_dir,
                                                         const UpdateOptions& options) {
    update_core::HeldInstallation held = ENGINE_TRY(update_core::hold_installation(package_dir));
    return perform_skm_update_keyed(held, options);
}

}  // namespace update_plugin
