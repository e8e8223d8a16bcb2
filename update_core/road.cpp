#include "update_core/road.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/text.hpp"
#include "engine/pack/pack.hpp"
#include "update_core/apply.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
namespace pack_ns = engine_pack::pack;
namespace manifest_ns = engine_pack::manifest;
using engine_core::EngineError;
using engine_core::ErrorCode;

std::unexpected<RoadFailure> failed(RoadStep step, EngineError error) {
    return std::unexpected(RoadFailure{step, std::move(error)});
}

EngineError cannot_create(const fs::path& target, const std::error_code& ec) {
    return EngineError(ErrorCode::IO_WRITE_FAILED,
                       "cannot create " + target.parent_path().string() + ": " + ec.message());
}

Result<void> check_rollback(const Road& road, const InstalledRelease& installed, const Manifest& release,
                            std::string_view identity, bool changes) {
    if (!installed.stamp) return {};
    if (road.options().rollback == RollbackRule::Stamp)
        return check_build_stamp(release.built_at, installed.stamp->built_at,
                                 installed.stamp->identity == identity);
    if (!changes || release.built_at > installed.stamp->built_at) return {};
    return engine_core::fail(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                             "the remote build stamp " + std::to_string(release.built_at) +
                                 " is not newer than the installed " +
                                 std::to_string(installed.stamp->built_at) +
                                 "; refusing a rollback to an older signed version, nothing was "
                                 "downloaded or changed");
}

// The caller's order of the plan's files, held to being that very plan.
Result<DeltaPlan> ordered(const UpdateRequest& request, const DeltaPlan& plan) {
    if (!request.order) return plan;
    DeltaPlan order = request.order(plan);
    std::unordered_map<std::string_view, const DeltaFile*> planned;
    for (const DeltaFile& file : plan.files) planned.emplace(file.path, &file);
    std::unordered_set<std::string_view> seen;
    bool same = order.files.size() == plan.files.size() && order.total_bytes == plan.total_bytes;
    for (const DeltaFile& file : order.files) {
        auto it = planned.find(file.path);
        same = same && it != planned.end() && *it->second == file && seen.insert(file.path).second;
    }
    if (!same)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 "the order of the files to fetch is not the update's own plan");
    return order;
}

// One pack rebuilt from its unchanged entries and the fetched ones, staged beside it.
Result<void> stage_pack(const Road& road, PathChecker& paths, const PackPlan& plan, ReleaseApply& step) {
    const pack_ns::RawPack local = ENGINE_TRY(read_local_pack(paths, plan.pack));
    std::vector<pack_ns::RawEntry> entries;
    for (const std::string& hex : plan.unchanged) {
        const pack_ns::NameHash name = ENGINE_TRY(pack_ns::name_hash_from_hex(hex));
        const pack_ns::RawEntry* held = local.entry(name);
        if (held == nullptr)
            return engine_core::fail(
                ErrorCode::IO_READ_FAILED,
                "the unchanged entry " + hex + " vanished from the local pack " + plan.pack);
        entries.push_back(*held);
    }
    for (const PackEntry& entry : plan.changed) {
        const std::string blob = entry_blob_name(plan.pack, entry.blake3);
        // The nonce and the payload the release declares, and not a byte more.
        const std::uint64_t declared = saturating_add(PACK_NONCE_SIZE, entry.size);
        std::vector<std::uint8_t> bytes;
        ENGINE_TRY(road.source().fetch(
            blob, declared,
            bounded_sink(blob, declared, [&](std::span<const std::uint8_t> piece) -> Result<void> {
                bytes.insert(bytes.end(), piece.begin(), piece.end());
                return {};
            })));
        if (bytes.size() < PACK_NONCE_SIZE)
            return engine_core::fail(ErrorCode::RECORD_PARSE_FAILED,
                                     "the downloaded entry blob " + blob + " is too short to carry a nonce");
        pack_ns::RawEntry raw;
        std::copy_n(bytes.begin(), PACK_NONCE_SIZE, raw.nonce.begin());
        raw.payload.assign(bytes.begin() + PACK_NONCE_SIZE, bytes.end());
        const std::string hash = manifest_ns::hash_bytes(raw.payload);
        if (hash != entry.blake3)
            return engine_core::fail(ErrorCode::UPDATE_HASH_MISMATCH,
                                     "downloaded entry '" + blob + "' hashes to " + hash +
                                         " but the manifest promised " + entry.blake3 +
                                         "; the pack was not rebuilt");
        raw.name_hash = ENGINE_TRY(pack_ns::name_hash_from_hex(entry.name_hash));
        raw.payload_hash = ENGINE_TRY(pack_ns::name_hash_from_hex(entry.blake3));
        entries.push_back(std::move(raw));
    }
    const std::vector<std::uint8_t> assembled = pack_ns::assemble_pack(local.game_tag, entries);
    const fs::path target = ENGINE_TRY(paths.join(plan.pack));
    fs::path staged = staging_path(target);
    const std::string_view text(reinterpret_cast<const char*>(assembled.data()), assembled.size());
    if (auto written = step.stage_bytes(staged, text); !written)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 "cannot write " + staged.string() + ": " + written.error().message());
    step.swap_in(std::move(staged), target);
    return {};
}

