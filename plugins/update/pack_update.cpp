#include "plugins/update/pack_update.hpp"

#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_replace.hpp"
#include "engine/pack/skm.hpp"
#include "plugins/update/file_set.hpp"
#include "plugins/update/source.hpp"
#include "update_core/apply.hpp"
#include "update_core/journal.hpp"
#include "update_core/update.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
namespace pack_ns = engine_pack::pack;
using engine_pack::manifest::Manifest;

constexpr std::size_t NONCE_SIZE = 12;

}  // namespace

std::string entry_blob_name(std::string_view pack, std::string_view blake3) {
    return "eintraege/" + std::string(pack) + "/" + std::string(blake3);
}

UpdateResult<pack_ns::RawPack> read_local_pack(const fs::path& package_dir, std::string_view pack) {
    update_core::PathChecker paths(package_dir);
    return ENGINE_TRY(update_core::read_local_pack(paths, pack));
}

UpdateResult<std::vector<PackEntryPlan>> plan_pack_updates(const fs::path& package_dir,
                                                           const Manifest& remote) {
    update_core::PathChecker paths(package_dir);
    return ENGINE_TRY(update_core::plan_packs(paths, remote));
}

UpdateResult<StagedPack> stage_pack(update_core::PathChecker& paths, std::string_view source, bool local_only,
                                    const PackEntryPlan& plan) {
    const pack_ns::RawPack local = ENGINE_TRY(update_core::read_local_pack(paths, plan.pack));
    std::vector<pack_ns::RawEntry> entries;
    for (const std::string& hex : plan.unchanged) {
        const pack_ns::NameHash name = ENGINE_TRY(pack_ns::name_hash_from_hex(hex));
        const pack_ns::RawEntry* held = local.entry(name);
        if (held == nullptr)
            return update_fail(ErrorCode::IO_READ_FAILED,
                               "the unchanged entry " + hex + " vanished from the local pack " + plan.pack);
        entries.push_back(*held);
    }
    for (const PackEntry& entry : plan.changed) {
        const std::string blob = entry_blob_name(plan.pack, entry.blake3);
        // The nonce and the payload the manifest declares, and not a byte more.
        const std::uint64_t declared = update_core::saturating_add(NONCE_SIZE, entry.size);
        Bytes bytes;
        ENGINE_TRY(fetch_to(
            source, blob, local_only, declared,
            update_core::bounded_sink(blob, declared,
                                      [&](std::span<const std::uint8_t> piece) -> engine_core::Result<void> {
                                          bytes.insert(bytes.end(), piece.begin(), piece.end());
                                          return {};
                                      })));
        if (bytes.size() < NONCE_SIZE)
            return update_fail(ErrorCode::RECORD_PARSE_FAILED,
                               "the downloaded entry blob " + blob + " is too short to carry a nonce");
        pack_ns::RawEntry raw;
        std::copy_n(bytes.begin(), NONCE_SIZE, raw.nonce.begin());
        raw.payload.assign(bytes.begin() + NONCE_SIZE, bytes.end());
        const std::string hash = engine_pack::manifest::hash_bytes(raw.payload);
        if (hash != entry.blake3)
            return update_fail(ErrorCode::UPDATE_HASH_MISMATCH, "downloaded entry '" + blob + "' hashes to " +
                                                                    hash + " but the manifest promised " +
                                                                    entry.blake3 +
                                                                    "; the pack was not rebuilt");
        raw.name_hash = ENGINE_TRY(pack_ns::name_hash_from_hex(entry.name_hash));
        raw.payload_hash = ENGINE_TRY(pack_ns::name_hash_from_hex(entry.blake3));
        entries.push_back(std::move(raw));
    }
    const Bytes assembled = pack_ns::assemble_pack(local.game_tag, entries);
    const fs::path target = ENGINE_TRY(paths.join(plan.pack));
    const fs::path staged = target.parent_path() / (target.filename().string() + std::string(REBUILD_SUFFIX));
    if (auto written = write_staged(staged, assembled); !written) {
        std::error_code ignored;
        fs::remove(staged, ignored);
        return std::unexpected(std::move(written.error()));
    }
    return StagedPack{staged, target};
}

