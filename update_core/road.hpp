#pragma once
// The one update entry of every road (the launcher's updater, the update plug-in from
// `manifest.ron` and from `start.skm`): the steps of an update in one place, each road given as a
// `Road`, made of the parts no road goes without (its `RoadSource` and its trust) and of options
// that have a default (`RoadOptions`).
//
//     auto held = ENGINE_TRY(hold_installation(root));     // the lock, then the recovery
//     if (held.finished()) log(held.finished()->text());
//     MySource source(...);                                // a `RoadSource`, every part given
//     auto outcome = run_update(held, Road(source, trust), {.dry_run = false});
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
#include <string_view>
#include <system_error>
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

// The wording of the two failures that differ between the roads; `RoadTexts` takes these by default.
std::string hash_mismatch_text(std::string_view path, std::string_view got, std::string_view promised);
std::string cannot_place_text(const std::filesystem::path& target, const std::error_code& error);

struct RoadTexts {
    std::string (*hash_mismatch)(std::string_view path, std::string_view got,
                                 std::string_view promised) = hash_mismatch_text;
    std::string (*cannot_place)(const std::filesystem::path& target,
                                const std::error_code& error) = cannot_place_text;
};

// The parts every road gives, none of them optional: each is pure, so a road that leaves one out
// does not compile. `run_update` calls `rules`, `installed` and `release` once each, `records`
// once before the first fetch of an apply, and `fetch` for every file and pack entry blob.
class RoadSource : public FileFetcher {
public:
    // The road's rules for this release.
    virtual PlanRules rules(const Manifest& release) const = 0;
    // The release in place as the road records it, read before the release is fetched;
    // `InstalledRelease{}` when nothing is installed.
    virtual Result<InstalledRelease> installed() = 0;
    // The release document.
    virtual Result<ReleaseDocument> release() = 0;
    // The road's record of the release, in the order the files are swapped in, after the
    // release's files.
    virtual Result<std::vector<RecordFile>> records(const ReleaseDocument& release) = 0;
    // The bytes of a released file or a pack entry's blob (`FileFetcher::fetch`).
    Result<void> fetch(std::string_view path, std::uint64_t declared, const ByteSink& sink) override = 0;
};

// The parts of a road that may be left out, each with the default a road gets then.
struct RoadOptions {
    // The rollback rule; default `Stamp`.
    RollbackRule rollback = RollbackRule::Stamp;
    // true: the records are written again even when no file changes, so that the release counts
    // as recorded; default false, an update that changes nothing writes nothing.
    bool record_unchanged = false;
    // The game program's manifest path, made executable should it arrive new; default none.
    std::string game_program;
    // Default: the wording of `hash_mismatch_text` and `cannot_place_text`.
    RoadTexts texts{};
    // The road's own refusal of a release path, before the plan's; default none.
    std::function<Result<void>(const Manifest&)> check_paths{};
};

// A road: its source and the trust a release must earn, which it is made with, and its options.
// The source must outlive the road.
class Road {
public:
    Road(RoadSource& source, TrustConfig trust, RoadOptions options = {})
        : source_(&source), trust_(std::move(trust)), options_(std::move(options)) {}

    RoadSource& source() const { return *source_; }
    const TrustConfig& trust() const { return trust_; }
    const RoadOptions& options() const { return options_; }

private:
    RoadSource* source_;
    TrustConfig trust_;
    RoadOptions options_;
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

// The launcher's source: the installed release from the cache (or, without one, the build stamp
// of the installed `start.skm` and the installed files hashed), nothing removed, packs left to
// the update plug-in, and the release's folded files, its `start.skm` and the cache written after
// its files. How the release document and its files are fetched is the launcher's own: `release`
// and `fetch` stay to be given.
class LauncherSource : public RoadSource {
public:
    explicit LauncherSource(std::filesystem::path root) : root_(std::move(root)) {}
    PlanRules rules(const Manifest& release) const final;
    Result<InstalledRelease> installed() final;
    Result<std::vector<RecordFile>> records(const ReleaseDocument& release) final;

private:
    std::filesystem::path root_;
};

// The launcher's road over its source: the build-stamp rule, and the records written again when no
// file changes, so that a release whose files are all in place is not found new on every start.
Road launcher_road(LauncherSource& source, const TrustConfig& trust, std::string game_program);

// A pack entry's blob: its 12-byte nonce, then the enciphered payload.
inline constexpr std::size_t PACK_NONCE_SIZE = 12;
// "eintraege/" + pack path + "/" + payload hash.
std::string entry_blob_name(std::string_view pack, std::string_view blake3);

}  // namespace update_core
