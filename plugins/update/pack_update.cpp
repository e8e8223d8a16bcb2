/*
 * Hands the whole update to run_plugin_road and then only turns the outcome into a
 * PackUpdateSummary. The path overload takes hold of the installation first and passes that hold
 * on, so both overloads run the same code. A failure of either step returns early through
 * ENGINE_TRY, and no summary is built.
 */
#include "plugins/update/pack_update.hpp"

namespace update_plugin {

namespace fs = std::filesystem;

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(update_core::HeldInstallation& held,
                                                         const UpdateOptions& options) {
    const update_core::RoadOutcome outcome =
        ENGINE_TRY(run_plugin_road(held, options, PluginRoad::PackEntry));
    const update_core::ReleasePlan& plan = outcome.plan;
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
    summary.local_version = outcome.installed.manifest.game_version;
    summary.remote_version = outcome.release.manifest.game_version;
    // False after a dry run and when nothing was newer, so the lists above then name planned work,
    // not finished work.
    summary.applied = outcome.applied;
    return summary;
}

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(const fs::path& package_dir,
                                                         const UpdateOptions& options) {
    // The hold is a local, so it lasts until the update below has returned.
    update_core::HeldInstallation held = ENGINE_TRY(update_core::hold_installation(package_dir));
    return perform_skm_update_keyed(held, options);
}

}  // namespace update_plugin
