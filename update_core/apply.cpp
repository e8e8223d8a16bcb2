#include "update_core/apply.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "engine/core/fault.hpp"
#include "engine/core/file_replace.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/journal.hpp"
#include "update_core/update.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;

bool entry_present(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return !ec && type != fs::file_type::not_found;
}

// The side names are swept before every update, so they are nearly always free; an entry found
// at one is removed and the link made again.
bool link_aside(const fs::path& target, const fs::path& side) {
    if (::link(target.c_str(), side.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
    std::error_code ignored;
    fs::remove(side, ignored);
    return ::link(target.c_str(), side.c_str()) == 0;
}

// The side files of a swap that is in, removed. Removing a file frees its blocks, and a file
// system that discards freed blocks waits for the disk at each one: a few removals run at once
// so that those waits overlap, instead of one after the other for every replaced file.
void remove_side_files(const std::vector<const std::string*>& sides) {
    constexpr std::size_t FILES_A_THREAD = 64, MOST_THREADS = 8;
    const std::size_t threads = std::min(MOST_THREADS, sides.size() / FILES_A_THREAD);
    std::atomic<std::size_t> next{0};
    const auto remove_some = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < sides.size();)
            (void)::unlink(sides[i]->c_str());
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    try {
        for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back(remove_some);
    } catch (const std::system_error&) {
        // No thread to be had: this one removes them all.
    }
    remove_some();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

fs::path kept_path(const fs::path& target) {
    return engine_core::old_update_side_name(target);
}

ReleaseApply::~ReleaseApply() {
    if (!committed_) discard();
}

std::expected<void, std::error_code> ReleaseApply::make_parents(const fs::path& path) {
    // A folder made or found before is there still: the step alone changes the installation.
    if (present_folders_.contains(path.parent_path().string())) return {};
    std::vector<fs::path> missing;
    for (fs::path folder = path.parent_path(); !folder.empty() && !entry_present(folder);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        if (!fs::create_directory(*it, ec) && ec) return std::unexpected(ec);
        made_.push_back(*it);
    }
    present_folders_.insert(path.parent_path().string());
    return {};
}

std::expected<void, std::error_code> ReleaseApply::stage_bytes(const fs::path& staging,
                                                               std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto written = write_staged_file(staging, std::vector<std::uint8_t>(data, data + bytes.size()));
    if (!written) {
        std::error_code ignored;
        fs::remove(staging, ignored);
    }
    return written;
}

void ReleaseApply::add(Change change) {
    if (committed_) engine_core::fault("a release step is given a change after its commit");
    if (!targets_.insert(change.target).second)
        engine_core::fault("a release step is given a second change of " + change.target);
    changes_.push_back(std::move(change));
}

void ReleaseApply::swap_in(fs::path staged, fs::path target) {
    add({std::move(staged).string(), std::move(target).string(), {}, false, {}, {}});
}

void ReleaseApply::remove(fs::path target) {
    add({{}, std::move(target).string(), {}, false, {}, {}});
}

std::expected<void, ReleaseApply::SwapFailure> ReleaseApply::commit() {
    if (committed_) engine_core::fault("a release step is committed twice");
    committed_ = true;
    // Every change is known before the first one begins, so that the journal names them all.
    Journal journal;
    std::vector<fs::path> staged_folders;
    std::unordered_set<std::string> named_folders;
    const auto relative = [&](const fs::path& path) {
        return path.lexically_relative(root_).generic_string();
    };
    for (Change& change : changes_) {
        std::error_code ec;
        change.target_status = fs::symlink_status(change.target, ec);
        const bool present = !ec && change.target_status.type() != fs::file_type::not_found;
        const bool folder = present && fs::is_directory(change.target_status);
        if (!change.staged.empty()) {
            change.staged_status = fs::symlink_status(change.staged, ec);
            if (ec || change.staged_status.type() == fs::file_type::not_found) {
                discard();
                return std::unexpected(
                    SwapFailure{change.target, std::make_error_code(std::errc::no_such_file_or_directory)});
            }
        }
        // Each folder once, however the release orders its files.
        if (!change.staged.empty()) {
            fs::path folder_of_staged = fs::path(change.staged).parent_path();
            if (named_folders.insert(folder_of_staged.string()).second)
                staged_folders.push_back(std::move(folder_of_staged));
        }
        if (!present && change.staged.empty()) continue;
        if (present && !folder) change.kept = kept_path(change.target).string();
        journal.changes.push_back(
            {relative(change.target), change.staged.empty() ? "" : relative(change.staged),
             change.kept.empty() ? "" : relative(change.kept), folder && change.staged.empty()});
    }
    for (const fs::path& folder : made_) journal.made.push_back(relative(folder));
    const auto failed_before_any = [&](const fs::path& target, std::error_code ec) {
        for (Change& change : changes_) change.kept.clear();
        discard();
        return std::unexpected(SwapFailure{target, ec});
    };
    // The staged bytes reach the disk before the journal that names them, all in one flush.
    if (auto flushed = flush_file_systems(staged_folders); !flushed)
        return failed_before_any(root_, flushed.error());
    auto open = OpenJournal::write(root_, journal);
    if (!open) return failed_before_any(root_ / JOURNAL_FILE_NAME, open.error());

    for (Change& change : changes_) {
        if (change.staged.empty() && change.kept.empty()) {
            // A removal of a folder, or of nothing.
            std::error_code ignored;
            fs::remove(change.target, ignored);
            continue;
        }
        if (auto injected = fault_hook::at(fault_hook::Point::Swap, change.target)) {
            change.kept.clear();
            take_back();
            open->remove();
            return std::unexpected(SwapFailure{change.target, *injected});
        }
        std::error_code ec;
        if (change.staged.empty()) {
            // A removal: the file moves aside and goes for good once every change is in.
            if (!engine_core::rename_replacing(change.target, change.kept, ec)) {
                change.kept.clear();
                continue;
            }
            change.done = true;
            continue;
        }
        // The old file stays reachable under a second name until every change is in.
        if (!change.kept.empty() && !link_aside(change.target, change.kept)) {
            fs::copy_file(change.target, change.kept, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                take_back();
                open->remove();
                return std::unexpected(SwapFailure{change.target, ec});
            }
        }
        std::expected<void, std::error_code> placed;
        if (auto injected = fault_hook::at(fault_hook::Point::Rename, change.target))
            placed = std::unexpected(*injected);
        else
            placed = engine_core::replace_in_place(change.staged, change.target,
                                                   {change.staged_status, change.target_status});
        if (!placed) {
            std::error_code ignored;
            if (!change.kept.empty()) fs::remove(change.kept, ignored);
            change.kept.clear();
            take_back();
            open->remove();
            return std::unexpected(SwapFailure{change.target, placed.error()});
        }
        change.done = true;
    }
    // The renames, and the journal that says they are all in, reach the disk before the side
    // files that could take them back go.
    open->mark_forward(std::move(journal));
    const fs::path roots[] = {root_};
    (void)flush_file_systems(roots);
    (void)fault_hook::at(fault_hook::Point::Cleanup, root_);
    std::vector<const std::string*> sides;
    for (const Change& change : changes_)
        if (!change.kept.empty()) sides.push_back(&change.kept);
    remove_side_files(sides);
    open->remove();
    return {};
}

void ReleaseApply::take_back() {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        std::error_code ignored;
        if (it->done) {
            if (!it->kept.empty())
                fs::rename(it->kept, it->target, ignored);
            else
                fs::remove(it->target, ignored);
        } else if (!it->kept.empty()) {
            fs::remove(it->kept, ignored);
        }
    }
    discard();
}

void ReleaseApply::discard() {
    std::error_code ignored;
    for (const Change& change : changes_)
        if (!change.staged.empty() && !change.done) fs::remove(change.staged, ignored);
    // Folders were made top down, so in reverse the deepest go first; one that holds something stays.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ignored);
    made_.clear();
}

}  // namespace update_core