UpdateResult<void> rebuild_and_commit_pack(const fs::path& package_dir, std::string_view source,
                                           bool local_only, const PackEntryPlan& plan) {
    update_core::PathChecker paths(package_dir);
    const StagedPack staged = ENGINE_TRY(stage_pack(paths, source, local_only, plan));
    update_core::ReleaseApply step(package_dir);
    step.swap_in(staged.staged, staged.target);
    return commit_changes(package_dir, step);
}

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(const fs::path& package_dir, std::string_view source,
                                                         bool dry_run, bool local_only,
                                                         std::optional<std::string_view> key, bool required,
                                                         std::span<const std::string> trust_files) {
    // What a killed update left is finished first, in dry runs too (and the side files of earlier
    // swaps swept).
    if (auto finished = update_core::finish_interrupted_update(package_dir); !finished)
        return std::unexpected(UpdateError(finished.error()));
    const fs::path local_path = package_dir / BOOTSTRAP_FILE_NAME;
    Manifest local;
    if (auto bytes = engine_core::read_file(local_path))
        local = ENGINE_TRY(engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes))).manifest;
    const bool local_exists = entry_exists(local_path);

    const Bytes fetched = ENGINE_TRY(fetch_bytes(source, BOOTSTRAP_FILE_NAME, local_only));
    const Manifest remote = ENGINE_TRY(engine_pack::skm::read_skm(fetched)).manifest;
    ENGINE_TRY(verify_manifest_keyed(remote, key, required));
    for (const auto& entry : remote.files) ENGINE_TRY(validate_manifest_path(entry.path));
    for (const PackEntry& entry : remote.pack_entries) ENGINE_TRY(validate_manifest_path(entry.pack));
    // Everything the release can fail before a file is fetched, in a dry run too.
    const update_core::ReleasePlan plan = ENGINE_TRY(
        update_core::plan_release(package_dir, local, update_core::hashes_of(local), remote,
                                  plugin_rules(package_dir, BOOTSTRAP_FILE_NAME, trust_files, true)));
    if (local_exists) ENGINE_TRY(refuse_rollback(remote, local));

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
    summary.local_version = local.game_version;
    summary.remote_version = remote.game_version;

    if (plan.has_changes() && !dry_run) {
        // Every loose file and every entry blob is fetched and checked before anything is swapped
        // in, and the swap is one step: a failed or interrupted download, or a failed swap,
        // leaves the installed release whole.
        update_core::ReleaseApply step(package_dir);
        ENGINE_TRY(stage_file_changes(source, package_dir, plan, local_only, step));
        const auto given_up = [&](UpdateError error) -> UpdateResult<PackUpdateSummary> {
            std::error_code ignored;
            fs::remove_all(package_dir / TEMP_FOLDER_NAME, ignored);
            return std::unexpected(std::move(error));
        };
        update_core::PathChecker paths(package_dir);
        for (const PackEntryPlan& pack : plan.packs) {
            if (!pack.has_changes()) continue;
            auto staged = stage_pack(paths, source, local_only, pack);
            if (!staged) return given_up(std::move(staged.error()));
            step.swap_in(staged->staged, staged->target);
        }
        const fs::path staged_skm = update_core::staging_path(local_path);
        const std::string_view text(reinterpret_cast<const char*>(fetched.data()), fetched.size());
        if (auto written = step.stage_bytes(staged_skm, text); !written)
            return given_up(UpdateError(ErrorCode::IO_WRITE_FAILED, "cannot rewrite the local " +
                                                                        std::string(BOOTSTRAP_FILE_NAME) +
                                                                        ": " + written.error().message()));
        step.swap_in(staged_skm, local_path);
        ENGINE_TRY(commit_changes(package_dir, step));
        summary.applied = true;
    }
    return summary;
}

UpdateResult<PackUpdateSummary> perform_skm_update(const fs::path& package_dir, std::string_view source,
                                                   bool dry_run, bool local_only) {
    return perform_skm_update_keyed(package_dir, source, dry_run, local_only,
                                    update_core::release_public_key(), true);
}

}  // namespace update_plugin
