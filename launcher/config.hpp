#pragma once
// The launcher configuration: which game the launcher fronts (title, executable), where updates,
// news and feedback go, the logo and background images, six colour texts and the component rows.
// One record read from RON: the launcher text of the release bootstrap `start.skm`, else the
// `launcher` block of `project.ron`, or a standalone `launcher.ron`.
//
//     auto boot = read_bootstrap_beside(dir);                 // nothing: no usable start.skm
//     auto config = LauncherConfig::load_from_package(dir, boot ? &*boot : nullptr);
//     if (!config) ... config.error() is "project.ron ist ungültig: 4:1: Unexpected missing ..."
//     auto specs = component_specs(config->effective_components());
//
// The loaders' errors are message texts meant for the player, not error codes. Records are
// plain values; readers accept the record names `LauncherConfig`, `ComponentConfig` and
// "Project" or none, fields in any order, and skip unknown fields with their values.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/manifest.hpp"
#include "launcher/talvex.hpp"

namespace launcher::config {

using talvex::ComponentKind;

// Where a row's installed version text comes from.
struct ComponentVersion {
    struct Fixed {
        std::string version;
        bool operator==(const Fixed&) const = default;
    };
    struct Engine {
        bool operator==(const Engine&) const = default;
    };
    struct Game {
        bool operator==(const Game&) const = default;
    };
    struct Launcher {
        bool operator==(const Launcher&) const = default;
    };

    std::variant<Fixed, Engine, Game, Launcher> source;

    // The version shown for the component: the fixed text, the engine version, or the
    // installed (release) version for the game and the launcher.
    std::string resolve(std::string_view installed, std::string_view engine) const;

    bool operator==(const ComponentVersion&) const = default;
};

struct ComponentConfig {
    std::string id;  // matched against the running update's byte progress
    std::string label;
    std::string sublabel;
    std::string mono;
    ComponentKind kind = ComponentKind::Engine;
    ComponentVersion version;
    bool dev = false;
    // Relative path patterns of the installed files that belong to the component.
    std::vector<std::string> files;

    // Whether the installed file (relative to the package folder) belongs to the component: a
    // pattern names a file or a whole folder ("data" and "data/" take "data/a.png", not
    // "database"); byte for byte, first match wins, an empty pattern matches nothing.
    bool owns(std::string_view path) const;

    bool operator==(const ComponentConfig&) const = default;
};

// One component's id and file patterns, as the updater takes them.
struct ComponentSpec {
    std::string id;
    std::vector<std::string> files;
    bool operator==(const ComponentSpec&) const = default;
};

struct LauncherConfig {
    std::string title;
    std::string game_exe;
    std::string update_source;
    std::string news_url;
    std::string feedback_url;
    std::string logo;
    std::string background;
    // Colours as "#RRGGBB", taken as they stand; empty or unreadable ones keep the theme's.
    std::string accent;
    std::string background_color;
    std::string surface;
    std::string text;
    std::string muted;
    std::string danger;
    // Empty: the built-in list (`default_components`).
    std::vector<ComponentConfig> components;

    // At start-up: the bootstrap's launcher text when it carries one (its failure is final),
    // else the launcher block of `project.ron` in `package_dir`.
    static engine_core::Result<LauncherConfig, std::string> load_from_package(
        const std::filesystem::path& package_dir, const engine_pack::manifest::Manifest* bootstrap);
    // A standalone `launcher.ron`.
    static engine_core::Result<LauncherConfig, std::string> load(const std::filesystem::path& path);
    // "launcher.ron ist ungültig: " and the reader's positioned error on a fault.
    static engine_core::Result<LauncherConfig, std::string> from_ron(std::string_view text);

    // The compact one-line form `launcher.ron` is written in: every field in declared order, no
    // record names, no blanks.
    std::string to_ron() const;

    // `components`, or the built-in list when that is empty.
    std::vector<ComponentConfig> effective_components() const;

    bool operator==(const LauncherConfig&) const = default;
};

// The launcher's view of `project.ron`: its `launcher` block; every other field is skipped.
struct ProjectLauncher {
    LauncherConfig launcher;

    // The reader's positioned error text on a fault (without a prefix).
    static engine_core::Result<ProjectLauncher, std::string> from_ron(std::string_view text);
};

// The release bootstrap from `start.skm` in `dir`; nothing when the file is missing, unreadable
// or not a valid container. Reports nothing.
std::optional<engine_pack::manifest::Manifest> read_bootstrap_beside(const std::filesystem::path& dir);

// The built-in rows: the studio's engine and the game itself, labelled with the title ("Game"
// when it is empty) and its first two characters in full Unicode upper case as monogram.
std::vector<ComponentConfig> default_components(std::string_view title);

// One spec per component, in order, none filtered out.
std::vector<ComponentSpec> component_specs(const std::vector<ComponentConfig>& components);

}  // namespace launcher::config
