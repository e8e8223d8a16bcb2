/*
 * Carries the launcher from its command line to its exit status. `main` first answers what needs
 * no package, then `gather_startup` reads the package folder into plain facts, `assemble_program`
 * turns these into the window's app and starts the background threads, and the window runs. A bad
 * configuration or a refused game path ends the start, while a faulty picture costs one warning.
 * Once threads exist, `main` leaves through `end_background`, which waits for them within a limit.
 * Threads and interface share one state, read and written under its mutex.
 */
#include "launcher/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/plugin_host/window_plugins.hpp"
#include "launcher/app.hpp"
#include "launcher/localization.hpp"
#include "launcher/news.hpp"
#include "launcher/pages.hpp"
#include "launcher/restart.hpp"
#include "launcher/shot.hpp"
#include "update_core/cache.hpp"
#include "update_core/plan.hpp"
#include "update_core/update.hpp"

namespace launcher {
namespace {

// Used both for text that is not valid base64 and for bytes that do not decode as a picture; the
// cause passed with it tells the two apart.
constexpr std::string_view FOLDED_BACKGROUND_FAILED = "das gefaltete Hintergrundbild ließ sich nicht laden";

// The window's inner size.
constexpr std::uint32_t WINDOW_WIDTH = 1100, WINDOW_HEIGHT = 680;

namespace fs = std::filesystem;

constexpr std::string_view HELP =
    "Usage: launcher [--shot FILE [--width N] [--height N] [--updating] | --fractional-shot FILE]\n"
    "\n"
    "Opens the launcher of the game package in the launcher's own folder: it checks for updates,\n"
    "shows the news and starts the game. The package is the launcher's folder; the launcher reads\n"
    "its configuration (title, game program, update source, news and feedback addresses, images,\n"
    "components) from the release bootstrap start.skm there, or else from the launcher block of\n"
    "project.ron there, and keeps its own settings in launcher-einstellungen.ron beside it.\n"
    "Updates run in the launcher, or through the game program's 'launch --no-run --json', which\n"
    "needs the update plug-in listed in plugins/plugins.ron.\n"
    "\n"
    "Options:\n"
    "  --shot FILE             draw the home screen of a built-in sample into a PNG and end\n"
    "  --width N, --height N   the shot's size (1100 x 680)\n"
    "  --updating              the sample in the middle of an update\n"
    "  --fractional-shot FILE  draw a sheet of the UI fonts into a PNG and end\n"
    "  --nach-update-neustart  started by the launcher itself after it updated its own program\n"
    "  -h, --help              print this text and end\n";

std::optional<branding::PixelImage> as_pixels(const engine_core::Rgba8Image& image) {
    return branding::rgba8_bytes_to_logo(image.width, image.height, image.pixels);
}

// A file the configuration names must lie inside the package: the game program is started to
// play and to update, the pictures are opened and decoded. "." parts and doubled slashes mean
// nothing, while a name that leads out ("..", absolute, a link leading out) is refused. An empty
// name names the package folder itself.
engine_core::Result<fs::path> package_file(const fs::path& package_dir, std::string_view name) {
    const std::string plain = update_core::as_launcher_reads(name);
    // Appending an empty name leaves a trailing separator: "/opt/k" becomes "/opt/k/", whose file
    // name is empty and whose parent is "/opt/k". `gather_startup` therefore still gets the
    // package folder as the game's folder.
    if (plain.empty()) return package_dir / "";
    return update_core::safe_join(package_dir, plain);
}

// An empty name names no program; starting it then fails as a missing game does.
std::expected<fs::path, clients::LauncherError> game_program(const fs::path& package_dir,
                                                             std::string_view name) {
    // A refused name ends the start with this message, whereas `package_picture` turns the same
    // refusal into a warning.
    auto joined = package_file(package_dir, name);
    if (!joined)
        return std::unexpected(clients::LauncherError{
            localization::with_cause("das Spielprogramm wird nicht gestartet", joined.error().message)});
    return std::move(*joined);
}

// The width and height a PNG's header declares: the signature, then the IHDR chunk's length and
// name, then both sides as big-endian numbers. Nothing when the bytes do not begin that way; the
// decoder then names the fault.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_declared_size(
    std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t START[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes are 8 of signature, 4 of chunk length, 4 of chunk name and 4 for each side. The
    // size is tested first because the other two conditions and the reads below reach up to byte
    // 23.
    if (bytes.size() < 24 || !std::equal(std::begin(START), std::end(START), bytes.begin()) ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, 4) != "IHDR")
        return std::nullopt;
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a first byte of
    // 0x80 or more would be shifted into the sign. The bytes 00 00 04 4C give 4 * 256 + 76 = 1100.
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    return std::pair{be32(16), be32(20)};
}

}  // namespace

