/*
 * Updates the installation inside the launcher's own process, or gives a reason for leaving the
 * update to someone else. try_in_process_update takes hold of the installation and lets
 * update_core::run_update drive the work, with InProcessSource supplying the release and its files
 * and three hooks handling summary, file order and progress. The order hook groups the files by
 * component and stores the result; the progress hook reads its ranges to split one running byte
 * count among the components. The grouping and arithmetic functions keep no state of their own.
 */
#include "launcher/updater.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/fault.hpp"
#include "engine/pack/skm.hpp"
#include "update_core/road.hpp"

namespace launcher::updater {
namespace {

InProcessOutcome handled(bool applied) {
    return {InProcessOutcome::Handled{applied}};
}
template <class Reason>
InProcessOutcome deferred(Reason reason) {
    return {InProcessOutcome::Deferred{DeferReason{std::move(reason)}}};
}

using update_core::DeltaFile;
using update_core::DeltaPlan;
using update_core::Phase;
using update_core::saturating_add;

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view without_trailing_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string defer_text(const DeferReason& reason) {
    struct Text {
        std::string operator()(const DeferReason::PackEntries&) const {
            return "the manifest carries pack entries";
        }
        std::string operator()(const DeferReason::FetchFailed& f) const {
            return "the remote manifest could not be fetched (" + f.text + ")";
        }
        std::string operator()(const DeferReason::PlanFailed& f) const {
            return "planning failed (" + f.text + ")";
        }
        std::string operator()(const DeferReason::ApplyFailed& f) const {
            return "the in-process apply failed (" + f.text + ")";
        }
    };
    return std::visit(Text{}, reason.value);
}

std::string remote_manifest_url(std::string_view update_source) {
    return std::string(without_trailing_slashes(update_source)) + "/start.skm";
}

net::NetResult<Manifest> fetch_remote_manifest(std::string_view update_source,
                                               const net::HttpsOptions& options) {
    net::HttpsOptions bounded = options;
    bounded.max_body_bytes = std::min(bounded.max_body_bytes, update_core::RELEASE_DOCUMENT_LIMIT);
    // Room for the whole cap at once: only what arrives takes memory, and growing would hold the
    // old and the new buffer together.
    net::Bytes bytes;
    bytes.reserve(bounded.max_body_bytes + 1);
    ENGINE_TRY(net::https_get_streamed(
        remote_manifest_url(update_source),
        [&](std::span<const std::uint8_t> piece) -> net::NetResult<void> {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return {};
        },
        bounded));
    auto boot = engine_pack::skm::read_skm(bytes);
    if (!boot) return std::unexpected("the remote start.skm could not be read: " + boot.error().to_string());
    return std::move(boot->manifest);
}

// Both sides lose their slashes first, so that exactly one joins them: base "b//" and path
// "/x.dat" give "b/x.dat".
std::string HttpsFileFetcher::url_for(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return std::string(without_trailing_slashes(base_)) + "/" + net::percent_encode_path(path);
}

engine_core::Result<void> HttpsFileFetcher::fetch(std::string_view path, std::uint64_t declared,
                                                  const update_core::ByteSink& sink) {
    net::HttpsOptions options = options_;
    options.max_body_bytes = std::min(options.max_body_bytes, declared);
    // The sink's own error (the size refusal, a staging failure) goes up as it is.
    std::optional<engine_core::EngineError> refused;
    auto fetched = net::https_get_streamed(
        url_for(path),
        [&](std::span<const std::uint8_t> piece) -> net::NetResult<void> {
            auto taken = sink(piece);
            if (taken) return {};
            // The transport's error carries just a text, so the full error with its code is kept
            // here; the message returned below tells the transport that the piece was refused.
            refused = std::move(taken.error());
            return std::unexpected(refused->message);
        },
        options);
    // Looked at before `fetched`, because a refusal makes that fail as well and would then be
    // reported as a read failure.
    if (refused) return std::unexpected(std::move(*refused));
    if (!fetched)
        return engine_core::fail(
            engine_core::ErrorCode::IO_READ_FAILED,
            "the update file " + std::string(path) + " could not be fetched: " + fetched.error());
    return {};
}

void HttpsFileFetcher::fetch_ahead(std::span<const update_core::DeltaFile> upcoming) {
    std::vector<net::HttpsUrl> urls;
    urls.reserve(upcoming.size());
    for (const update_core::DeltaFile& file : upcoming) {
        auto url = net::parse_https_url(url_for(file.path), options_.texts);
        // Stops at the first path without a valid URL instead of skipping it, so that the requests
        // sent ahead stay an unbroken head of `upcoming`.
        if (!url) break;
        urls.push_back(std::move(*url));
    }
    net::send_ahead(urls, options_);
}

UpdateSummaryData update_summary_from(const Manifest& manifest, const std::optional<DeltaPlan>& plan) {
    UpdateSummaryData s;
    s.remote_engine_version = std::string(trim(manifest.engine_version));
    s.remote_game_version = std::string(trim(manifest.game_version));
    if (plan) {
        std::uint64_t total = plan->total_bytes;
        // Rounds up without adding to `total` first, which could overflow: 1048577 bytes give 1 +
        // 1 = 2 MiB.
        std::uint64_t mib = total / 1048576 + (total % 1048576 != 0 ? 1 : 0);
        s.download_mib = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(mib, std::numeric_limits<std::uint32_t>::max()));
        // Asks the list and not the bytes: a plan of empty files has download_mib 0 but still has
        // files to fetch.
        s.files_to_fetch = !plan->files.empty();
    }
    return s;
}

// Keeps order and ranges in step by moving `offset` with each file appended. Take a (10 bytes), b
// (20) and c (5), where the first component owns c and the second owns a: the order becomes c, a,
// b, with the ranges {0, 5} and {5, 10}. b has no range and counts only towards the overall
// figures.
Grouping group_by_component(const DeltaPlan& plan, const std::vector<config::ComponentSpec>& components) {
    Grouping g;
    g.plan.total_bytes = plan.total_bytes;
    std::vector<bool> taken(plan.files.size(), false);
    std::uint64_t offset = 0;
    for (const config::ComponentSpec& spec : components) {
        config::ComponentConfig owner;
        owner.files = spec.files;
        const std::uint64_t start = offset;
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < plan.files.size(); ++i) {
            // `taken` gives a file claimed by two components to the first and keeps it from being
            // listed and counted twice.
            if (taken[i] || !owner.owns(plan.files[i].path)) continue;
            taken[i] = true;
            g.plan.files.push_back(plan.files[i]);
            bytes = saturating_add(bytes, plan.files[i].size);
            offset = saturating_add(offset, plan.files[i].size);
        }
        // A component with nothing to download, or with empty files alone, gets no range and so no
        // progress entry.
        if (bytes != 0) g.ranges.push_back({spec.id, start, bytes});
    }
    for (std::size_t i = 0; i < plan.files.size(); ++i)
        if (!taken[i]) g.plan.files.push_back(plan.files[i]);
    return g;
}

