#pragma once
// The launcher configuration: which game the launcher fronts (title, executable), where updates,
// news and feedback go, the logo and background images, six colour texts and the component rows.
// One record read from RON: the launcher text of the release bootstrap `start.skm`, else the
// `launcher` block of `project.ron`, or a standalone `launcher.ron`.
//
//     auto boot = read_bootstrap_beside(dir);                 // nothing: no usable start.skm
//     auto config = load_from_package(dir, boot ? &*boot : nullptr);
//     if (!config) ... config.error() is "project.ron ist ungültig: 4:1: Unexpected missing ..."
//     auto specs = component_specs(effective_components(*config));
//
// The record and its field table are the project library's (engine/project/launcher_record.hpp),
// so the launcher reads exactly what a project build writes. The loaders' errors are message
// texts meant for the player, not error codes. Readers accept the record names
// `LauncherConfig`, `ComponentConfig` and "Project" or none, fields in any order, and skip
// unknown fields with their values.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/manifest.hpp"
#include "engine/project/launcher_record.hpp"
#include "launcher/clients.hpp"

namespace launcher::config {

using clients::LauncherError;

using engine_project::ComponentConfig;
using engine_project::ComponentKind;
using engine_project::ComponentVersion;
using engine_project::LauncherConfig;

// One component's id and file patterns, as the updater takes them.
struct ComponentSpec {
    std::string id;
    std::vector<std::string> files;
    bool operator==(const ComponentSpec&) const = default;
};

// At start-up: the bootstrap's launcher text when it carries one (its failure is final), else the
// launcher block of `project.ron` in `package_dir`.
engine_core::Result<LauncherConfig, LauncherError> load_from_package(
    const std::filesystem::path& package_dir, const engine_pack::manifest::Manifest* bootstrap);
// A standalone `launcher.ron`.
engine_core::Result<LauncherConfig, LauncherError> load(const std::filesystem::path& path);
// "launcher.ron ist ungültig: " and the reader's positioned error on a fault.
engine_core::Result<LauncherConfig, LauncherError> from_ron(std::string_view text);

// The compact one-line form `launcher.ron` is written in: every field in declared order, no
// record names, no blanks.
std::string to_ron(const LauncherConfig& config);

// The configured components, or the built-in list when there are none.
std::vector<ComponentConfig> effective_components(const LauncherConfig& config);

// The launcher's view of `project.ron`: its `launcher` block; every other field is skipped.
struct ProjectLauncher {
    LauncherConfig launcher;

    // The reader's error with its position on a fault.
    static engine_core::Result<ProjectLauncher, platform_ron::Error> from_ron(std::string_view text);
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
