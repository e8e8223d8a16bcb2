/*
 * Updates an installation by one of two roads, which differ in the record file that lists what is
 * installed and what is released. `run_plugin_road` builds a PluginSource for the chosen record,
 * wraps it in an update_core road with the key and the path checks, and starts the core's
 * `run_update`, to which the source supplies the installed state, the release, the record to write
 * and the file contents. The caller must already hold the installation; the `perform_update_keyed`
 * that takes a folder gets the hold itself. The outcome's plan then becomes the summary.
 */
#include "plugins/update/file_set.hpp"

#include <dlfcn.h>

#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_replace.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "engine/plugin_api/plugin.hpp"
#include "update_core/cache.hpp"
#include "update_core/journal.hpp"
#include "update_core/update.hpp"

namespace update_plugin {

namespace fs = std::filesystem;

namespace {
namespace manifest_ns = engine_pack::manifest;

// A bare file name has no parent and needs nothing. A folder that already exists is no error for
// create_directories.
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
    // Both paths are canonical by now, so symbolic links do not spoil the comparison. With the
    // root /opt/g, the file /opt/g/bin/x gives "bin/x"; /opt/h/x gives "../h/x", whose first part
    // is "..", and so counts as elsewhere. The root itself gives "." and is refused too.
    const fs::path rel = real.lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || rel == ".") return {};
    return rel.generic_string();
}

fs::path this_program() {
    std::error_code ec;
    // The link names the running executable whatever the current folder is. On failure the empty
    // path makes `path_below` answer empty as well.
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
    // dladdr finds the loaded object that contains this function's own address, so the answer
    // follows the code into whichever library or program it is linked into.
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
    // Since dropped files are removed, the files the running process depends on go on the keep
    // list, with the trust files after them. An empty path means that the file lies outside the
    // installation or could not be found, and is left out.
    for (std::string path :
         {game_program_below(package_dir), library_below(package_dir), plugin_list_below(package_dir)})
        if (!path.empty()) rules.keep.push_back(std::move(path));
    rules.keep.insert(rules.keep.end(), trust_files.begin(), trust_files.end());
    return rules;
}

// With a record file at `record`, the installed release's stamp, for the rollback rule.
void note_record(update_core::InstalledRelease& in, const fs::path& record) {
    // Without a record no stamp is set. An identity that cannot be computed becomes an empty
    // string and does not fail the update.
    if (!entry_exists(record)) return;
    in.stamp = update_core::InstalledRelease::Stamp{in.manifest.built_at,
                                                    update_core::manifest_identity(in.manifest).value_or("")};
}

// The installed release as the local `manifest.ron` records it.
UpdateResult<update_core::InstalledRelease> installed_file_set(const fs::path& local_path) {
    update_core::InstalledRelease in;
    // A manifest that cannot be read or is not UTF-8 leaves `in.manifest` empty, and so without
    // hashes; one that reads but does not parse ends the update with the parser's error.
    if (auto text = engine_core::read_file(local_path); text && engine_core::is_valid_utf8(*text))
        in.manifest = ENGINE_TRY(Manifest::from_ron(*text));
    in.hashes = update_core::hashes_of(in.manifest);
    // A package with no manifest (as `project build` makes one) has no record of its files:
    // those the release lists are hashed where they stand, as the launcher's road does.
    in.hash_installed_files = !entry_exists(local_path);
    note_record(in, local_path);
    return in;
}

// The installed release as the local `start.skm` records it.
UpdateResult<update_core::InstalledRelease> installed_bootstrap(const fs::path& local_path) {
    update_core::InstalledRelease in;
    // An absent or unreadable start.skm leaves the manifest empty, while a malformed one fails the
    // update. Unlike the other road, this one does not ask for installed files to be hashed.
    if (auto bytes = engine_core::read_file(local_path))
        in.manifest = ENGINE_TRY(engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes))).manifest;
    in.hashes = update_core::hashes_of(in.manifest);
    note_record(in, local_path);
    return in;
}

// The source of the plug-in's road, by its record: the two differ in how the record is read and
// written, and the road from `start.skm` also plans each pack entry by entry, which rebuilds it.
class PluginSource final : public update_core::RoadSource {
public:
    // The initialisers build on each other and run in the order the members are declared:
    // `packs()` reads `road_`, `local_path_` needs `record_`, and `rules_` needs both `record_`
    // and `road_`. Moving a member below one that uses it would read it before it is set.
    PluginSource(const fs::path& package_dir, const UpdateOptions& options, PluginRoad road)
        : options_(options),
          road_(road),
          record_(road == PluginRoad::FileSet ? MANIFEST_FILE_NAME : BOOTSTRAP_FILE_NAME),
          local_path_(package_dir / record_),
          rules_(plugin_rules(package_dir, record_, options.trust_files, packs())),
          fetcher_(options.source, options.local_only) {}

    bool packs() const { return road_ == PluginRoad::PackEntry; }

    update_core::PlanRules rules(const Manifest&) const override { return rules_; }

    UpdateResult<update_core::InstalledRelease> installed() override {
        switch (road_) {
            case PluginRoad::FileSet:
                return installed_file_set(local_path_);
            case PluginRoad::PackEntry:
                return installed_bootstrap(local_path_);
        }
        // Both roads return inside the switch, so only a value outside the enum's two gets here.
        engine_core::fault("a plug-in road outside its two");
    }