// The cap holds for each side by itself, and a side equal to it still passes. Bytes without a
// recognisable PNG header skip the test and go to the decoder. Pictures from files and the one
// folded into the bootstrap both come through here, so the cap covers both.
engine_core::Result<engine_core::Rgba8Image> picture_from_png(std::span<const std::uint8_t> bytes) {
    // Refused from the header alone: a small file may declare a picture of gigabytes.
    if (const auto size = png_declared_size(bytes);
        size && (size->first > PICTURE_SIDE_CAP || size->second > PICTURE_SIDE_CAP))
        return engine_core::fail(engine_core::ErrorCode::IMAGE_DECODE_FAILED,
                                 "the picture is " + std::to_string(size->first) + "x" +
                                     std::to_string(size->second) + " pixels, larger than the " +
                                     std::to_string(PICTURE_SIDE_CAP) + "x" +
                                     std::to_string(PICTURE_SIDE_CAP) + " a launcher picture may have");
    return engine_core::Rgba8Image::from_png_bytes(bytes);
}

namespace {

// A picture file read and decoded under the cap, its errors in the form of `Rgba8Image::load`.
engine_core::Result<engine_core::Rgba8Image> load_picture(const fs::path& path) {
    auto bytes = engine_core::read_file(path);
    if (!bytes)
        return engine_core::fail(engine_core::ErrorCode::IO_READ_FAILED,
                                 "cannot open " + path.string() + ": " + bytes.error().message());
    auto image =
        picture_from_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    // `picture_from_png` sees only bytes and cannot say where they came from, so the path is put
    // in front here.
    if (!image) {
        image.error().message = path.string() + ": " + image.error().message;
        return engine_core::fail(std::move(image.error()));
    }
    return image;
}

// The picture's pixels, or one warning line.
std::optional<engine_core::Rgba8Image> package_picture(const fs::path& package_dir, const std::string& name,
                                                       const char* what) {
    // Two warnings with different names: a refused name has no joined path, so the configured text
    // is shown; a file that fails to load is shown with its full path.
    auto path = package_file(package_dir, name);
    if (!path) {
        localization::warn(std::string(what) + " (" + name + ") ließ sich nicht laden", path.error().message);
        return std::nullopt;
    }
    auto image = load_picture(*path);
    if (image) return std::move(*image);
    localization::warn(std::string(what) + " (" + path->string() + ") ließ sich nicht laden",
                       image.error().to_text());
    return std::nullopt;
}

}  // namespace

// Returns normally only when `finish` reports nothing still running; otherwise the process ends
// here, and the caller's destructors do not run. The exit status is the caller's in both cases, so
// a slow thread does not turn a success into a failure.
int end_background(BackgroundThreads& threads, int status) {
    const std::vector<std::string> running = threads.finish(BACKGROUND_END_LIMIT);
    if (running.empty()) return status;
    std::string names;
    for (const std::string& what : running) names += (names.empty() ? "" : ", ") + what;
    std::fprintf(stderr, "Launcher: nach %lld s noch nicht fertig und abgebrochen: %s\n",
                 static_cast<long long>(BACKGROUND_END_LIMIT.count()), names.c_str());
    // Ended without the teardown of statics, which those threads may still read.
    std::fflush(nullptr);
    // `_Exit` does not flush the C streams, which is why they are flushed just before it; without
    // that, buffered output could be lost.
    std::_Exit(status);
}

std::optional<fs::path> own_executable() {
    std::error_code ec;
    // A link kept by Linux that leads to the running program. The `error_code` form reports a
    // failure as an empty result instead of throwing.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe;
}

// Without a known program path the bare name is returned, which the system resolves against the
// current directory. That matches the "." which `gather_startup` takes as package folder in the
// same case.
fs::path path_beside_exe(const std::optional<fs::path>& exe, const fs::path& name) {
    if (!exe || !exe->has_parent_path()) return name;
    return exe->parent_path() / name;
}