// With the ranges {0, 5} and {5, 10}, done = 8 and rate = 2, the first shows 5 of 5 and no rate.
// The second shows 3 of 10 with 7 bytes left, so its ETA is 3 + 1 = 4 seconds.
std::vector<ComponentByteProgress> progress_from(const std::vector<ComponentRange>& ranges,
                                                 std::uint64_t done, std::uint64_t rate) {
    std::vector<ComponentByteProgress> out;
    for (const ComponentRange& r : ranges) {
        ComponentByteProgress p;
        p.id = r.id;
        p.total_bytes = r.bytes;
        // The values are unsigned, so without the comparison done - r.offset would wrap for a
        // component not yet begun.
        p.done_bytes = done < r.offset ? 0 : std::min(done - r.offset, r.bytes);
        // Half-open: at done = 5 the range ending there is finished and the one starting there is
        // active, so a boundary does not count for both.
        bool active = r.offset <= done && done < saturating_add(r.offset, r.bytes);
        if (active) {
            p.bytes_per_sec = rate;
            std::uint64_t left = r.bytes - p.done_bytes;
            // Zero stands for "no estimate" while the rate is 0; otherwise rounding up shows at
            // least one second as long as bytes are left.
            p.eta_seconds = rate == 0 ? 0 : left / rate + (left % rate != 0 ? 1 : 0);
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::uint64_t rate_for(std::uint64_t done, double elapsed_seconds) {
    if (elapsed_seconds <= 0.001) return 0;
    double rate = std::round(static_cast<double>(done) / elapsed_seconds);
    // Written as a negation so that NaN gives 0 as well.
    if (!(rate > 0)) return 0;
    // As a double the literal is 2^64, which no longer fits; converting such a value to an integer
    // is undefined, hence the cap before the cast.
    if (rate >= 18446744073709551615.0) return U64_MAX;
    return static_cast<std::uint64_t>(rate);
}

std::optional<UpdateProgressData> convert_progress(const Grouping& grouping,
                                                   const update_core::Progress& progress,
                                                   double elapsed_seconds) {
    if (progress.phase == Phase::Failed) return std::nullopt;
    UpdateProgressData data;
    data.bytes_per_sec = rate_for(progress.done, elapsed_seconds);
    data.components = progress_from(grouping.ranges, progress.done, data.bytes_per_sec);
    data.done_bytes = progress.done;
    data.total_bytes = grouping.plan.total_bytes;
    return data;
}

namespace {

// The launcher's road from its update source: the release fetched from there, its files from
// the release's own source, known once the release is fetched.
class InProcessSource final : public update_core::LauncherSource {
public:
    // Keeps a view and a reference, not copies, so the source text and the options have to outlive
    // this object.
    InProcessSource(const std::filesystem::path& root, std::string_view update_source,
                    const InProcessOptions& options)
        : LauncherSource(root), update_source_(update_source), options_(options) {}

    engine_core::Result<update_core::ReleaseDocument> release() override {
        auto manifest = fetch_remote_manifest(update_source_, options_.https);
        if (!manifest) return engine_core::fail(engine_core::ErrorCode::IO_READ_FAILED, manifest.error());
        // A release that names no source of its own has its files fetched from where its manifest
        // came. The text is copied because the manifest is moved away below.
        std::string base = trim(manifest->source).empty() ? std::string(update_source_) : manifest->source;
        from_.emplace(std::move(base), options_.https);
        return update_core::ReleaseDocument{std::move(*manifest), {}};
    }

    engine_core::Result<void> fetch(std::string_view path, std::uint64_t declared,
                                    const update_core::ByteSink& sink) override {
        // release fills `from_`, so the release has to be asked for first. fetch_ahead, being a
        // mere head start, does nothing in that case.
        if (!from_) engine_core::fault("a released file was fetched before its release");
        return from_->fetch(path, declared, sink);
    }

    void fetch_ahead(std::span<const update_core::DeltaFile> upcoming) override {
        if (from_) from_->fetch_ahead(upcoming);
    }

private:
    std::string_view update_source_;
    const InProcessOptions& options_;
    std::optional<HttpsFileFetcher> from_;
};

}  // namespace

InProcessOutcome try_in_process_update(const std::filesystem::path& root, std::string_view update_source,
                                       const std::vector<config::ComponentSpec>& components,
                                       const SummaryCallback& on_summary, const ProgressCallback& on_progress,
                                       const InProcessOptions& options) {
    // One update of the installation at a time; what a killed one left is finished before the
    // installation is planned against.
    auto held = update_core::hold_installation(root);
    if (!held) return deferred(DeferReason::PlanFailed{held.error().to_text()});
    if (held->finished()) std::fprintf(stderr, "Launcher: %s\n", held->finished()->text().c_str());
    // Checked after the hold, so that the leftovers of a killed update are finished even where no
    // source is configured. Having no source counts as handled, not as a reason to defer.
    if (trim(update_source).empty()) return handled(false);

    InProcessSource source(root, update_source, options);
    const update_core::Road road = update_core::launcher_road(source, options.trust, options.game_program);

    // Shared by the hooks below: `order` fills it and `progress` reads it, both by reference, so
    // it has to live until run_update returns.
    Grouping grouping;
    update_core::UpdateRequest request;
    // The summary goes out even when the release carries pack entries; the return value then asks
    // the core to stop.
    request.go_on = [&](const update_core::RoadOutcome& planned) {
        const bool fetches = !planned.current && !planned.plan.fetch.files.empty();
        if (on_summary)
            on_summary(
                update_summary_from(planned.release.manifest,
                                    fetches ? std::optional<DeltaPlan>(planned.plan.fetch) : std::nullopt));
        return planned.release.manifest.pack_entries.empty();
    };
    auto started = std::chrono::steady_clock::now();
    request.order = [&](const DeltaPlan& plan) {
        grouping = group_by_component(plan, components);
        // The rate counts from the first download on.
        started = std::chrono::steady_clock::now();
        // The core has to download in the very order the ranges were computed for, or bytes would
        // be credited to the wrong component.
        return grouping.plan;
    };
    request.progress = [&](const update_core::Progress& p) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (auto data = convert_progress(grouping, p, elapsed); data && on_progress) on_progress(*data);
    };
    auto outcome = update_core::run_update(*held, road, request);
    if (!outcome) {
        const engine_core::EngineError& error = outcome.error().error;
        switch (outcome.error().step) {
            case update_core::RoadStep::Fetch:
                return deferred(DeferReason::FetchFailed{error.to_text()});
            case update_core::RoadStep::Plan:
                return deferred(DeferReason::PlanFailed{error.to_text()});
            case update_core::RoadStep::Apply:
                return deferred(DeferReason::ApplyFailed{error.to_text()});
        }
    }
    // Pack entries are the one ground on which go_on asks for a stop, so no further reason needs
    // to be carried along.
    if (outcome->stopped) return deferred(DeferReason::PackEntries{});
    // A run that had no files to fetch reports applied = false, even if the core says it applied
    // the release.
    return handled(outcome->applied && !outcome->plan.fetch.files.empty());
}

}  // namespace launcher::updater
