/*
 * Turns a release manifest into the plan of an update: the files to fetch, the paths to remove,
 * the pack entries that differ and the path of the game program. `plan_release` checks the
 * release's paths first, then compares its files with the local hashes, looks for what the
 * installed manifest names and the release drops, checks the launcher block and at last compares
 * the packs. The steps share one `PathChecker`, so a path looked at in one step is answered from
 * memory in the next. The first refusal ends the planning, and the caller gets the error in place
 * of a partial plan.
 */
#include "update_core/plan.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/project/launcher_record.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
namespace pack_ns = engine_pack::pack;
using engine_core::ErrorCode;
using engine_core::fail;

engine_core::EngineError block_refusal(ErrorCode code, std::string_view field, std::string_view name,
                                       std::string_view reason) {
    return engine_core::EngineError(code, "refusing the release's launcher block: its " + std::string(field) +
                                              " " + engine_core::quoted(name) + " " + std::string(reason));
}

// The rule and the links are checked on the name as the launcher reads it, while the refusal
// quotes the name as the block writes it. So "./bin//game" passes as "bin/game", and "../game" is
// refused, since ".." survives the reading.
Result<void> check_block_path(PathChecker& paths, std::string_view field, std::string_view name) {
    if (auto problem = paths.problem(as_launcher_reads(name)))
        return std::unexpected(block_refusal(ErrorCode::UPDATE_PATH_ESCAPE, field, name,
                                             "is no path a released file may have: " + *problem));
    return {};
}

// The distinct packs of the release, in the order they first appear.
std::vector<std::string_view> packs_of(const Manifest& release) {
    // The views point into `release`, which must outlive the returned list.
    std::vector<std::string_view> packs;
    std::unordered_set<std::string_view> seen;
    for (const PackEntry& entry : release.pack_entries)
        if (seen.insert(entry.pack).second) packs.push_back(entry.pack);
    return packs;
}

bool listed(std::span<const std::string> paths, std::string_view path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Every path the release names checked by the rule and against the installation, and against
// each other: each once, none a folder of another, none the road's own.
Result<void> check_release_paths(PathChecker& paths, const Manifest& release,
                                 std::span<const std::string_view> packs, const PlanRules& rules) {
    // Files come first and packs after them, and the loop over `once` relies on it: an index below
    // `release.files.size()` is a file. The packs are already distinct, so a repeat at a later
    // index can only be a pack that is listed as a file too.
    std::vector<std::string_view> named;
    named.reserve(release.files.size() + packs.size());
    for (const FileEntry& file : release.files) named.push_back(file.path);
    named.insert(named.end(), packs.begin(), packs.end());
    for (std::string_view path : named)
        if (auto problem = paths.problem(path)) return std::unexpected(path_refusal(path, *problem));

    std::unordered_set<std::string_view> once;
    once.reserve(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string_view path = named[i];
        if (!once.insert(path).second)
            return std::unexpected(path_refusal(path, i < release.files.size()
                                                          ? "the release lists it twice"
                                                          : "the release lists it as a file and as a pack"));
        if (listed(rules.writes, path))
            return std::unexpected(path_refusal(path, "the update writes it itself"));
    }
    // One entry of a pack twice: the rebuilt pack would hold its name twice, and a reader would get
    // whichever payload the directory's order puts first. Names are compared as the digits they
    // stand for.
    std::unordered_set<std::string> entries;
    entries.reserve(release.pack_entries.size());
    for (const PackEntry& entry : release.pack_entries) {
        // Lowercased, so that "AB12" and "ab12" in one pack count as the same entry. The key joins
        // pack and name with ":", which no pack path contains once the path rule has passed it, so
        // two different pairs cannot make one key.
        std::string name = entry.name_hash;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!entries.insert(entry.pack + ":" + name).second)
            return std::unexpected(
                path_refusal(entry.pack, "the release lists its entry " + name + " twice"));
    }
    // A path that is also a folder of another: one of the two could never be placed.
    std::unordered_map<std::string_view, std::string_view> folders;
    // Each folder is mapped to a path below it: "a/b/c" adds "a" and "a/b". `emplace` keeps the
    // first, so the refusal quotes the earliest path in the list. A second pass is needed because
    // the file "a" may be listed before or after "a/b".
    for (std::string_view path : named)
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1))
            folders.emplace(path.substr(0, slash), path);
    for (std::string_view path : named)
        if (auto below = folders.find(path); below != folders.end())
            return std::unexpected(path_refusal(path, "the release lists it as a file and as a folder of " +
                                                          engine_core::quoted(below->second)));
    for (std::string_view path : named) {
        // Placing a file there would move the whole folder aside.
        if (paths.kind(path) == EntryKind::Folder)
            return std::unexpected(path_refusal(path, "a folder of the installation stands there"));
        // The folder check above looks at the path itself; this one looks at its parents. With an
        // installed file "data", the path "data/x" has no folder to go into.
        if (auto file = paths.file_on_the_way(path))
            return std::unexpected(path_refusal(
                path, engine_core::quoted(*file) + " is a file of the installation, not a folder"));
    }
    return {};
}

