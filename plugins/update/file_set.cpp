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

namespace fs = std::filesystem;

namespace {
namespace manifest_ns = engine_pack::manifest;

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

}  // namespace

void note_record(update_core::InstalledRelease& in, const fs::path& record) {
    if (!entry_exists(record)) return;
    in.stamp = update_core::InstalledRelease::Stamp{in.manifest.built_at,
                                                    update_core::manifest_identity(in.manifest).value_or("")};
}

update_core::Road plugin_road(const fs::path& package_dir, const UpdateOptions& options,
                              update_core::FileFetcher& fetcher, std::string_view record, bool packs) {
    update_core::Road road;
    road.rules = [rules = plugin_rules(package_dir, record, options.trust_files, packs)](const Manifest&) {
        return rules;
    };
    road.trust = update_core::TrustConfig{options.key, options.signature_required};
    road.rollback = update_core::RollbackRule::NewerWhenChanging;
    road.game_program = game_program_below(package_dir);
    road.texts = {
        [](std::string_view path, std::string_view got, std::string_view promised) {
            return "downloaded '" + std::string(path) + "' hashes to " + std::string(got) +
                   " but the remote manifest promised " + std::string(promised) + "; nothing was swapped in";
        },
        [](const fs::path& target, const std::error_code& error) {
            return "cannot swap " + target.string() + " into place: " + error.message();
        },
    };
    road.fetcher = &fetcher;
    road.check_paths = [packs](const Manifest& release) -> engine_core::Result<void> {
        for (const FileEntry& entry : release.files) ENGINE_TRY(validate_manifest_path(entry.path));
        if (packs)
            for (const auto& entry : release.pack_entries) ENGINE_TRY(validate_manifest_path(entry.pack));
        return {};
    };
    return road;
}

UpdateResult<void> write_file(const fs::path& path, const Bytes& bytes) {
    ENGINE_TRY(make_parent(path));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = engine_core::write_file_atomically(path, text); !written)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot write " + path.string() + ": " + written.error().message());
    return {};
}

UpdateResult<UpdateSummary> perform_update_keyed(update_core::HeldInstallation& held,
                                                 const UpdateOptions& options) {
    const fs::path& package_dir = held.root();
    const fs::path local_path = package_dir / MANIFEST_FILE_NAME;
    SourceFetcher fetcher(options.source, options.local_only);
    update_core::Road road = plugin_road(package_dir, options, fetcher, MANIFEST_FILE_NAME, false);
    road.installed = [&]() -> engine_core::Result<update_core::InstalledRelease> {
        update_core::InstalledRelease in;
        if (auto text = engine_core::read_file(local_path); text && engine_core::is_valid_utf8(*text))
            in.manifest = ENGINE_TRY(Manifest::from_ron(*text));
        in.hashes = update_core::hashes_of(in.manifest);
        // A package with no manifest (as `project build` makes one) has no record of its files:
        // those the release lists are hashed where they stand, as the launcher's road does.
        in.hash_installed_files = !entry_exists(local_path);
        note_record(in, local_path);
        return in;
    };
    road.release = [&]() -> engine_core::Result<update_core::ReleaseDocument> {
        const Bytes fetched = ENGINE_TRY(fetch_bytes(options.source, MANIFEST_FILE_NAME, options.local_only));
        Manifest remote =
            ENGINE_TRY(Manifest::from_ron(engine_plugin_api::lossy_text(fetched.data(), fetched.size())));
        return update_core::ReleaseDocument{std::move(remote), {}};
    };
    road.records = [&](const update_core::ReleaseDocument& release)
        -> engine_core::Result<std::vector<update_core::RecordFile>> {
        // The local manifest goes in with the files it lists, last.
        std::string text = ENGINE_TRY(release.manifest.to_ron());
        return std::vector<update_core::RecordFile>{
            {std::string(MANIFEST_FILE_NAME), std::move(text), "cannot rewrite the local manifest"}};
    };
    update_core::UpdateRequest request;
    request.dry_run = options.dry_run;
    auto outcome = update_core::run_update(held, road, request);
    if (!outcome) return std::unexpected(UpdateError(outcome.error().error));
    UpdateSummary summary;
    for (const update_core::DeltaFile& file : outcome->plan.fetch.files)
        summary.downloaded.push_back(file.path);
    summary.deleted = outcome->plan.removed;
    summary.local_version = outcome->installed.manifest.game_version;
    summary.remote_version = outcome->release.manifest.game_version;
    summary.unchanged = outcome->plan.unchanged.size();
    summary.applied = outcome->applied;
    return summary;
}

UpdateResult<UpdateSummary> perform_update_keyed(const fs::path& package_dir, const UpdateOptions& options) {
    update_core::HeldInstallation held = ENGINE_TRY(update_core::hold_installation(package_dir));
    return perform_update_keyed(held, options);
}

}  // namespace update_plugin