// How many files the fetcher is told of ahead (`FileFetcher::fetch_ahead`), this one included.
constexpr std::size_t FETCH_AHEAD = 8;

// Everything fetched, checked and staged, then committed as one step.
Result<void> apply(const fs::path& root, const Road& road, const UpdateRequest& request,
                   const RoadOutcome& outcome) {
    const DeltaPlan plan = ENGINE_TRY(ordered(request, outcome.plan.fetch));
    const auto report = [&](std::uint64_t done, Phase phase) {
        if (request.progress) request.progress(Progress{done, plan.total_bytes, phase});
    };
    std::vector<RecordFile> records = ENGINE_TRY(road.source().records(outcome.release));
    // The plan checked every path; the checker looks at the installation again as it is now.
    PathChecker paths(root);
    ReleaseApply step(root);
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const DeltaFile& file = plan.files[i];
        // The next few on their way while this one arrives, told of half a window at a time so
        // that their requests go out together.
        if (i % (FETCH_AHEAD / 2) == 0)
            road.source().fetch_ahead(
                std::span(plan.files).subspan(i, std::min(FETCH_AHEAD, plan.files.size() - i)));
        const fs::path target = ENGINE_TRY(paths.join(file.path));
        if (auto made = step.make_parents(target); !made)
            return std::unexpected(cannot_create(target, made.error()));
        fs::path staging = staging_path(target);
        report(done, Phase::Downloading);
        auto hash = download_to_staging(road.source(), file.path, file.size, staging,
                                        new_file_mode(file.path, road.options().game_program));
        if (!hash) {
            if (hash.error().code != ErrorCode::IO_WRITE_FAILED) report(done, Phase::Failed);
            return std::unexpected(std::move(hash.error()));
        }
        step.swap_in(std::move(staging), target);
        if (*hash != file.blake3) {
            report(done, Phase::Failed);
            return engine_core::fail(ErrorCode::UPDATE_HASH_MISMATCH,
                                     road.options().texts.hash_mismatch(file.path, *hash, file.blake3));
        }
        report(done, Phase::Placing);
        done = saturating_add(done, file.size);
    }
    for (const PackPlan& pack : outcome.plan.packs)
        if (pack.has_changes()) ENGINE_TRY(stage_pack(road, paths, pack, step));
    // A removal that has come to lead out of the installation is left alone.
    for (const std::string& path : outcome.plan.removed)
        if (auto target = paths.join(path)) step.remove(std::move(*target));
    for (RecordFile& record : records) {
        // The road's own records may bear the updaters' reserved names (the cache); nothing else
        // the path rule refuses.
        if (auto problem = paths.problem(record.path); problem && !reserved_name_problem(record.path))
            return std::unexpected(path_refusal(record.path, *problem));
        const fs::path target = root / record.path;
        if (auto made = step.make_parents(target); !made)
            return std::unexpected(cannot_create(target, made.error()));
        fs::path staging = staging_path(target);
        if (auto staged = step.stage_bytes(staging, record.bytes); !staged)
            return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                     record.failure + ": " + staged.error().message());
        step.swap_in(std::move(staging), target);
        // Staged: the bytes are not held through the swap.
        std::string().swap(record.bytes);
    }
    // Everything arrived and matched: now the swap, taken back whole should one fail.
    if (auto swapped = step.commit(); !swapped)
        return engine_core::fail(
            ErrorCode::IO_WRITE_FAILED,
            road.options().texts.cannot_place(swapped.error().target, swapped.error().error));
    report(plan.total_bytes, Phase::Done);
    return {};
}

}  // namespace

