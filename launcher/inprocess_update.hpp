#pragma once
// The launcher's own updater as the update thread calls it: the installation brought to the
// release of the update source, with a summary and byte progress for the home screen, or a
// reason to leave the run to the game program's update plug-in.
//
//     auto outcome = try_in_process_update(game_dir, source, specs, on_summary, on_progress);
//     if (auto* d = std::get_if<InProcessOutcome::Deferred>(&outcome.value)) ... defer_text(d->reason)
//
// This build carries no network updater: every call defers with `Unavailable` and calls neither
// callback.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "launcher/config.hpp"

namespace launcher::updater {

// What a check found.
struct UpdateSummaryData {
    std::string remote_engine_version;  // trimmed
    std::string remote_game_version;    // trimmed
    std::uint32_t download_mib = 0;     // rounded up; 0 when nothing is fetched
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

// The downloads of a running update, one entry per component that has bytes to fetch.
struct UpdateProgressData {
    std::vector<ComponentByteProgress> components;
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t bytes_per_sec = 0;
    bool operator==(const UpdateProgressData&) const = default;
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
    // The build has no in-process updater.
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    std::variant<PackEntries, FetchFailed, PlanFailed, ApplyFailed, Unavailable> value;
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

// Both callbacks run on the calling thread.
InProcessOutcome try_in_process_update(const std::filesystem::path& root, std::string_view update_source,
                                       const std::vector<config::ComponentSpec>& specs,
                                       const SummaryCallback& on_summary,
                                       const ProgressCallback& on_progress);

}  // namespace launcher::updater