// The order follows the dependencies: the bootstrap may carry the configuration, and the
// configuration names the game program and the pictures. Only those first steps can fail the call;
// versions and pictures have fallbacks or stay empty.
std::expected<StartupFacts, clients::LauncherError> gather_startup(const std::optional<fs::path>& exe,
                                                                   std::span<const std::string> args,
                                                                   const char* restarted_env) {
    StartupFacts f;
    f.package_dir = exe && exe->has_parent_path() ? exe->parent_path() : fs::path(".");
    f.bootstrap = config::read_bootstrap_beside(f.package_dir);
    auto loaded = config::load_from_package(f.package_dir, f.bootstrap ? &*f.bootstrap : nullptr);
    if (!loaded) return std::unexpected(loaded.error());
    f.config = std::move(*loaded);

    auto game_exe = game_program(f.package_dir, f.config.game_exe);
    if (!game_exe) return std::unexpected(game_exe.error());
    f.game_exe = std::move(*game_exe);
    f.game_dir = f.game_exe.has_parent_path() ? f.game_exe.parent_path() : fs::path(".");

    // An empty name has to be skipped here, because `package_file` would take it for the package
    // folder and the attempt to read that as a picture would end in a needless warning.
    if (!f.config.logo.empty())
        if (auto image = package_picture(f.package_dir, f.config.logo, "das Logo"))
            f.logo = as_pixels(*image);

    // A background inside the bootstrap takes precedence for good: if it cannot be decoded, there
    // is a warning and no background, and the file named in the configuration is not tried.
    if (f.bootstrap && f.bootstrap->background_png) {
        auto bytes = engine_pack::manifest::base64_decode(*f.bootstrap->background_png);
        if (!bytes) {
            localization::warn(FOLDED_BACKGROUND_FAILED, bytes.error().to_string());
        } else if (auto image = picture_from_png(*bytes)) {
            f.background = std::move(*image);
        } else {
            localization::warn(FOLDED_BACKGROUND_FAILED, image.error().to_text());
        }
    } else if (!f.config.background.empty()) {
        f.background = package_picture(f.package_dir, f.config.background, "das Hintergrundbild");
    }

    f.feedback_game = news::feedback_game_name(f.config);
    f.settings_path = path_beside_exe(exe, settings::SETTINGS_FILE_NAME);
    f.settings = settings::Settings::load(f.settings_path);

    f.own_exe = exe;
    // Taken before `assemble_program` can start an update, so it describes the program file as it
    // was at this start. Without a known path the hash keeps its initial value.
    if (exe) f.start_hash = restart::self_hash(*exe);
    // Either sign is enough. For the environment variable only its presence counts, so an empty
    // value also means restarted.
    f.restarted =
        restarted_env != nullptr || std::find(args.begin(), args.end(), restart::RESTART_ARG) != args.end();

    // The bootstrap comes first, then `version.txt`, then "dev". Blank text counts as missing at
    // each step, and the surrounding space is cut off, so a file holding "1.4" and a line break
    // gives "1.4".
    if (f.bootstrap && !engine_core::trim_space(f.bootstrap->game_version).empty()) {
        f.game_version = std::string(engine_core::trim_space(f.bootstrap->game_version));
    } else if (auto text = engine_core::read_file(f.package_dir / "version.txt");
               text && !engine_core::trim_space(*text).empty()) {
        f.game_version = std::string(engine_core::trim_space(*text));
    } else {
        f.game_version = "dev";
    }
    // There is no file to fall back on here: without a version in the bootstrap it is "dev" at
    // once.
    f.engine_version = f.bootstrap && !engine_core::trim_space(f.bootstrap->engine_version).empty()
                           ? std::string(engine_core::trim_space(f.bootstrap->engine_version))
                           : "dev";
    // Going through `effective_components` means that a configuration without rows still gives two
    // specs, `studio` and `game`, both without file patterns.
    f.specs = config::component_specs(config::effective_components(f.config));
    return f;
}

