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
    const fs::path path = ENGINE_TRY(join_inside(package_dir, pack));
    auto bytes = engine_core::read_file(path);
    if (!bytes)
        return update_fail(ErrorCode::IO_READ_FAILED,
                           "the local pack " + std::string(pack) +
                               " must already exist to update it entry by entry (a new pack ships first as a "
                               "whole file): " +
                               bytes.error().message());
    return ENGINE_TRY(pack_ns::read_raw(engine_pack::as_bytes(*bytes)));
}

UpdateResult<std::vector<PackEntryPlan>> plan_pack_updates(const fs::path& package_dir,
                                                           const Manifest& remote) {
    std::vector<std::string> packs;
    for (const PackEntry& entry : remote.pack_entries)
        if (std::find(packs.begin(), packs.end(), entry.pack) == packs.end()) packs.push_back(entry.pack);
    std::vector<PackEntryPlan> plans;
    for (const std::string& pack : packs) {
        ENGINE_TRY(validate_manifest_path(pack));
        const pack_ns::RawPack local = ENGINE_TRY(read_local_pack(package_dir, pack));
        const std::vector<const PackEntry*> entries = remote.pack_entries_for(pack);
        PackEntryPlan plan;
        plan.pack = pack;
        for (const PackEntry* entry : entries) {
            const pack_ns::NameHash name = ENGINE_TRY(pack_ns::name_hash_from_hex(entry->name_hash));
            const engine_pack::Digest payload = ENGINE_TRY(pack_ns::name_hash_from_hex(entry->blake3));
            const pack_ns::RawEntry* held = local.entry(name);
            if (held != nullptr && held->payload_hash == payload)
                plan.unchanged.push_back(entry->name_hash);
            else
                plan.changed.push_back(*entry);
        }
        for (const pack_ns::RawEntry& held : local.entries) {
            const std::string hex = pack_ns::name_hash_hex(held.name_hash);
            const bool listed = std::any_of(entries.begin(), entries.end(),
                                            [&](const PackEntry* e) { return e->name_hash == hex; });
            if (!listed) plan.removed.push_back(hex);
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

UpdateResult<StagedPack> stage_pack(const fs::path& package_dir, std::string_view source, bool local_only,
                                    const PackEntryPlan& plan) {
    const pack_ns::RawPack local = ENGINE_TRY(read_local_pack(package_dir, plan.pack));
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
    const fs::path target = ENGINE_TRY(join_inside(package_dir, plan.pack));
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
    const StagedPack staged = ENGINE_TRY(stage_pack(package_dir, source, local_only, plan));
    update_core::ReleaseApply step(package_dir);
    step.swap_in(staged.staged, staged.target);
    return commit_changes(package_dir, step);
}

UpdateResult<PackUpdateSummary> perform_skm_update_keyed(const fs::path& package_dir, std::string_view source,
                                                         bool dry_run, bool local_only,
                                                         std::optional<std::string_view> key, bool required) {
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

    const UpdatePlan files = plan_update(local, remote);
    const std::vector<PackEntryPlan> packs = ENGINE_TRY(plan_pack_updates(package_dir, remote));

    PackUpdateSummary summary;
    for (const auto& entry : files.downloads) summary.downloaded_files.push_back(entry.path);
    summary.deleted_files = files.deletes;
    bool changes = files.has_changes();
    for (const PackEntryPlan& plan : packs) {
        for (const PackEntry& entry : plan.changed)
            summary.downloaded_entries.push_back(entry_blob_name(plan.pack, entry.blake3));
        for (const std::string& hex : plan.removed) summary.deleted_entries.push_back(plan.pack + ":" + hex);
        if (plan.has_changes()) {
            summary.rebuilt_packs.push_back(plan.pack);
            changes = true;
        }
        summary.unchanged_entries += plan.unchanged.size();
    }
    summary.local_version = local.game_version;
    summary.remote_version = remote.game_version;

    if (local_exists) ENGINE_TRY(refuse_rollback(remote, local));
    // Everything the release can fail before a file is fetched, in a dry run too.
    ENGINE_TRY(update_core::check_release(package_dir, remote, files.deletes));
    ENGINE_TRY(check_file_changes(package_dir, files));
    if (changes && !dry_run) {
        // Every loose file and every entry blob is fetched and checked before anything is swapped
        // in, and the swap is one step: a failed or interrupted download, or a failed swap,
        // leaves the installed release whole.
        update_core::ReleaseApply step(package_dir);
        ENGINE_TRY(stage_file_changes(source, package_dir, files, local_only, step));
        for (const PackEntryPlan& plan : packs) {
            if (!plan.has_changes()) continue;
            auto staged = stage_pack(package_dir, source, local_only, plan);
            if (!staged) {
                std::error_code ignored;
                fs::remove_all(package_dir / TEMP_FOLDER_NAME, ignored);
                return std::unexpected(std::move(staged.error()));
            }
            step.swap_in(staged->staged, staged->target);
        }
        const fs::path staged_skm = update_core::staging_path(local_path);
        const std::string_view text(reinterpret_cast<const char*>(fetched.data()), fetched.size());
        if (auto written = step.stage_bytes(staged_skm, text); !written) {
            std::error_code ignored;
            fs::remove_all(package_dir / TEMP_FOLDER_NAME, ignored);
            return update_fail(ErrorCode::IO_WRITE_FAILED, "cannot rewrite the local " +
                                                               std::string(BOOTSTRAP_FILE_NAME) + ": " +
                                                               written.error().message());
        }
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