    UpdateResult<update_core::ReleaseDocument> release() override {
        const Bytes fetched = ENGINE_TRY(fetch_bytes(options_.source, record_, options_.local_only));
        switch (road_) {
            case PluginRoad::FileSet: {
                Manifest remote = ENGINE_TRY(
                    Manifest::from_ron(engine_plugin_api::lossy_text(fetched.data(), fetched.size())));
                // The bytes stay empty on this road, because `records` writes the manifest out
                // anew from its parsed form.
                return update_core::ReleaseDocument{std::move(remote), {}};
            }
            case PluginRoad::PackEntry: {
                Manifest remote = ENGINE_TRY(engine_pack::skm::read_skm(fetched)).manifest;
                // The raw bytes are kept beside the parsed manifest, so that `records` can write
                // back exactly what was fetched.
                return update_core::ReleaseDocument{std::move(remote),
                                                    std::string(fetched.begin(), fetched.end())};
            }
        }
        engine_core::fault("a plug-in road outside its two");
    }

    UpdateResult<std::vector<update_core::RecordFile>> records(
        const update_core::ReleaseDocument& release) override {
        switch (road_) {
            case PluginRoad::FileSet: {
                // The local manifest goes in with the files it lists, last.
                std::string text = ENGINE_TRY(release.manifest.to_ron());
                return std::vector<update_core::RecordFile>{
                    {std::string(record_), std::move(text), "cannot rewrite the local manifest"}};
            }
            case PluginRoad::PackEntry:
                // The fetched bootstrap, unchanged, after the files and packs it lists.
                return std::vector<update_core::RecordFile>{
                    {std::string(record_), release.bytes,
                     "cannot rewrite the local " + std::string(record_)}};
        }
        engine_core::fault("a plug-in road outside its two");
    }

    UpdateResult<void> fetch(std::string_view path, std::uint64_t declared,
                             const update_core::ByteSink& sink) override {
        return fetcher_.fetch(path, declared, sink);
    }

    void fetch_ahead(std::span<const update_core::DeltaFile> upcoming) override {
        fetcher_.fetch_ahead(upcoming);
    }

private:
    // Held by reference, so the options must outlive the source. `run_plugin_road` ensures this by
    // keeping the source local to the call that was given them.
    const UpdateOptions& options_;
    PluginRoad road_;
    std::string_view record_;
    fs::path local_path_;
    update_core::PlanRules rules_;
    SourceFetcher fetcher_;
};

update_core::Road plugin_road(PluginSource& source, const fs::path& package_dir,
                              const UpdateOptions& options) {
    update_core::RoadOptions road;
    road.rollback = update_core::RollbackRule::NewerWhenChanging;
    // Empty when the running program lies outside the folder; then no file is named as the game
    // program.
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
    // `packs` is captured by value, so the check does not depend on the source object. The first
    // bad path ends it with that path's error. Pack names are checked only on the road that plans
    // packs.
    road.check_paths = [packs = source.packs()](const Manifest& release) -> engine_core::Result<void> {
        for (const FileEntry& entry : release.files) ENGINE_TRY(validate_manifest_path(entry.path));
        if (packs)
            for (const auto& entry : release.pack_entries) ENGINE_TRY(validate_manifest_path(entry.pack));
        return {};
    };
    return update_core::Road(source, update_core::TrustConfig{options.key, options.signature_required},
                             std::move(road));
}

}  // namespace

UpdateResult<update_core::RoadOutcome> run_plugin_road(update_core::HeldInstallation& held,
                                                       const UpdateOptions& options, PluginRoad road) {
    PluginSource source(held.root(), options, road);
    update_core::UpdateRequest request;
    request.dry_run = options.dry_run;
    auto outcome = update_core::run_update(held, plugin_road(source, held.root(), options), request);
    // The core's failure carries more than the engine error; only the inner error is passed up,
    // with its fields intact.
    if (!outcome) return std::unexpected(std::move(outcome.error().error));
    return std::move(*outcome);
}

UpdateResult<void> write_file(const fs::path& path, const Bytes& bytes) {
    // The folder has to exist before the write. Either step fails with IO_WRITE_FAILED, and the
    // message tells which one it was.
    ENGINE_TRY(make_parent(path));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = engine_core::write_file_atomically(path, text); !written)
        return update_fail(ErrorCode::IO_WRITE_FAILED,
                           "cannot write " + path.string() + ": " + written.error().message());
    return {};
}

UpdateResult<UpdateSummary> perform_update_keyed(update_core::HeldInstallation& held,
                                                 const UpdateOptions& options) {
    const update_core::RoadOutcome outcome = ENGINE_TRY(run_plugin_road(held, options, PluginRoad::FileSet));
    UpdateSummary summary;
    // The lists come from the plan, so a dry run fills them too, with what would be downloaded and
    // removed. Only `applied` tells whether it was done.
    for (const update_core::DeltaFile& file : outcome.plan.fetch.files)
        summary.downloaded.push_back(file.path);
    summary.deleted = outcome.plan.removed;
    summary.local_version = outcome.installed.manifest.game_version;
    summary.remote_version = outcome.release.manifest.game_version;
    summary.unchanged = outcome.plan.unchanged.size();
    summary.applied = outcome.applied;
    return summary;
}

UpdateResult<UpdateSummary> perform_update_keyed(const fs::path& package_dir, const UpdateOptions& options) {
    // The hold lives in this local until the update has returned. A folder that cannot be held
    // fails here, before the release is fetched.
    update_core::HeldInstallation held = ENGINE_TRY(update_core::hold_installation(package_dir));
    return perform_update_keyed(held, options);
}

}  // namespace update_plugin
