#pragma once
// The plan of an update, worked out whole from the installation as it stands and a release whose
// signature and build stamp were checked, before the first byte is fetched. Every road that
// applies a release (the launcher's updater, the update plug-in from `manifest.ron` and from
// `start.skm`) plans here and differs only in its `PlanRules`.
//
//     PlanRules rules{.remove_dropped = true, .plan_packs = true, .writes = {"start.skm"},
//                     .keep = {"kalmor", "plugins/engine_plugin_update.so", "plugins/plugins.ron"}};
//     auto plan = plan_release(root, installed, hashes_of(installed), release, rules);
//     // plan->fetch, plan->packs, plan->removed: all an update may do, every path checked
//
// The plan refuses, naming the entries, what no road can apply whole: a path the path rule or
// the installation refuses (a link on its way, a folder standing where a file goes, a file where
// a folder must go), a path listed twice or that the road writes itself, a path that is a folder
// of another path of the release, a removal of what the update runs from (GAME_MISSING), and a
// launcher block that would stop the launcher. Costs: one `lstat` per path and per folder on the
// way, hash lookups for the rest; each installed pack that the release updates entry by entry is
// read once.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/manifest.hpp"
#include "engine/pack/pack.hpp"
#include "update_core/cache.hpp"
#include "update_core/paths.hpp"
#include "update_core/update.hpp"

namespace update_core {

using engine_pack::manifest::PackEntry;

// One pack of the release, compared entry by entry with the installed pack.
struct PackPlan {
    std::string pack;
    std::vector<PackEntry> changed;      // to fetch, manifest order
    std::vector<std::string> unchanged;  // name hash texts the installed pack already holds, manifest order
    std::vector<std::string> removed;    // lower-case name hashes the release drops, installed pack order
    bool has_changes() const { return !changed.empty() || !removed.empty(); }
    bool operator==(const PackPlan&) const = default;
};

struct ReleasePlan {
    DeltaPlan fetch;                     // every file to fetch, release order, declared size and hash
    std::vector<std::string> unchanged;  // released files already current, release order
    std::vector<PackPlan> packs;         // every pack of the release, first-appearance order
    std::vector<std::string> removed;    // installed files the release drops, installed order
    std::string game_program;            // the launcher block's game program; empty with no block
    std::vector<std::string> keep;       // what the update runs from, never removed
    bool has_changes() const;
};

struct PlanRules {
    // Files the installed release lists and this one does not are removed (the plug-in's roads);
    // otherwise they stay (the launcher's).
    bool remove_dropped = false;
    // Each pack is compared entry by entry with the installed one, which must exist; otherwise
    // packs are left to another road and only their paths are checked.
    bool plan_packs = false;
    // Paths the road writes itself after the files (its record of the release): no release file
    // may have them, and none is removed.
    std::vector<std::string> writes;
    // Manifest paths the update runs from: a release that would remove one is refused.
    std::vector<std::string> keep;
};

// Path to hash of the installed release's files, as its manifest lists them (the first entry of
// a path counts, as `Manifest::entry` finds it).
LocalHashes hashes_of(const Manifest& installed);

// The whole plan. `installed` is the release in place (empty when none), `local` the hash of each
// installed file by path.
Result<ReleasePlan> plan_release(const std::filesystem::path& root, const Manifest& installed,
                                 const LocalHashes& local, const Manifest& release, const PlanRules& rules);
// The same through a checker that has already looked at the installation.
Result<ReleasePlan> plan_release(PathChecker& paths, const Manifest& installed, const LocalHashes& local,
                                 const Manifest& release, const PlanRules& rules);

// The installed pack, which must exist already: read by the plan and again by the update's rebuild.
Result<engine_pack::pack::RawPack> read_local_pack(PathChecker& paths, std::string_view pack);

// A file name of the launcher block as the launcher reads it: "." parts and empty parts mean
// nothing, an absolute name stays absolute (and the path rule refuses it).
std::string as_launcher_reads(std::string_view name);

// The launcher block of a release, when it carries one, must read as a launcher configuration,
// and every file it names must be a path a released file may have: relative, inside the
// installation, no link on its way ("." parts and doubled slashes, which the launcher skips, are
// skipped here too). The game program must be a file of the release, or one installed that the
// update does not remove (GAME_MISSING otherwise): a release that names another would stop every
// later start of the launcher before it looks for an update that could mend it. Its game program
// as the launcher reads it, empty with no block.
Result<std::string> check_launcher_block(PathChecker& paths, const Manifest& manifest,
                                         std::span<const std::string> removed = {});

}  // namespace update_core
