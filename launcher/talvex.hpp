#pragma once
// The home screen's component rows and its two update summaries: what each installed part of the
// package is, which version it has and whether an update waits for it or is arriving. Plain
// values, rebuilt every frame from the configuration and the shared update state.
//
// Their RON forms (`talvex_ron.hpp`) are read and written only inside the documents that hold
// them: the home-screen model and, for `ComponentKind`, the launcher configuration.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace launcher::talvex {

// In variant order; the names are the RON and JSON forms.
enum class ComponentKind : std::uint8_t { Engine, Toolchain, Launcher, GameSource, Game };

std::string_view component_kind_name(ComponentKind kind);

// A row's update state.
struct ComponentStatus {
    // No update is known for the row.
    struct Current {
        bool operator==(const Current&) const = default;
    };
    // The check offers a version that differs from the installed one.
    struct UpdateAvailable {
        bool operator==(const UpdateAvailable&) const = default;
    };
    // The running update reports progress for the row's id.
    struct Updating {
        std::uint64_t done_bytes = 0;
        std::uint64_t total_bytes = 0;
        std::uint64_t bytes_per_sec = 0;
        std::uint64_t eta_seconds = 0;
        bool operator==(const Updating&) const = default;
    };

    std::variant<Current, UpdateAvailable, Updating> state;

    bool operator==(const ComponentStatus&) const = default;
};

// One row of the home screen (not the entity store's component).
struct Component {
    std::string id;
    std::string label;
    std::string sublabel;
    std::string mono;  // drawn centred in the row's badge
    std::string current;
    std::string newest;  // a copy of `current` when the check names nothing newer, and while updating
    ComponentKind kind = ComponentKind::Engine;
    ComponentStatus status;
    bool dev = false;  // listed in the developer section

    bool operator==(const Component&) const = default;
};

// Updates waiting.
struct UpdatesSummary {
    std::uint32_t count = 0;      // rows whose status is UpdateAvailable
    std::uint32_t megabytes = 0;  // whole mebibytes of the pending download; 0 without a check
    bool operator==(const UpdatesSummary&) const = default;
};

// An update running.
struct UpdatingSummary {
    std::uint32_t in_progress = 0;  // components that have not received all their bytes
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    bool operator==(const UpdatingSummary&) const = default;
};

}  // namespace launcher::talvex