// Compares by the hash of each entry's payload, so the pack must already be readable on disk.
// `changed` carries whole entries, while `unchanged` and `removed` carry names alone.
Result<PackPlan> plan_pack(PathChecker& paths, const Manifest& release, std::string_view pack) {
    const pack_ns::RawPack local = ENGINE_TRY(read_local_pack(paths, pack));
    const std::vector<const PackEntry*> entries = release.pack_entries_for(pack);
    PackPlan plan;
    plan.pack = std::string(pack);
    std::unordered_set<std::string_view> names;
    for (const PackEntry* entry : entries) {
        names.insert(entry->name_hash);
        // Both hex strings are parsed before the comparison, so a malformed name or payload hash
        // fails the plan instead of passing for a changed entry.
        auto name = pack_ns::name_hash_from_hex(entry->name_hash);
        if (!name) return std::unexpected(engine_core::EngineError(name.error()));
        auto payload = pack_ns::name_hash_from_hex(entry->blake3);
        if (!payload) return std::unexpected(engine_core::EngineError(payload.error()));
        // An entry the local pack lacks gives null here and goes to `changed`, the same as one
        // whose payload differs.
        const pack_ns::RawEntry* held = local.entry(*name);
        if (held != nullptr && held->payload_hash == *payload)
            plan.unchanged.push_back(entry->name_hash);
        else
            plan.changed.push_back(*entry);
    }
    for (const pack_ns::RawEntry& held : local.entries) {
        std::string hex = pack_ns::name_hash_hex(held.name_hash);
        if (!names.contains(hex)) plan.removed.push_back(std::move(hex));
    }
    return plan;
}

}  // namespace

bool ReleasePlan::has_changes() const {
    return !fetch.files.empty() || !removed.empty() ||
           std::any_of(packs.begin(), packs.end(), [](const PackPlan& p) { return p.has_changes(); });
}

// Takes the hashes from the manifest and reads no file, so a file altered on disk since then still
// counts as the manifest records it.
LocalHashes hashes_of(const Manifest& installed) {
    LocalHashes hashes;
    for (const FileEntry& file : installed.files) hashes.emplace(file.path, file.blake3);
    return hashes;
}

std::string as_launcher_reads(std::string_view name) {
    // An absolute name is kept as it is, so that the path rule still refuses it; dropping its
    // empty first part would turn "/bin/game" into the harmless-looking "bin/game".
    if (name.starts_with('/')) return std::string(name);
    std::string plain;
    std::size_t start = 0;
    // `<=` with `start = slash + 1` ends the loop after the last part: for "a/b" the starts are 0,
    // 2 and 4, and 4 is past the size of 3. An empty name takes one turn and yields an empty
    // string.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view part = name.substr(start, slash - start);
        if (!part.empty() && part != ".") plain += (plain.empty() ? "" : "/") + std::string(part);
        start = slash + 1;
    }
    return plain;
}

// Returns the game's path as the launcher reads it, or an empty string when the release has no
// launcher block. `removed` must already be complete, since a game on that list does not count as
// installed.
Result<std::string> check_launcher_block(PathChecker& paths, const Manifest& manifest,
                                         std::span<const std::string> removed) {
    if (!manifest.launcher_config) return std::string();
    auto config = engine_project::launcher_from_ron(*manifest.launcher_config);
    if (!config)
        return fail(ErrorCode::RECORD_PARSE_FAILED,
                    "refusing the release's launcher block: it does not read: " + config.error().to_string());
    // Comes before `kind`, which expects a path the rule accepts. An empty `game_exe` is refused
    // here too, as an empty path.
    ENGINE_TRY(check_block_path(paths, "game_exe", config->game_exe));
    std::string game = as_launcher_reads(config->game_exe);
    const bool released = manifest.entry(game) != nullptr;
    const EntryKind kind = paths.kind(game);
    std::error_code ec;
    // `kind` does not follow links, so a link needs the second look: `is_regular_file` follows it,
    // and a link to a folder or to nothing is not an installed game.
    const bool installed =
        kind == EntryKind::File || (kind == EntryKind::Link && fs::is_regular_file(paths.root() / game, ec));
    if (!released && (listed(removed, game) || !installed))
        return std::unexpected(block_refusal(ErrorCode::GAME_MISSING, "game_exe", config->game_exe,
                                             "names no file of the release and none installed"));
    // A picture that is not there only costs the launcher a warning; one outside is never opened.
    for (const auto& [field, name] :
         {std::pair{"logo", &config->logo}, std::pair{"background", &config->background}})
        if (!as_launcher_reads(*name).empty()) ENGINE_TRY(check_block_path(paths, field, *name));
    return game;
}

