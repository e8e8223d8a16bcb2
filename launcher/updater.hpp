#pragma once
// The launcher's in-process updater: fetches the release bootstrap `start.skm` from the update
// source, lets the update core check its signature and build stamp and plan the changed files
// against `.update-cache.ron`, reports a summary, downloads the files grouped by component with
// byte progress per component and places them. It answers "handled" or a reason to leave the
// update to the game program's update plug-in (releases with pack entries always are).
//
//     auto outcome = launcher::updater::try_in_process_update(
//         game_dir, config.update_source, specs,
//         [&](const UpdateSummaryData& s) { ... }, [&](const UpdateProgressData& p) { ... });
//     if (auto* d = std::get_if<InProcessOutcome::Deferred>(&outcome.value)) ... defer_text(d->reason)
//
// Both callbacks run on the calling thread, in the order summary, then progress reports.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/pack/manifest.hpp"
#include "launcher/config.hpp"
#include "platform/https/https.hpp"
#include "update_core/update.hpp"

namespace launcher {
// The HTTPS client shared with the update plug-in.
namespace net = ::platform_https;
}  // namespace launcher

namespace launcher::updater {

using engine_pack::manifest::Manifest;

struct UpdateSummaryData {
    std::string remote_engine_version;  // trimmed
    std::string remote_game_version;    // trimmed
    std::uint32_t download_mib = 0;     // rounded up, capped at the u32 maximum; 0 when nothing is fetched
    bool files_to_fetch = false;
    bool operator==(const UpdateSummaryData&) const = default;
};

struct ComponentByteProgress {
    std::string id;
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t bytes_per_sec = 0;
    std::uint64_t eta_seconds = 0;
    bool operator==(const ComponentByteProgress&) const = default;
};

struct UpdateProgressData {
    std::vector<ComponentByteProgress> components;  // one per component range, in range order
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t bytes_per_sec = 0;
    bool operator==(const UpdateProgressData&) const = default;
};

struct ComponentRange {
    std::string id;
    std::uint64_t offset = 0;  // where the component's files begin in the download order
    std::uint64_t bytes = 0;
    bool operator==(const ComponentRange&) const = default;
};

struct Grouping {
    update_core::DeltaPlan plan;  // the same files and total, reordered by component
    std::vector<ComponentRange> ranges;
};

struct DeferReason {
    struct PackEntries {
        bool operator==(const PackEntries&) const = default;
    };
    struct FetchFailed {
        std::string text;
        bool operator==(const FetchFailed&) const = default;
    };
    struct PlanFailed {
        std::string text;
        bool operator==(const PlanFailed&) const = default;
    };
    struct ApplyFailed {
        std::string text;
        bool operator==(const ApplyFailed&) const = default;
    };
    std::variant<PackEntries, FetchFailed, PlanFailed, ApplyFailed> value;
    bool operator==(const DeferReason&) const = default;
};

struct InProcessOutcome {
    struct Handled {
        bool applied = false;
        bool operator==(const Handled&) const = default;
    };
    struct Deferred {
        DeferReason reason;
        bool operator==(const Deferred&) const = default;
    };
    std::variant<Handled, Deferred> value;
    bool operator==(const InProcessOutcome&) const = default;
};

// The reason as the deferral line words it: "the manifest carries pack entries", ...
std::string defer_text(const DeferReason& reason);

using SummaryCallback = std::function<void(const UpdateSummaryData&)>;
using ProgressCallback = std::function<void(const UpdateProgressData&)>;

struct InProcessOptions {
    net::HttpsOptions https;
    update_core::TrustConfig trust = update_core::TrustConfig::production();
    // The game program's path below the installation root, made executable should a release
    // bring it new (a file it replaces keeps its own bits).
    std::string game_program;
};

InProcessOutcome try_in_process_update(const std::filesystem::path& root, std::string_view update_source,
                                       const std::vector<config::ComponentSpec>& components,
                                       const SummaryCallback& on_summary, const ProgressCallback& on_progress,
                                       const InProcessOptions& options = {});

// The source without its trailing slashes, then "/start.skm".
std::string remote_manifest_url(std::string_view update_source);
// Refused past `update_core::RELEASE_DOCUMENT_LIMIT`, whatever `options` allow.
net::NetResult<Manifest> fetch_remote_manifest(std::string_view update_source,
                                               const net::HttpsOptions& options = {});

class HttpsFileFetcher : public update_core::FileFetcher {
public:
    explicit HttpsFileFetcher(std::string base, net::HttpsOptions options = {})
        : base_(std::move(base)), options_(std::move(options)) {}

    // The base without trailing slashes, "/", the path without leading slashes, percent-encoded.
    std::string url_for(std::string_view path) const;
    // Streamed: at most `declared` and one byte are read, whatever the server sends.
    engine_core::Result<void> fetch(std::string_view path, std::uint64_t declared,
                                    const update_core::ByteSink& sink) override;
    // Their requests written ahead on the connection kept for the server (`net::send_ahead`).
    void fetch_ahead(std::span<const update_core::DeltaFile> upcoming) override;

private:
    std::string base_;
    net::HttpsOptions options_;
};

UpdateSummaryData update_summary_from(const Manifest& manifest,
                                      const std::optional<update_core::DeltaPlan>& plan);

// Component by component (configuration order, first component that owns a file takes it),
// then the files no component owns, each group in plan order.
Grouping group_by_component(const update_core::DeltaPlan& plan,
                            const std::vector<config::ComponentSpec>& components);

// Each range's share of `done`; the component being downloaded gets the rate and its ETA.
std::vector<ComponentByteProgress> progress_from(const std::vector<ComponentRange>& ranges,
                                                 std::uint64_t done, std::uint64_t rate);

// The overall rate: 0 before a millisecond has passed.
std::uint64_t rate_for(std::uint64_t done, double elapsed_seconds);

// What one progress report of the core becomes; nothing for the failed phase.
std::optional<UpdateProgressData> convert_progress(const Grouping& grouping,
                                                   const update_core::Progress& progress,
                                                   double elapsed_seconds);

}  // namespace launcher::updater
