#include "update_core/apply.hpp"

#include <unistd.h>

#include <algorithm>

#include "engine/core/file_replace.hpp"
#include "engine/core/text.hpp"
#include "engine/project/launcher_record.hpp"
#include "update_core/cache.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/journal.hpp"
#include "update_core/update.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::fail;

engine_core::EngineError block_refusal(ErrorCode code, std::string_view field, std::string_view name,
                                       std::string_view reason) {
    return engine_core::EngineError(code, "refusing the release's launcher block: its " + std::string(field) +
                                              " " + engine_core::quoted(name) + " " + std::string(reason));
}

Result<void> check_block_path(const fs::path& root, std::string_view field, std::string_view name) {
    if (auto problem = installation_path_problem(root, as_launcher_reads(name)))
        return std::unexpected(block_refusal(ErrorCode::UPDATE_PATH_ESCAPE, field, name,
                                             "is no path a released file may have: " + *problem));
    return {};
}

bool entry_present(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return !ec && type != fs::file_type::not_found;
}

}  // namespace

std::string as_launcher_reads(std::string_view name) {
    if (name.starts_with('/')) return std::string(name);
    std::string plain;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view part = name.substr(start, slash - start);
        if (!part.empty() && part != ".") plain += (plain.empty() ? "" : "/") + std::string(part);
        start = slash + 1;
    }
    return plain;
}

Result<void> check_launcher_block(const fs::path& root, const Manifest& manifest,
                                  std::span<const std::string> removed) {
    if (!manifest.launcher_config) return {};
    auto config = engine_project::launcher_from_ron(*manifest.launcher_config);
    if (!config)
        return fail(ErrorCode::RECORD_PARSE_FAILED,
                    "refusing the release's launcher block: it does not read: " + config.error().to_string());
    ENGINE_TRY(check_block_path(root, "game_exe", config->game_exe));
    const std::string game = as_launcher_reads(config->game_exe);
    const bool released = manifest.entry(game) != nullptr;
    const bool dropped = std::find(removed.begin(), removed.end(), game) != removed.end();
    std::error_code ec;
    if (!released && (dropped || !fs::is_regular_file(root / game, ec)))
        return std::unexpected(block_refusal(ErrorCode::GAME_MISSING, "game_exe", config->game_exe,
                                             "names no file of the release and none installed"));
    // A picture that is not there only costs the launcher a warning; one outside is never opened.
    for (const auto& [field, name] :
         {std::pair{"logo", &config->logo}, std::pair{"background", &config->background}})
        if (!as_launcher_reads(*name).empty()) ENGINE_TRY(check_block_path(root, field, *name));
    return {};
}

Result<void> check_release(const fs::path& root, const Manifest& manifest,
                           std::span<const std::string> removed) {
    for (const auto& file : manifest.files) {
        const fs::path target = ENGINE_TRY(safe_join(root, file.path));
        // Placing a file there would move the whole folder aside.
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(target, ec)))
            return fail(ErrorCode::UPDATE_PATH_ESCAPE, "refusing the update path " +
                                                           engine_core::quoted(file.path) +
                                                           ": a folder of the installation stands there");
    }
    for (const auto& entry : manifest.pack_entries) ENGINE_TRY(safe_join(root, entry.pack));
    return check_launcher_block(root, manifest, removed);
}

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

void ReleaseApply::swap_in(fs::path staged, fs::path target) {
    changes_.push_back({std::move(staged), std::move(target), {}, false});
}

void ReleaseApply::remove(fs::path target) {
    changes_.push_back({{}, std::move(target), {}, false});
}

std::expected<void, ReleaseApply::SwapFailure> ReleaseApply::commit() {
    committed_ = true;
    // Every change is known before the first one begins, so that the journal names them all.
    Journal journal;
    std::vector<fs::path> staged_folders;
    const auto relative = [&](const fs::path& path) { return path.lexically_relative(root_).generic_string(); };
    for (Change& change : changes_) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(change.target, ec);
        const bool present = !ec && status.type() != fs::file_type::not_found;
        const bool folder = present && fs::is_directory(status);
        if (!change.staged.empty() && !entry_present(change.staged)) {
            discard();
            return std::unexpected(
                SwapFailure{change.target, std::make_error_code(std::errc::no_such_file_or_directory)});
        }
        if (!change.staged.empty()) staged_folders.push_back(change.staged.parent_path());
        if (!present && change.staged.empty()) continue;
        if (present && !folder) change.kept = kept_path(change.target);
        journal.changes.push_back({relative(change.target), change.staged.empty() ? "" : relative(change.staged),
                                   change.kept.empty() ? "" : relative(change.kept),
                                   folder && change.staged.empty()});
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
            fs::remove(change.kept, ec);
            fs::rename(change.target, change.kept, ec);
            if (ec) {
                change.kept.clear();
                continue;
            }
            change.done = true;
            continue;
        }
        // The old file stays reachable under a second name until every change is in.
        if (!change.kept.empty()) {
            fs::remove(change.kept, ec);
            if (::link(change.target.c_str(), change.kept.c_str()) != 0) {
                ec.clear();
                fs::copy_file(change.target, change.kept, fs::copy_options::overwrite_existing, ec);
                if (ec) {
                    take_back();
                    open->remove();
                    return std::unexpected(SwapFailure{change.target, ec});
                }
            }
        }
        std::expected<void, std::error_code> placed;
        if (auto injected = fault_hook::at(fault_hook::Point::Rename, change.target))
            placed = std::unexpected(*injected);
        else
            placed = engine_core::replace_in_place(change.staged, change.target);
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
    // The renames reach the disk before the side files that could take them back go.
    const fs::path roots[] = {root_};
    (void)flush_file_systems(roots);
    (void)fault_hook::at(fault_hook::Point::Cleanup, root_);
    for (const Change& change : changes_) {
        std::error_code ignored;
        if (!change.kept.empty()) fs::remove(change.kept, ignored);
    }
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
