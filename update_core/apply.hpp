#pragma once
// The one apply step of both updaters, the launcher's and the game program's update plug-in: a
// release is checked whole before its first file is fetched, every new file is staged and checked
// before the first one is swapped in, and a swap that fails puts back every file swapped in before
// it. A release refused at any point leaves the installation as it was, with no temporary left.
//
//     ENGINE_TRY(check_release(root, manifest, removed));  // paths, working names, launcher block
//     ReleaseApply step(root);
//     ENGINE_TRY(step.make_parents(target));               // folders a failure takes back
//     ... fetch into `staging`, check it ...
//     step.swap_in(staging, target);
//     step.remove(dropped);
//     if (auto swapped = step.commit(); !swapped) ...      // swapped->target, swapped->error
//
// Until `commit`, nothing installed is touched: a step that goes without committing removes what
// it staged and the folders it made. `commit` flushes the staged files, writes the journal of
// every change (journal.hpp), and keeps each replaced or removed file under its name followed by
// ".old-update" until every change is in; a process that dies in between leaves the journal, and
// the next start (`finish_interrupted_update`) makes the installation one whole release again.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/manifest.hpp"

namespace update_core {

using engine_core::Result;
using engine_pack::manifest::Manifest;

// Everything a release can fail before anything is fetched: each released file and each pack by
// the path rule of the installation (`safe_join`: no link on its way, no working name of the
// updaters), and the launcher block (`check_launcher_block`). `removed` are the manifest paths
// the update drops from the installation.
Result<void> check_release(const std::filesystem::path& root, const Manifest& manifest,
                           std::span<const std::string> removed = {});

// A file name of the launcher block as the launcher reads it: "." parts and empty parts mean
// nothing, an absolute name stays absolute (and the path rule refuses it).
std::string as_launcher_reads(std::string_view name);

// The launcher block of a release, when it carries one, must read as a launcher configuration,
// and every file it names must be a path a released file may have: relative, inside the
// installation, no link on its way ("." parts and doubled slashes, which the launcher skips, are
// skipped here too). The game program must be a file of the release, or one installed that the
// update does not remove (GAME_MISSING otherwise): a release that names another would stop every
// later start of the launcher before it looks for an update that could mend it.
Result<void> check_launcher_block(const std::filesystem::path& root, const Manifest& manifest,
                                  std::span<const std::string> removed = {});

class ReleaseApply {
public:
    explicit ReleaseApply(std::filesystem::path root) : root_(std::move(root)) {}
    ReleaseApply(const ReleaseApply&) = delete;
    ReleaseApply& operator=(const ReleaseApply&) = delete;
    // Anything staged and not committed is removed, with the folders the step made.
    ~ReleaseApply();

    // The missing folders above `path`, made and remembered so that a failure takes them back.
    std::expected<void, std::error_code> make_parents(const std::filesystem::path& path);
    // The whole bytes written to `staging` (an entry already there removed first); `commit`
    // flushes them.
    std::expected<void, std::error_code> stage_bytes(const std::filesystem::path& staging,
                                                     std::string_view bytes);
    // A complete staged file, to be swapped over `target` by `commit`; from now on the step owns it.
    void swap_in(std::filesystem::path staged, std::filesystem::path target);
    // A file to be removed by `commit`; a folder there is removed only when empty, and a failure
    // to remove is no failure of the update.
    void remove(std::filesystem::path target);

    struct SwapFailure {
        std::filesystem::path target;
        std::error_code error;
    };
    // The changes in the order they were given, under the journal. When one cannot be swapped
    // in (a staged file missing, the journal not written), every change before it is taken back,
    // the rest of the staged files are removed, and the failure names the target. At most once.
    std::expected<void, SwapFailure> commit();

private:
    struct Change {
        std::filesystem::path staged;  // empty: a removal
        std::filesystem::path target;
        std::filesystem::path kept;  // the old file while the step runs; empty when none
        bool done = false;
    };
    void take_back();
    void discard();

    std::filesystem::path root_;
    std::vector<Change> changes_;
    std::vector<std::filesystem::path> made_;  // in the order they were made
    bool committed_ = false;
};

// Where `commit` keeps the file it replaces: the whole name followed by ".old-update".
std::filesystem::path kept_path(const std::filesystem::path& target);

}  // namespace update_core
