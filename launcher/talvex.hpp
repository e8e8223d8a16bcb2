#pragma once
// The home screen's component rows and its two update summaries: what each installed part of the
// package is, which version it has and whether an update waits for it or is arriving. Plain
// values, rebuilt every frame from the configuration and the shared update state.
//
// Their RON forms (`talvex_ron.hpp`) are read and written only inside the documents that hold
// them: the home-screen model and, for `ComponentKind`, the launcher configuration.
//
// `TalvexConfig` gathers everything the home screen shows; the application makes one each frame
// with `build_talvex_config` while it holds the state lock, and draws it with `home_palette`:
//
//     auto view = build_talvex_config(config, state, engine_version, "home");
//     auto text = view.to_ron();                  // pretty RON, CR LF, no final line end
//     auto back = TalvexConfig::from_ron(*text);  // "talvex launcher config is invalid: 3:1: ..."

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/project/launcher_record.hpp"
#include "engine/render/2d/overlay.hpp"
#include "launcher/clients.hpp"

namespace launcher::config {
using engine_project::LauncherConfig;
}
namespace launcher::state {
struct LauncherState;
}

namespace launcher::talvex {

// The launcher record's kind; in variant order, the names are the RON and JSON forms.
using engine_project::ComponentKind;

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

struct Branding {
    std::string product_name;
    std::string version;
    std::string logo;  // the configured logo file's name; empty when absent in RON
    bool operator==(const Branding&) const = default;
};

struct NavTab {
    std::string id;  // compared with `TalvexConfig::active_tab`
    std::string label;
    bool dev = false;
    bool operator==(const NavTab&) const = default;
};

// The home screen's view model.
struct TalvexConfig {
    Branding branding;
    UpdatesSummary updates;
    std::vector<Component> components;
    std::string engine_name;
    std::string engine_version;
    std::vector<NavTab> tabs;
    std::string active_tab;                   // need not name one of `tabs`
    std::optional<UpdatingSummary> updating;  // present only while an update runs
    // Why the last update check failed, as the home screen words it; while present, nothing is
    // known about updates, so no row counts as current.
    std::optional<std::string> check_failed;
    // False when the configuration names no update source: nothing is checked, so the card says
    // that updates are not set up rather than that all is current.
    bool updates_configured = true;

    // "talvex launcher config could not be serialised: ..." on a writer fault.
    engine_core::Result<std::string, clients::LauncherError> to_ron() const;
    // "talvex launcher config is invalid: " and the reader's positioned message.
    static engine_core::Result<TalvexConfig, clients::LauncherError> from_ron(std::string_view text);

    // The built-in samples the headless shots draw.
    static TalvexConfig demo();
    static TalvexConfig demo_updating();

    bool operator==(const TalvexConfig&) const = default;
};

using Rgba = engine_render::Rgba;

// The home screen's ten colours (not the widget theme's palette).
struct Palette {
    Rgba bg{0x0A, 0x0C, 0x0F, 255};
    Rgba surface{0x11, 0x15, 0x1A, 255};
    Rgba border{0x23, 0x2B, 0x34, 255};
    Rgba tile{0x17, 0x1D, 0x24, 255};
    Rgba line{0x2F, 0x39, 0x44, 255};
    Rgba muted{0x8F, 0x9B, 0xAA, 255};
    Rgba text{0xE8, 0xED, 0xF2, 255};
    Rgba accent{0x5B, 0xD6, 0x8A, 255};
    Rgba on_accent{0x04, 0x13, 0x0A, 255};
    Rgba warn{0xE3, 0xB0, 0x4B, 255};

    // `colour` laid over `bg` with opacity t (clamped to 0..1); always opaque.
    Rgba over_bg(Rgba colour, float t) const;

    bool operator==(const Palette&) const = default;
};

// The defaults with accent, background, surface, text and muted from the configuration where
// those texts read as colours.
Palette home_palette(const config::LauncherConfig& config);

// The view model of one frame; the caller holds the state's lock for the whole call. An empty
// engine version shows as "dev".
TalvexConfig build_talvex_config(const config::LauncherConfig& config, const state::LauncherState& state,
                                 std::string_view engine_version, std::string_view active_tab);

}  // namespace launcher::talvex
