#pragma once
// `engine project build`: one game's package payload from its `project.ron`. The game's CMake
// project (the folder that holds `project.ron`) is configured once for the target, its plug-in
// libraries and its program are built, and the output folder receives the program, the plug-ins
// (plugins/engine_plugin_<id>.so or .dll), `launcher.ron`, `plugins/plugins.ron`, the launcher
// background and one `.sk2` per asset folder, without the packs' private name tables.
//
//     ENGINE_TRY(build::build(std::nullopt, Path("spiele/x/project.ron"), "x86_64-unknown-linux-gnu",
//                             Path("out"), /*json=*/false, std::cout));
//
// The build tool is `cmake`, or the program the CMAKE variable names; its build tree is
// <TALVEX_BUILD_DIR, else the project folder's build/>/<target>, the artifacts land in its
// release/ folder. Its output shows on the console; under --json it goes to standard error,
// so that standard output stays a clean report.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/locale.hpp"
#include "engine/project/project_file.hpp"

namespace engine_cli::project::build {

using engine_core::Result;
using Path = std::filesystem::path;

// The progress texts, English and German, English shown.
const engine_core::Localization& localization();

Result<void> build(const std::optional<std::string>& game, const std::optional<Path>& project,
                   std::string_view target, const Path& out, bool json, std::ostream& report);

// `--game` (spiele/<name>/project.ron) or `--project`, exactly one of them.
Result<Path> resolve_project_path(const std::optional<std::string>& game, const std::optional<Path>& project);
engine_core::EngineError project_load_failed(const engine_project::ProjectError& error);
// Loads the project and refuses build environment entries that could not pass as one variable.
Result<engine_project::Project> load_project(const Path& path);

// The build tool's run with the project's environment added; `to_stderr` sends its standard
// output to standard error.
Result<void> run_build_tool(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, bool to_stderr);
Path build_dir(const Path& root, std::string_view target);
// The version of the root CMakeLists.txt's project(... VERSION x ...).
Result<std::string> project_version(const Path& root);

}  // namespace engine_cli::project::build