// `join` checks the path again, so a caller that has not run the release check is still refused a
// link on the way.
Result<pack_ns::RawPack> read_local_pack(PathChecker& paths, std::string_view pack) {
    const fs::path path = ENGINE_TRY(paths.join(pack));
    auto bytes = engine_core::read_file(path);
    if (!bytes)
        return fail(ErrorCode::IO_READ_FAILED,
                    "the local pack " + std::string(pack) +
                        " must already exist to update it entry by entry (a new pack ships first as a "
                        "whole file): " +
                        bytes.error().message());
    auto raw = pack_ns::read_raw(engine_pack::as_bytes(*bytes));
    if (!raw) return std::unexpected(engine_core::EngineError(raw.error()));
    return std::move(*raw);
}

namespace {

// Every pack of the release compared entry by entry with the installed one, in the order the
// packs first appear.
Result<std::vector<PackPlan>> plan_packs(PathChecker& paths, const Manifest& release) {
    std::vector<PackPlan> plans;
    for (std::string_view pack : packs_of(release))
        plans.push_back(ENGINE_TRY(plan_pack(paths, release, pack)));
    return plans;
}

}  // namespace

// Makes a fresh checker for this one plan. A caller that passes its own to the other overload
// shares what that checker has already seen.
Result<ReleasePlan> plan_release(const fs::path& root, const Manifest& installed, const LocalHashes& local,
                                 const Manifest& release, const PlanRules& rules) {
    PathChecker paths(root);
    return plan_release(paths, installed, local, release, rules);
}

Result<ReleasePlan> plan_release(PathChecker& paths, const Manifest& installed, const LocalHashes& local,
                                 const Manifest& release, const PlanRules& rules) {
    const std::vector<std::string_view> packs = packs_of(release);
    ENGINE_TRY(check_release_paths(paths, release, packs, rules));

    ReleasePlan plan;
    // `local` alone decides what is fetched; `installed` serves only the removals below. A file
    // with no local hash is fetched just like one whose hash differs.
    for (const FileEntry& file : release.files) {
        auto held = local.find(file.path);
        if (held != local.end() && held->second == file.blake3) {
            plan.unchanged.push_back(file.path);
            continue;
        }
        plan.fetch.files.push_back({file.path, file.blake3, file.size});
        // The sizes are the release's own claims, so the sum stops at the top of its range rather
        // than wrapping round to a small total.
        plan.fetch.total_bytes = saturating_add(plan.fetch.total_bytes, file.size);
    }

    if (rules.remove_dropped) {
        // Holds what must stay, and `drop` adds each path it handles, so a path that `installed`
        // names both as a file and as a pack is dropped once. With "a" and "b" installed and only
        // "b" released, "a" alone is removed.
        std::unordered_set<std::string_view> kept;
        kept.reserve(release.files.size() + packs.size() + installed.files.size());
        for (const FileEntry& file : release.files) kept.insert(file.path);
        kept.insert(packs.begin(), packs.end());
        for (const std::string& path : rules.writes) kept.insert(path);
        // Each installed path the release drops, once; a pack is named only by its entries, so
        // one the release has no entry of is dropped too.
        const auto drop = [&](std::string_view path) -> Result<void> {
            // The updaters' own working files are never the release's to remove.
            if (reserved_name_problem(path) || !kept.insert(path).second) return {};
            // A malformed path in the installed manifest refuses the whole plan, whereas a link
            // problem below only leaves that path out of the removals. Reserved names have to
            // return earlier, because `path_rule` refuses them too and would end the update over
            // them.
            if (auto problem = path_rule(path)) return std::unexpected(path_refusal(path, problem->reason));
            // One that leads through a link is never touched.
            if (!paths.problem(path)) plan.removed.emplace_back(path);
            return {};
        };
        for (const FileEntry& file : installed.files) ENGINE_TRY(drop(file.path));
        for (std::string_view pack : packs_of(installed)) ENGINE_TRY(drop(pack));
        std::vector<std::string> dropped;
        for (const std::string& path : rules.keep)
            if (listed(plan.removed, path)) dropped.push_back(engine_core::quoted(path));
        if (!dropped.empty()) {
            // Joins the quoted names into one phrase: three of them read "a", "b" and "c".
            std::string named = dropped.front();
            for (std::size_t i = 1; i < dropped.size(); ++i)
                named += (i + 1 == dropped.size() ? " and " : ", ") + dropped[i];
            return fail(ErrorCode::GAME_MISSING,
                        "refusing the release: it drops " + named + ", which this update runs from");
        }
    }
    // Runs after the removals are known, since a game program that the release drops and does not
    // replace must be refused although it still stands on disk.
    plan.game_program = ENGINE_TRY(check_launcher_block(paths, release, plan.removed));
    // Without `plan_packs` the local packs are not read and `packs` stays empty, even where the
    // release has entries for them.
    if (rules.plan_packs) plan.packs = ENGINE_TRY(plan_packs(paths, release));
    plan.keep = rules.keep;
    return plan;
}

}  // namespace update_core
