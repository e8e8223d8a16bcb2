#include "plugins/update/file_set.hpp"

#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_replace.hpp"
#include "engine/core/text.hpp"
#include "engine/plugin_api/plugin.hpp"
#include "update_core/cache.hpp"
#include "update_core/journal.hpp"
#include "update_core/update.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
namespace manifest_ns = engine_pack::manifest;

void remove_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

UpdateResult<void> make_parent(const fs::path& path) {
    if (!path.has_parent_path()) return {};
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot create " + path.parent_path().string() + ": " + ec.message());
    return {};
}

// The running game program's manifest path below `root`: the one file an update makes
// executable should it arrive new. Empty when the program lies elsewhere.
std::string game_program_below(const fs::path& root) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return {};
    const fs::path rel = exe.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return {};
    return rel.generic_string();
}

}  // namespace

UpdateResult<void> verify_manifest_keyed(const Manifest& manifest, std::optional<std::string_view> key,
                                         bool required) {
    ENGINE_TRY(manifest_ns::verify_manifest_keyed(
        manifest, key,
        required ? manifest_ns::SignatureRule::Required : manifest_ns::SignatureRule::Optional));
    return {};
}

UpdateResult<void> verify_manifest(const Manifest& manifest) {
    return verify_manifest_keyed(manifest, update_core::release_public_key(), true);
}

UpdateResult<void> refuse_rollback(const Manifest& remote, const Manifest& local) {
    const std::string remote_identity = ENGINE_TRY(update_core::manifest_identity(remote));
    const std::string local_identity = ENGINE_TRY(update_core::manifest_identity(local));
    ENGINE_TRY(
        update_core::check_build_stamp(remote.built_at, local.built_at, remote_identity == local_identity));
    return {};
}

UpdatePlan plan_update(const Manifest& local, const Manifest& remote) {
    UpdatePlan plan;
    for (const FileEntry& entry : remote.files) {
        const FileEntry* installed = local.entry(entry.path);
        if (installed != nullptr && installed->blake3 == entry.blake3)
            plan.unchanged.push_back(entry.path);
        else
            plan.downloads.push_back(entry);
    }
    for (const FileEntry& entry : local.files)
        if (remote.entry(entry.path) == nullptr) plan.deletes.push_back(entry.path);
    plan.local_version = local.game_version;
    plan.remote_version = remote.game_version;
    return plan;
}

UpdateResult<void> write_file(const fs::path& path, const Bytes& bytes) {
    ENGINE_TRY(make_parent(path));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = engine_core::write_file_atomically(path, text); !written)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot write " + path.string() + ": " + written.error().message());
    return {};
}

UpdateResult<void> write_staged(const fs::path& path, const Bytes& bytes) {
    ENGINE_TRY(make_parent(path));
    if (auto written = update_core::write_staged_file(path, bytes); !written)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot write " + path.string() + ": " + written.error().message());
    return {};
}

UpdateResult<void> atomic_replace(const fs::path& staged, const fs::path& target) {
    if (auto placed = engine_core::replace_in_place(staged, target); !placed)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot swap " + target.string() + " into place: " + placed.error().message());
    return {};
}

UpdateResult<void> check_file_changes(const fs::path& root, const UpdatePlan& plan) {
    for (const FileEntry& entry : plan.downloads) ENGINE_TRY(join_inside(root, entry.path));
    for (const std::string& path : plan.deletes)
        if (!update_core::reserved_name_problem(path)) ENGINE_TRY(validate_manifest_path(path));
    return {};
}

UpdateResult<void> stage_file_changes(std::string_view source, const fs::path& root, const UpdatePlan& plan,
                                      bool local_only, update_core::ReleaseApply& step) {
    ENGINE_TRY(check_file_changes(root, plan));
    const fs::path temp = root / TEMP_FOLDER_NAME;
    remove_folder(temp);
    std::error_code ec;
    fs::create_directories(temp, ec);
    if (ec)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot create the update temp folder " + temp.string() + ": " + ec.message());
    // Whatever goes wrong from here, the temporary folder goes with it.
    struct TempGuard {
        fs::path folder;
        bool keep = false;
        ~TempGuard() {
            if (!keep) remove_folder(folder);
        }
    } guard{temp};

    // Each download goes to its staging file as it arrives, never more than its declared size.
    SourceFetcher fetcher(source, local_only);
    const std::string game = game_program_below(root);
    for (const FileEntry& entry : plan.downloads) {
        const fs::path path = ENGINE_TRY(join_inside(temp, entry.path));
        ENGINE_TRY(make_parent(path));
        auto hash = update_core::download_to_staging(fetcher, entry.path, entry.size, path,
                                                     update_core::new_file_mode(entry.path, game));
        if (!hash) return std::unexpected(UpdateError(hash.error()));
        if (*hash != entry.blake3)
            return update_fail(ErrorCode::UPDATE_HASH_MISMATCH,
                               "downloaded '" + entry.path + "' hashes to " + *hash +
                                   " but the remote manifest promised " + entry.blake3 +
                                   "; nothing was swapped in");
        const fs::path target = ENGINE_TRY(join_inside(root, entry.path));
        // Folders the file needs are made now and taken back with the step.
        if (auto made = step.make_parents(target); !made)
            return update_fail(ErrorCode::IO_WRITE_FAILED, "cannot create " + target.parent_path().string() +
                                                               ": " + made.error().message());
        step.swap_in(path, target);
    }
    for (const std::string& path : plan.deletes) {
        // A path that leads out of the installation, or names the updaters' own files, is never
        // touched.
        auto target = join_inside(root, path);
        if (target) step.remove(std::move(*target));
    }
    guard.keep = true;
    return {};
}

