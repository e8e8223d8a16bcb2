#pragma once
// The one apply step of both updaters, the launcher's and the game program's update plug-in: a
// release is checked whole before its first file is fetched, every new file is staged and checked
// before the first one is swapped in, and a swap that fails puts back every file swapped in before
// it. A release refused at any point leaves the installation as it was, with no temporary left.
//
//     auto plan = ENGINE_TRY(plan_release(...));            // every path checked, nothing fetched
//     ReleaseApply step(root);
//     ENGINE_TRY(step.make_parents(target));               // folders a failure takes back
//     ... fetch into `staging`, check it ...
//     step.swap_in(staging, target);
//     step.remove(dropped);
//     if (auto swapped = step.commit(); !swapped) ...      // swapped->target, swapped->error
//
// Until `commit`, nothing installed is touched: a step that goes without committing removes what
// it staged and the folders it made. Each target changes at most once in a step and a step
// commits at most once: a second change of one target would take the first one's kept file, a
// second commit would remove what the first installed, so either is a fault of the caller's
// bookkeeping (the plan refuses every release that would lead there). `commit` flushes the
// staged files, writes the journal of every change (journal.hpp), and keeps each replaced or
// removed file under its name followed by ".old-update" until every change is in; a process that
// dies in between leaves the journal, and the next start (`finish_interrupted_update`) makes the
// installation one whole release again.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "engine/core/error.hpp"

namespace update_core {

using engine_core::Result;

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
    // A target given before is a fault.
    void swap_in(std::filesystem::path staged, std::filesystem::path target);
    // A file to be removed by `commit`; a folder there is removed only when empty, and a failure
    // to remove is no failure of the update. A target given before is a fault.
    void remove(std::filesystem::path target);

    struct SwapFailure {
        std::filesystem::path target;
        std::error_code error;
    };
    // The changes in the order they were given, under the journal. When one cannot be swapped
    // in (a staged file missing, the journal not written), every change before it is taken back,
    // the rest of the staged files are removed, and the failure names the target. A second call
    // is a fault.
    std::expected<void, SwapFailure> commit();

private:
    // The names as plain texts: a release of many files holds one change for each.
    struct Change {
        std::string staged;  // empty: a removal
        std::string target;
        std::string kept;  // the old file while the step runs; empty when none
        bool done = false;
        // As the commit found them before the journal, links not followed.
        std::filesystem::file_status target_status;
        std::filesystem::file_status staged_status;
    };
    void add(Change change);
    void take_back();
    void discard();

    std::filesystem::path root_;
    std::vector<Change> changes_;
    std::unordered_set<std::string> targets_;
    std::vector<std::filesystem::path> made_;          // in the order they were made
    std::unordered_set<std::string> present_folders_;  // parents `make_parents` found or made
    bool committed_ = false;
};

// Where `commit` keeps the file it replaces: `engine_core::old_update_side_name`, the whole name
// followed by ".old-update".
std::filesystem::path kept_path(const std::filesystem::path& target);

}  // namespace update_core