// Takes the facts by value because it uses them up: values are copied out first, and the larger
// members move into the app near the end. A new use of `f` has to stand before the move of the
// member it needs.
Program assemble_program(StartupFacts f, const ProgramOptions& options) {
    auto shared = std::make_shared<SharedState>();
    // Written without the lock, which is fine only here, before the first thread is started.
    shared->state.version = f.game_version;
    auto slot = std::make_shared<WakerSlot>();
    auto threads = std::make_shared<BackgroundThreads>();
    update::SubprocessUpdateClient update_client(f.game_exe.string(), f.game_dir.string(),
                                                 f.config.update_source);
    const restart::RestartFacts restart_facts{f.start_hash, f.own_exe, f.restarted};
    // With automatic updates off, no update thread is started that could move the status on, so it
    // is set to `Ready` directly. The news are fetched in both cases.
    if (f.settings.auto_update) {
        updater::InProcessOptions in_process = options.in_process;
        // Changed in a copy, since the options are const and the program's name depends on the
        // package. Only the file name is passed on, without its folder.
        in_process.game_program = f.game_exe.filename().string();
        start_update(*threads, shared, slot,
                     {f.game_dir, f.config.update_source, f.specs, update_client, restart_facts,
                      std::move(in_process)});
    } else {
        std::lock_guard lock(shared->mutex);
        shared->state.status = state::status::Ready{};
    }
    spawn_news_thread(*threads,
                      std::make_shared<news::NetNewsClient>(news::HttpNewsClient{f.config.news_url, {}}),
                      shared, slot);

    // The result of setting the language is dropped on purpose: a language that cannot be set does
    // not stop the start.
    engine_core::Localization localization = localization::embedded_localization();
    (void)localization.set_language(f.settings.language);

    engine_ui::Theme theme = branding::theme_from_config(f.config);
    engine_ui::Node root;
    {
        // The threads started above may already be changing the state, so the first tree is built
        // under the lock. The block ends before the `Ui` is made, to hold the lock no longer than
        // needed.
        std::lock_guard lock(shared->mutex);
        root = ui::build_root(shared->state, f.config.title, localization, f.logo,
                              {WINDOW_WIDTH, theme.text_scale, theme.font});
    }
    // The theme moves only now, after `build_root` has read its text scale and font.
    engine_ui::Ui ui(std::move(root), std::move(theme));
    // The tree was built without the settings, so the two check boxes get their stored values
    // here.
    ui.set_checked("opt_auto_update", f.settings.auto_update);
    ui.set_checked("opt_nach_start_offen", f.settings.nach_start_offen);

    Program program;
    program.window.title = f.config.title;
    program.window.width = WINDOW_WIDTH;
    program.window.height = WINDOW_HEIGHT;
    program.window.logo = std::move(f.background);

    // Made before the configuration moves into the parts, which would leave its address empty.
    auto feedback = std::make_shared<news::NetFeedbackClient>(
        news::HttpFeedbackClient{f.config.feedback_url, f.feedback_game, {}});
    // `threads` is copied into the app and moved into the program only afterwards, so both own it
    // and `main` can still reach it for `end_background`.
    program.app = std::make_unique<LauncherApp>(LauncherParts{
        restart_facts, std::move(ui), std::move(f.config), f.game_exe, std::move(feedback),
        std::move(f.settings), f.settings_path, std::move(localization), f.engine_version,
        std::move(update_client), f.game_dir, std::move(f.specs), std::move(f.logo), shared, slot, threads});
    program.threads = std::move(threads);
    return program;
}

int main(int argc, char** argv, const ProgramOptions& options) {
    const std::vector<std::string> args(argv, argv + argc);
    // Answered before anything is read, so it works with no package beside the program.
    const auto given = std::span(args).subspan(args.empty() ? 0 : 1);
    // Help wins wherever it stands: `--shot a.png -h` prints the text and draws nothing. `given`
    // leaves out the program's name, and with an empty argument list its offset is 0, because
    // skipping one element of an empty span is undefined.
    if (std::ranges::any_of(given, [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        std::fwrite(HELP.data(), 1, HELP.size(), stdout);
        return 0;
    }
    // A failed check ends the program before the sample drawing, before the package is read and
    // before an update can start.
    if (auto key = update_core::check_release_key_for_packaging(); !key) {
        std::fprintf(stderr, "Launcher: %s\n", key.error().message.c_str());
        return 1;
    }
    // Holds a status only if a drawing was asked for, and then ends the run; it comes before the
    // package is read, so the sample needs no configuration.
    if (auto status = run_shot_if_requested(args)) return *status;

    // Read before an update can replace the program file: once that file is removed, Linux adds "
    // (deleted)" to the link's target.
    const std::optional<fs::path> exe = own_executable();
    auto facts = gather_startup(exe, args, std::getenv(restart::RESTARTED_ENV));
    // A plain return is enough here, since no background thread has been started yet.
    if (!facts) {
        std::fprintf(stderr, "Launcher: %s\n", facts.error().message.c_str());
        return 1;
    }
    Program program = assemble_program(std::move(*facts), options);
    // From here on each way out goes through this, because a plain return would skip the limited
    // wait for the threads.
    const auto ended = [&](int status) { return end_background(*program.threads, status); };

    auto host = engine_plugin_host::PluginHost::discover(false);
    if (!host) {
        localization::warn("der Plugin-Host ließ sich nicht aufbauen", host.error().to_text());
        return ended(1);
    }
    // Built on the host and declared after it, so it is destroyed first and does not outlive what
    // it refers to.
    engine_plugin_host::HostWindowPlugins plugins(*host);
    if (auto ran = engine_app::run_ui_app(*program.app, program.window, &plugins); !ran) {
        localization::warn("das Fenster endete mit einem Fehler", ran.error().to_text());
        return ended(1);
    }
    return ended(0);
}

}  // namespace launcher