UpdateResult<void> commit_changes(const fs::path& root, update_core::ReleaseApply& step) {
    auto swapped = step.commit();
    remove_folder(root / TEMP_FOLDER_NAME);
    if (!swapped)
        return update_fail(ErrorCode::IO_WRITE_FAILED, "cannot swap " + swapped.error().target.string() +
                                                           " into place: " + swapped.error().error.message());
    return {};
}

UpdateResult<void> apply_file_changes(std::string_view source, const fs::path& root, const UpdatePlan& plan,
                                      bool local_only) {
    update_core::ReleaseApply step(root);
    ENGINE_TRY(stage_file_changes(source, root, plan, local_only, step));
    return commit_changes(root, step);
}

UpdateResult<void> apply_update(std::string_view source, const fs::path& package_dir, const UpdatePlan& plan,
                                const Manifest& remote, bool local_only) {
    const std::string text = ENGINE_TRY(remote.to_ron());
    update_core::ReleaseApply step(package_dir);
    ENGINE_TRY(stage_file_changes(source, package_dir, plan, local_only, step));
    // The local manifest goes in with the files it lists, last.
    const fs::path path = package_dir / MANIFEST_FILE_NAME;
    const fs::path staged = update_core::staging_path(path);
    if (auto written = step.stage_bytes(staged, text); !written) {
        remove_folder(package_dir / TEMP_FOLDER_NAME);
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot rewrite the local manifest: " + written.error().message());
    }
    step.swap_in(staged, path);
    return commit_changes(package_dir, step);
}

UpdateResult<UpdateSummary> perform_update_keyed(const fs::path& package_dir, std::string_view source,
                                                 bool dry_run, bool local_only,
                                                 std::optional<std::string_view> key, bool required) {
    // What a killed update left is finished first, in dry runs too (and the side files of earlier
    // swaps swept).
    if (auto finished = update_core::finish_interrupted_update(package_dir); !finished)
        return std::unexpected(UpdateError(finished.error()));
    const fs::path local_path = package_dir / MANIFEST_FILE_NAME;
    const bool local_exists = entry_exists(local_path);
    Manifest local;
    if (auto text = engine_core::read_file(local_path); text && engine_core::is_valid_utf8(*text))
        local = ENGINE_TRY(Manifest::from_ron(*text));

    const Bytes fetched = ENGINE_TRY(fetch_bytes(source, MANIFEST_FILE_NAME, local_only));
    const Manifest remote =
        ENGINE_TRY(Manifest::from_ron(engine_plugin_api::lossy_text(fetched.data(), fetched.size())));
    ENGINE_TRY(verify_manifest_keyed(remote, key, required));
    for (const FileEntry& entry : remote.files) ENGINE_TRY(validate_manifest_path(entry.path));

    const UpdatePlan plan = plan_update(local, remote);
    if (local_exists) ENGINE_TRY(refuse_rollback(remote, local));
    // Everything the release can fail before a file is fetched, in a dry run too.
    ENGINE_TRY(update_core::check_release(package_dir, remote, plan.deletes));
    ENGINE_TRY(check_file_changes(package_dir, plan));
    bool applied = false;
    if (plan.has_changes() && !dry_run) {
        ENGINE_TRY(apply_update(source, package_dir, plan, remote, local_only));
        applied = true;
    }
    UpdateSummary summary;
    for (const FileEntry& entry : plan.downloads) summary.downloaded.push_back(entry.path);
    summary.deleted = plan.deletes;
    summary.local_version = plan.local_version;
    summary.remote_version = plan.remote_version;
    summary.unchanged = plan.unchanged.size();
    summary.applied = applied;
    return summary;
}

UpdateResult<UpdateSummary> perform_update(const fs::path& package_dir, std::string_view source, bool dry_run,
                                           bool local_only) {
    return perform_update_keyed(package_dir, source, dry_run, local_only, update_core::release_public_key(),
                                true);
}

}  // namespace update_plugin
