/*
 * Runs the launcher's update against a release the caller already holds, either to learn the plan
 * or to carry it out. Both plan and apply go through launcher_run, which holds the installation
 * for the whole call and feeds run_update from a ReleaseInHand. They differ in the fetcher they
 * pass and in the hooks they set on the request.
 */
#include "engine/test_support/launcher_updater.hpp"

#include "engine/core/text.hpp"

namespace update_core::test {
namespace {

namespace fs = std::filesystem;

// One run of the launcher's road over a release already in hand.
std::expected<RoadOutcome, RoadFailure> launcher_run(const fs::path& root, const std::string& game_program,
                                                     const Manifest& manifest, const TrustConfig& trust,
                                                     FileFetcher& fetcher, const UpdateRequest& request) {
    auto held = hold_installation(root);
    // Failing to hold the installation is reported as a failure of the Plan step, so callers
    // handle a single error type.
    if (!held) return std::unexpected(RoadFailure{RoadStep::Plan, std::move(held.error())});
    ReleaseInHand source(root, manifest, fetcher);
    return run_update(*held, launcher_road(source, trust, game_program), request);
}

// Asks for nothing: the plan alone.
class NoFetcher final : public FileFetcher {
public:
    Result<void> fetch(std::string_view path, std::uint64_t, const ByteSink&) override {
        return engine_core::fail(
            engine_core::ErrorCode::INVALID_ARGUMENT,
            "nothing may be fetched here, yet " + engine_core::quoted(path) + " was asked for");
    }
};

}  // namespace

Result<std::optional<DeltaPlan>> LauncherUpdater::plan(const Manifest& manifest,
                                                       const TrustConfig& trust) const {
    // A fetch attempted in spite of go_on answering false becomes an error here rather than a
    // silent download.
    NoFetcher none;
    UpdateRequest request;
    request.go_on = [](const RoadOutcome&) { return false; };
    auto outcome = launcher_run(root_, game_program_, manifest, trust, none, request);
    if (!outcome) return std::unexpected(std::move(outcome.error().error));
    if (outcome->current || outcome->plan.fetch.files.empty()) return std::optional<DeltaPlan>();
    return std::optional<DeltaPlan>(std::move(outcome->plan.fetch));
}

Result<Applied> LauncherUpdater::apply(const Manifest& manifest, const TrustConfig& trust,
                                       const DeltaPlan& order, FileFetcher& fetcher,
                                       const ProgressCallback& progress) const {
    UpdateRequest request;
    request.progress = progress;
    // The run's own plan is ignored in favour of the caller's. The capture is by reference, which
    // holds because the request does not outlive this call.
    request.order = [&](const DeltaPlan&) { return order; };
    auto outcome = launcher_run(root_, game_program_, manifest, trust, fetcher, request);
    if (!outcome) return std::unexpected(std::move(outcome.error().error));
    // The file and byte counts come from the plan the run made, not from the order passed in.
    return Applied{outcome->applied, outcome->plan.fetch.files.size(), outcome->plan.fetch.total_bytes};
}

}  // namespace update_core::test
