#pragma once
// The one update entry of every road (the launcher's updater, the update plug-in from
// `manifest.ron` and from `start.skm`): the steps of an update in one place, each road given as a
// `Road`, a description of what differs (its plan rules, its trust and rollback rule, its release
// document, the record of the installed release it reads and writes, and its fetcher).
//
//     auto held = ENGINE_TRY(hold_installation(root));     // the lock, then the recovery
//     if (held.finished()) log(held.finished()->text());
//     auto outcome = run_update(held, road, {.dry_run = false});
//
// The steps, in order: the installation lock (held until `held` goes, `launch` and the game start
// take it too); the recovery of a killed update; the installed release as the road records it; the
// release document; its signature; the plan (`plan_release`), whole before any fetch, with the
// rollback rule before it (`Stamp`) or after it (`NewerWhenChanging`, which asks whether anything
// changes); then, when there is work and no dry run, every file and pack entry fetched and
// checked into a staging file beside its target (`staging_path`), the road's records after them,
// the removals, and one `ReleaseApply` commit. Anything refused or failed before the commit
// leaves the installation as it was, with no working file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "update_core/cache.hpp"
#include "update_core/journal.hpp"
#include "update_core/lock.hpp"
#include "update_core/plan.hpp"
#include "update_core/update.hpp"

namespace update_core {

// The installation locked for one update, with what its recovery finished.
class HeldInstallation {
public:
    const std::filesystem::path& root() const { return root_; }
    // What a killed update left and the recovery finished; nothing when there was none.
    const std::optional<FinishedUpdate>& finished() const { return finished_; }

private:
    friend Result<HeldInstallation> hold_installation(const std::filesystem::path& root);
    HeldInstallation(std::filesystem::path root, InstallationLock lock,
                     std::optional<FinishedUpdate> finished)
        : root_(std::move(root)), lock_(std::move(lock)), finished_(std::move(finished)) {}
    std::filesystem::path root_;
    InstallationLock lock_;
    std::optional<FinishedUpdate> finished_;
};

// The installation lock, then `finish_interrupted_update` under it: the one way to recover.
Result<HeldInstallation> hold_installation(const std::filesystem::path& root);

// A running game's hold of its installation (`InstallationLock::take_shared`), with what the
// recovery finished before it: every start of the game takes it first and keeps it to its end.
class GameHold {
public:
    const std::optional<FinishedUpdate>& finished() const { return finished_; }
    // For a child that keeps the hold for its life (`InstallationLock::descriptor`).
    int descriptor() const { return lock_.descriptor(); }

private:
    friend Result<GameHold> hold_for_game(const std::filesystem::path& root);
    GameHold(InstallationLock lock, std::optional<FinishedUpdate> finished)
        : lock_(std::move(lock)), finished_(std::move(finished)) {}
    InstallationLock lock_;
    std::optional<FinishedUpdate> finished_;
};

// The installation held shared for a game; with no journal that costs one look beyond the lock.
// A journal there is finished as `hold_installation` does (its words when it cannot be), under
// the lock held whole, before the shared hold is taken again.
Result<GameHold> hold_for_game(const std::filesystem::path& root);

// A release document as fetched, and the release it carries.
struct ReleaseDocument {
    Manifest manifest;
    std::string bytes;
};

// The release in place as the road records it.
struct InstalledRelease {
    Manifest manifest;   // what the plan removes dropped files from; empty: none
    LocalHashes hashes;  // path to hash of the installed files
    // No hashes recorded: the installed files the release lists are hashed.
    bool hash_installed_files = false;
    // The record's build stamp and release, for the rollback rule; none: no rule applies.
    struct Stamp {
        std::uint64_t built_at = 0;
        std::string identity;
    };
    std::optional<Stamp> stamp;
    std::optional<std::string> applied;  // the release the record says was applied whole
};

enum class RollbackRule : std::uint8_t {
    // `check_build_stamp` against the record, whether or not anything changes.
    Stamp,
    // A release that changes anything must be newer than the recorded one.
    NewerWhenChanging,
};

// A file the road writes after the release's files, as its record of the release.
struct RecordFile {
    std::string path;  // manifest path
    std::string bytes;
    std::string failure;  // the beginning of the message should it not be staged
};

// The texts that differ between the roads.
struct RoadTexts {
    std::string (*hash_mismatch)(std::string_view path, std::string_view got, std::string_view promised);
    std::string (*cannot_place)(const std::filesystem::path& target, const std::error_code& error);
};

struct Road {
    // The road's rules for this release.
    std::function<PlanRules(const Manifest& release)> rules;
    TrustConfig trust;
    RollbackRule rollback = RollbackRule::Stamp;
    // The release is written again even when no file changes, so that it counts as recorded.
    bool record_unchanged = false;
    // The game program's manifest path: made executable should it arrive new.
    std::string game_program;
    RoadTexts texts;
    FileFetcher* fetcher = nullptr;  // the released files and the pack entries' blobs
    // Read before the release is fetched; none: nothing installed.
    std::function<Result<InstalledRelease>()> installed;
    std::function<Result<ReleaseDocument>()> release;
    // The road's own refusal of a release path, before the plan's; may be empty.
    std::function<Result<void>(const Manifest&)> check_paths;
    // In the order they are swapped in, after the files.
    std::function<Result<std::vector<RecordFile>>(const ReleaseDocument&)> records;
};

struct RoadOutcome {
    InstalledRelease installed;
    ReleaseDocument release;
    ReleasePlan plan;
    bool current = false;  // the record already names this very release
    bool work = false;     // something to write
    bool stopped = false;  // the caller's `go_on` said no
    bool applied = false;  // the release was committed
};

// The failures, by the step they come from.
enum class RoadStep : std::uint8_t { Fetch, Plan, Apply };
struct RoadFailure {
    RoadStep step;
    engine_core::EngineError error;
};

struct UpdateRequest {
    bool dry_run = false;
    // Seen once the plan stands, before anything is fetched: false stops there.
    std::function<bool(const RoadOutcome&)> go_on;
    // The files in the order to fetch them; must be the plan's own, each once (INVALID_ARGUMENT
    // otherwise, before anything is fetched).
    std::function<DeltaPlan(const DeltaPlan&)> order;
    ProgressCallback progress;
};

std::expected<RoadOutcome, RoadFailure> run_update(HeldInstallation& held, const Road& road,
                                                   const UpdateRequest& request);

// The launcher's road: the installed release from the cache (or, without one, the build stamp of
// the installed `start.skm` and the installed files hashed), nothing removed, packs left to the
// update plug-in, and the release's folded files, its `start.skm` and the cache written after
// its files. `release` fetches the release; nothing is fetched without it.
Road launcher_road(const std::filesystem::path& root, const TrustConfig& trust, std::string game_program,
                   FileFetcher& fetcher, std::function<Result<ReleaseDocument>()> release);

// A pack entry's blob: its 12-byte nonce, then the enciphered payload.
inline constexpr std::size_t PACK_NONCE_SIZE = 12;
// "eintraege/" + pack path + "/" + payload hash.
std::string entry_blob_name(std::string_view pack, std::string_view blake3);

}  // namespace update_core
