#include "plugins/update/file_set.hpp"

#include <dlfcn.h>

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

// The manifest path of a file below `root`; empty when it lies elsewhere.
std::string path_below(const fs::path& root, const fs::path& file) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec || file.empty()) return {};
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return {};
    const fs::path rel = real.lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || rel == ".") return {};
    return rel.generic_string();
}

fs::path this_program() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

// The running game program's manifest path below `root`: the one file an update makes
// executable should it arrive new. Empty when the program lies elsewhere.
std::string game_program_below(const fs::path& root) {
    return path_below(root, this_program());
}

// The plug-in list the host read, beside the program in plugins/.
std::string plugin_list_below(const fs::path& root) {
    const fs::path program = this_program();
    return program.empty() ? std::string()
                           : path_below(root, program.parent_path() / "plugins" / "plugins.ron");
}

// The library this code runs in (the plug-in, or a test program) below `root`.
std::string library_below(const fs::path& root) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&library_below), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return path_below(root, info.dli_fname);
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

update_core::PlanRules plugin_rules(const fs::path& package_dir, std::string_view writes,
                                    std::span<const std::string> trust_files, bool packs) {
    update_core::PlanRules rules;
    rules.remove_dropped = true;
    rules.plan_packs = packs;
    rules.writes = {std::string(writes)};
    for (std::string path :
         {game_program_below(package_dir), library_below(package_dir), plugin_list_below(package_dir)})
        if (!path.empty()) rules.keep.push_back(std::move(path));
    rules.keep.insert(rules.keep.end(), trust_files.begin(), trust_files.end());
    return rules;
}

UpdateResult<void> stage_file_changes(std::string_view source, const fs::path& root,
                                      const update_core::ReleasePlan& plan, bool local_only,
                                      update_core::ReleaseApply& step) {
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

    // The plan checked every path; the checker looks at the installation again as it is now.
    update_core::PathChecker paths(root);
    // Each download goes to its staging file as it arrives, never more than its declared size.
    SourceFetcher fetcher(source, local_only);
    const std::string game = game_program_below(root);
    for (const update_core::DeltaFile& file : plan.fetch.files) {
        const fs::path staged = join_relative(temp, file.path);
        ENGINE_TRY(make_parent(staged));
        auto hash = update_core::download_to_staging(fetcher, file.path, file.size, staged,
                                                     update_core::new_file_mode(file.path, game));
        if (!hash) return std::unexpected(UpdateError(hash.error()));
        if (*hash != file.blake3)
            return update_fail(ErrorCode::UPDATE_HASH_MISMATCH, "downloaded '" + file.path + "' hashes to " +
                                                                    *hash +
                                                                    " but the remote manifest promised " +
                                                                    file.blake3 + "; nothing was swapped in");
        const fs::path target = ENGINE_TRY(paths.join(file.path));
        // Folders the file needs are made now and taken back with the step.
        if (auto made = step.make_parents(target); !made)
            return update_fail(ErrorCode::IO_WRITE_FAILED, "cannot create " + target.parent_path().string() +
                                                               ": " + made.error().message());
        step.swap_in(staged, target);
    }
    // A removal that has come to lead out of the installation is left alone.
    for (const std::string& path : plan.removed)
        if (auto target = paths.join(path)) step.remove(std::move(*target));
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

UpdateResult<UpdateSummary> perform_update_keyed(const fs::path& package_dir, std::string_view source,
                                                 bool dry_run, bool local_only,
                                                 std::optional<std::string_view> key, bool required,
                                                 std::span<const std::string> trust_files) {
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
    // Everything the release can fail before a file is fetched, in a dry run too.
    const update_core::ReleasePlan plan = ENGINE_TRY(
        update_core::plan_release(package_dir, local, update_core::hashes_of(local), remote,
                                  plugin_rules(package_dir, MANIFEST_FILE_NAME, trust_files, false)));
    if (local_exists) ENGINE_TRY(refuse_rollback(remote, local));
    bool applied = false;
    if (plan.has_changes() && !dry_run) {
        const std::string text = ENGINE_TRY(remote.to_ron());
        update_core::ReleaseApply step(package_dir);
        ENGINE_TRY(stage_file_changes(source, package_dir, plan, local_only, step));
        // The local manifest goes in with the files it lists, last.
        const fs::path staged = update_core::staging_path(local_path);
        if (auto written = step.stage_bytes(staged, text); !written) {
            remove_folder(package_dir / TEMP_FOLDER_NAME);
            return update_fail(ErrorCode::IO_WRITE_FAILED,
                               "cannot rewrite the local manifest: " + written.error().message());
        }
        step.swap_in(staged, local_path);
        ENGINE_TRY(commit_changes(package_dir, step));
        applied = true;
    }
    UpdateSummary summary;
    for (const update_core::DeltaFile& file : plan.fetch.files) summary.downloaded.push_back(file.path);
    summary.deleted = plan.removed;
    summary.local_version = local.game_version;
    summary.remote_version = remote.game_version;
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
