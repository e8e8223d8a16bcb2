#pragma once
// The launcher program's start-up: headless shots first; otherwise the configuration, images,
// version texts, settings and texts from the package folder beside the executable, the shared
// state and its threads, and the window.
//
//     int main(int argc, char** argv) { return launcher::main(argc, argv); }

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/app/ui_shell.hpp"
#include "engine/core/image.hpp"
#include "engine/pack/manifest.hpp"
#include "launcher/app.hpp"
#include "launcher/branding.hpp"
#include "launcher/config.hpp"
#include "launcher/settings.hpp"
#include "launcher/updater.hpp"

namespace launcher {

// The running executable, read once at start-up: after a self-update /proc/self/exe names a
// deleted file. Nothing when it cannot be determined.
std::optional<std::filesystem::path> own_executable();

// `name` in the executable's folder (an absolute name stands for itself); `name` unchanged when
// the executable's folder is unknown.
std::filesystem::path path_beside_exe(const std::optional<std::filesystem::path>& exe,
                                      const std::filesystem::path& name);

// The largest logo or background picture the launcher decodes, on either side: the window is
// 1100 x 680, and this covers a picture made for a 4K screen, at most 64 MiB of pixels.
inline constexpr std::uint32_t PICTURE_SIDE_CAP = 4096;

// A logo or background picture from PNG bytes; one wider or higher than the cap is refused from
// its header, before anything is decoded, with a message naming its size and the cap.
engine_core::Result<engine_core::Rgba8Image> picture_from_png(std::span<const std::uint8_t> bytes);

// Everything the start-up reads before it starts threads and opens the window.
struct StartupFacts {
    std::filesystem::path package_dir;
    std::optional<engine_pack::manifest::Manifest> bootstrap;
    config::LauncherConfig config;
    std::filesystem::path game_exe;
    std::filesystem::path game_dir;
    std::optional<branding::PixelImage> logo;
    std::optional<engine_core::Rgba8Image> background;
    std::string feedback_game;  // the title, or the game executable's text without one
    settings::Settings settings;
    std::filesystem::path settings_path;
    std::optional<std::uint64_t> start_hash;
    std::optional<std::filesystem::path> own_exe;
    bool restarted = false;
    std::string game_version;
    std::string engine_version;
    std::vector<config::ComponentSpec> specs;
};

// Reads the facts for an executable at `exe` with the process's arguments (program name first)
// and the value of LAUNCHER_RESTARTED, if set. Image failures are reported on the error stream
// and skipped; the error is the configuration's message, or the refusal of a game program that
// does not lie inside the package folder (absolute, "..", a link leading out).
std::expected<StartupFacts, clients::LauncherError> gather_startup(
    const std::optional<std::filesystem::path>& exe, std::span<const std::string> args,
    const char* restarted_env);

// What the program runs once start-up is done: the application, its window settings and the
// background threads it started.
struct Program {
    std::unique_ptr<LauncherApp> app;
    engine_app::UiWindowOptions window;
    std::shared_ptr<BackgroundThreads> threads;
};

// How long the program waits after its window for a news fetch, a feedback send or an update
// still under way; then it ends without them, naming them on the error stream.
inline constexpr std::chrono::seconds BACKGROUND_END_LIMIT{5};

// What a program build may choose: the shipped program trusts the built-in release key.
struct ProgramOptions {
    updater::InProcessOptions in_process;
};

// Starts the update thread (with automatic update on) and the news thread and builds the
// application from the facts, as the program does before it opens the window.
Program assemble_program(StartupFacts facts, const ProgramOptions& options = {});

// `status` once every background thread has ended; when one still runs after the limit, the
// process ends at once with `status`, after a line naming what was cut off.
int end_background(BackgroundThreads& threads, int status);

// The whole program; the status the process ends with.
int main(int argc, char** argv, const ProgramOptions& options = {});

}  // namespace launcher
