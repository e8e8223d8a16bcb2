#include "update_core/apply.hpp"

#include <unistd.h>

#include <algorithm>

#include "engine/core/fault.hpp"
#include "engine/core/file_replace.hpp"
#include "update_core/update.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;

bool entry_present(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return !ec && type != fs::file_type::not_found;
}

}  // namespace

fs::path kept_path(const fs::path& target) {
    return target.parent_path() / (target.filename().string() + ".old-update");
}

ReleaseApply::~ReleaseApply() {
    if (!committed_) discard();
}

std::expected<void, std::error_code> ReleaseApply::make_parents(const fs::path& path) {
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
    if (!targets_.insert(change.target.string()).second)
        engine_core::fault("a release step is given a second change of " + change.target.string());
    changes_.push_back(std::move(change));
}

void ReleaseApply::swap_in(fs::path staged, fs::path target) {
    add({std::move(staged), std::move(target), {}, false});
}

void ReleaseApply::remove(fs::path target) {
    add({{}, std::move(target), {}, false});
}

std::expected<void, ReleaseApply::SwapFailure> ReleaseApply::commit() {
    if (committed_) engine_core::fault("a release step is committed twice");
    committed_ = true;
    for (Change& change : changes_) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(change.target, ec);
        const bool present = !ec && status.type() != fs::file_type::not_found;
        if (change.staged.empty()) {
            // A removal: the file moves aside and goes for good once every change is in.
            if (!present) continue;
            if (fs::is_directory(status)) {
                fs::remove(change.target, ec);
                continue;
            }
            const fs::path kept = kept_path(change.target);
            fs::remove(kept, ec);
            fs::rename(change.target, kept, ec);
            if (!ec) {
                change.kept = kept;
                change.done = true;
            }
            continue;
        }
        // The old file stays reachable under a second name until every change is in.
        if (present && !fs::is_directory(status)) {
            const fs::path kept = kept_path(change.target);
            fs::remove(kept, ec);
            if (::link(change.target.c_str(), kept.c_str()) != 0) {
                ec.clear();
                fs::copy_file(change.target, kept, fs::copy_options::overwrite_existing, ec);
                if (ec) {
                    take_back();
                    return std::unexpected(SwapFailure{change.target, ec});
                }
            }
            change.kept = kept;
        }
        if (auto placed = engine_core::replace_in_place(change.staged, change.target); !placed) {
            if (!change.kept.empty()) fs::remove(change.kept, ec);
            change.kept.clear();
            take_back();
            return std::unexpected(SwapFailure{change.target, placed.error()});
        }
        change.done = true;
    }
    for (const Change& change : changes_) {
        std::error_code ignored;
        if (!change.kept.empty()) fs::remove(change.kept, ignored);
    }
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