Result<HeldInstallation> hold_installation(const fs::path& root) {
    InstallationLock lock = ENGINE_TRY(InstallationLock::take(root));
    std::optional<FinishedUpdate> finished = ENGINE_TRY(finish_interrupted_update(root));
    return HeldInstallation(root, std::move(lock), std::move(finished));
}

Result<GameHold> hold_for_game(const fs::path& root) {
    const fs::path journal = root / JOURNAL_FILE_NAME;
    std::optional<FinishedUpdate> finished;
    // An update killed between the finish and the shared take leaves a journal again: a few
    // rounds, never a game on a mix.
    for (int round = 0; round < 3; ++round) {
        {
            InstallationLock shared = ENGINE_TRY(InstallationLock::take_shared(root));
            struct stat info {};
            if (::lstat(journal.c_str(), &info) != 0 && errno == ENOENT)
                return GameHold(std::move(shared), std::move(finished));
        }
        HeldInstallation held = ENGINE_TRY(hold_installation(root));
        if (held.finished()) finished = held.finished();
    }
    return engine_core::fail(ErrorCode::IO_WRITE_FAILED, "cannot start the game: an interrupted update of " +
                                                             root.string() +
                                                             " keeps coming back; nothing was changed");
}

std::string hash_mismatch_text(std::string_view path, std::string_view got, std::string_view promised) {
    return "the fetched bytes for " + engine_core::quoted(path) + " hash to " + std::string(got) +
           ", but the manifest promises " + std::string(promised) + "; refusing it";
}

std::string cannot_place_text(const fs::path& target, const std::error_code& error) {
    return "cannot place " + target.string() + ": " + error.message();
}

std::string entry_blob_name(std::string_view pack, std::string_view blake3) {
    return "eintraege/" + std::string(pack) + "/" + std::string(blake3);
}

std::expected<RoadOutcome, RoadFailure> run_update(HeldInstallation& held, const Road& road,
                                                   const UpdateRequest& request) {
    const fs::path& root = held.root();
    RoadOutcome out;
    RoadSource& source = road.source();
    auto installed = source.installed();
    if (!installed) return failed(RoadStep::Plan, std::move(installed.error()));
    out.installed = std::move(*installed);
    auto release = source.release();
    if (!release) return failed(RoadStep::Fetch, std::move(release.error()));
    out.release = std::move(*release);
    const Manifest& manifest = out.release.manifest;

    const auto planned = [&]() -> Result<void> {
        auto signature = manifest_ns::verify_manifest_keyed(
            manifest,
            road.trust().public_key ? std::optional<std::string_view>(*road.trust().public_key)
                                    : std::nullopt,
            road.trust().require_signature ? manifest_ns::SignatureRule::Required
                                           : manifest_ns::SignatureRule::Optional);
        if (!signature) return std::unexpected(EngineError(signature.error()));
        if (road.options().check_paths) ENGINE_TRY(road.options().check_paths(manifest));
        const std::string identity = ENGINE_TRY(manifest_identity(manifest));
        if (road.options().rollback == RollbackRule::Stamp)
            ENGINE_TRY(check_rollback(road, out.installed, manifest, identity, true));
        // One checker for both, so that each folder and file of the installation is looked at once.
        PathChecker paths(root);
        if (out.installed.hash_installed_files) out.installed.hashes = rebuild_local_hashes(paths, manifest);
        out.plan = ENGINE_TRY(plan_release(paths, out.installed.manifest, out.installed.hashes, manifest,
                                           source.rules(manifest)));
        if (road.options().rollback == RollbackRule::NewerWhenChanging)
            ENGINE_TRY(check_rollback(road, out.installed, manifest, identity, out.plan.has_changes()));
        out.current = out.installed.applied && *out.installed.applied == identity;
        out.work = !out.current && (out.plan.has_changes() || road.options().record_unchanged);
        return {};
    }();
    if (!planned) return failed(RoadStep::Plan, std::move(planned.error()));
    if (request.go_on && !request.go_on(out)) {
        out.stopped = true;
        return out;
    }
    if (!out.work || request.dry_run) return out;
    if (auto applied = apply(root, road, request, out); !applied)
        return failed(RoadStep::Apply, std::move(applied.error()));
    out.applied = true;
    return out;
}

}  // namespace update_core
