/*
 * Turns a project file into a finished package folder by driving CMake and collecting what it
 * produces. `build` runs the whole sequence: it loads and checks the project, configures one build
 * tree per target, builds and copies the plug-ins and then the game, and finally writes the
 * launcher and plug-in records, the background image and the asset packs. Each step returns a
 * `Result`, and the first failure ends the build, leaving what was already written in the output
 * folder. Paths taken from the project's asset and background entries pass through `inside` before
 * use. The configure step depends on a note kept in the build tree, which tells whether the tree
 * still matches the project's `build_env`.
 */
#include "engine/cli/project/build.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "engine/cli/emit.hpp"
#include "engine/cli/pack/tools.hpp"
#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/project/launcher_record.hpp"
#include "engine/project/plugin_texts.hpp"

// The environment of this process, which `run_build_tool` copies and amends for the child.
extern char** environ;

namespace engine_cli::project::build {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::fail;
using engine_project::Project;

namespace fs = std::filesystem;

// Each line is one key and its text. The names in braces must match the argument names passed to
// `Progress::say`, so renaming one means changing both tables and the call.
constexpr std::string_view EN_TABLE =
    "cli.project.build.done = built package at {out}\n"
    "cli.project.build.game = building game {name}\n"
    "cli.project.build.packed = packed {count} entries into {pack}\n"
    "cli.project.build.plugin = building plugin {id} ({features})\n"
    "cli.project.build.wrote = wrote {path}\n";
constexpr std::string_view DE_TABLE =
    "cli.project.build.done = Paket in {out} gebaut\n"
    "cli.project.build.game = baue Spiel {name}\n"
    "cli.project.build.packed = {count} Einträge in {pack} gepackt\n"
    "cli.project.build.plugin = baue Plugin {id} ({features})\n"
    "cli.project.build.wrote = {path} geschrieben\n";

// The parts that differ between platforms in the names of built files. `lib_prefix` is used only
// to find a library in the build tree; the copy in the package goes without it.
struct Naming {
    std::string exe_suffix;
    std::string lib_prefix;
    std::string lib_suffix;
};

// Decides by substring, so `x86_64-pc-windows-msvc` gives `.exe` and `.dll`, while every target
// without `-pc-windows-` gets the `lib` and `.so` form.
Naming naming_for(std::string_view target) {
    if (target.find("-pc-windows-") != std::string_view::npos) return {".exe", "", ".dll"};
    return {"", "lib", ".so"};
}

EngineError write_error(std::string_view what, const Path& path, const std::error_code& ec) {
    return EngineError(ErrorCode::IO_WRITE_FAILED,
                       std::string(what) + ": " + path.string() + " (" + ec.message() + ")");
}

// Ids become file names and build targets: nothing but letters, digits, "_" and "-".
bool is_id(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

// Shows an optional in the notation of the project file, `Some("x")` or `None`, for the error
// about a plug-in entry that names nothing.
std::string optional_text(const std::optional<std::string>& text) {
    return text ? "Some(" + engine_core::quoted(*text) + ")" : "None";
}

// CMake target and variable names are built from ids with underscores: `net-play` becomes
// `net_play`.
std::string underscored(std::string id) {
    std::replace(id.begin(), id.end(), '-', '_');
    return id;
}

// A path the project file names, kept inside `base`: neither absolute nor climbing out, also
// not through a link.
Result<Path> inside(const Path& base, std::string_view relative, std::string_view what) {
    const Path rel{std::string(relative)};
    const auto escapes = [&] {
        return EngineError(ErrorCode::PROJECT_PATH_ESCAPE, "the project's " + std::string(what) + " " +
                                                               engine_core::quoted(relative) +
                                                               " leaves its folder " + base.string())
            .with_hint("paths in project.ron are relative and stay inside their folder");
    };
    // The absolute test alone is not enough for Windows style paths: a drive without a root
    // (`C:a`) or a root without a drive counts as relative there, yet joining it would leave
    // `base`.
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return fail(escapes());
    // Normalizing first judges where the path ends up, not whether it contains "..": `a/../b`
    // becomes `b` and passes, `a/../../b` becomes `../b` and is refused.
    const Path normal = rel.lexically_normal();
    if (!normal.empty() && *normal.begin() == "..") return fail(escapes());
    const Path joined = base / rel;
    std::error_code ec;
    // The weak form resolves links in the part that exists and keeps the rest as written, so a
    // destination that has yet to be created can be checked as well.
    const Path real_base = fs::weakly_canonical(base, ec);
    const Path real = ec ? Path() : fs::weakly_canonical(joined, ec);
    if (!ec) {
        // With the base `/p/out` and a link in it that leads to `/etc`, the resolved `/etc/f`
        // reads `../../etc/f` as seen from the base and is refused.
        const Path from_base = real.lexically_relative(real_base);
        if (from_base.empty() || *from_base.begin() == "..") return fail(escapes());
    }
    // Returns the path as joined, not the resolved one. `build` relies on this when it makes the
    // background's destination relative to `out` again.
    return joined;
}

// A folder that already exists counts as success, so building again into the same output works.
Result<void> make_dirs(const Path& dir, std::string_view what) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(write_error(what, dir, ec));
    return {};
}

// `what` and `folder_what` describe a failure at the file and at a folder on the way to it.
EngineError build_output_error(std::string_view what, std::string_view folder_what,
                               const engine_core::OutputError& e) {
    return write_error(e.folder ? folder_what : what, e.path, e.code);
}

// What the build writes lands in the output folder as regular files only, never through a link
// planted there, and a FIFO in its place is refused rather than waited on.
Result<void> copy_artifact(const Path& source, const Path& out, const Path& relative) {
    std::error_code ec;
    // Checked apart from the read, so that a product missing after a successful build gets its own
    // code and a hint about the target and package name.
    if (!fs::exists(source, ec))
        return fail(
            EngineError(ErrorCode::ASSET_MISSING, "the build did not produce " + source.string())
                .with_hint("the build above should have written it; check the target and the package name"));
    auto bytes = engine_core::read_file(source);
    if (!bytes) return fail(write_error("cannot read the build artifact", source, bytes.error()));
    // Carries the permission bits over, without which a copied program would lose its execute
    // permission. The mask keeps the read, write and execute bits and drops set-user-id,
    // set-group-id and the sticky bit.
    const auto mode = static_cast<unsigned>(fs::status(source, ec).permissions() & fs::perms::all);
    if (auto written = engine_core::write_output_file(out, relative, *bytes, mode); !written)
        return fail(build_output_error("cannot copy the build artifact", "cannot make the target directory",
                                       written.error()));
    return {};
}

Result<void> write_text(const Path& out, const Path& relative, std::string_view text) {
    if (auto written = engine_core::write_output_file(out, relative, text); !written)
        return fail(build_output_error("cannot write", "cannot make the directory", written.error()));
    return {};
}

// Reports progress for a person. In JSON mode it prints nothing, which keeps these lines out of
// the machine-readable output. It holds a reference to the stream and must not outlive it.
struct Progress {
    bool json;
    std::ostream& out;
    // A failed write comes back as an error, and the callers pass it on, so the build stops when
    // its progress can no longer be shown.
    Result<void> say(std::string_view key, std::initializer_list<engine_core::LocaleArg> args) const {
        if (json) return {};
        return emit_text(out, localization().t_args(key, args).str() + "\n");
    }
    Result<void> wrote(const Path& path) const {
        const std::string shown = path.string();
        return say("cli.project.build.wrote", {{"path", shown}});
    }
};

// The source folder is resolved against the project's root and the archive against the output
// folder, so each must stay inside its own base.
Result<void> pack_assets(const std::string& package, const Path& root, const Path& out,
                         const engine_project::AssetPack& asset, const Progress& progress) {
    const Path from = ENGINE_TRY(inside(root, asset.from, "asset folder"));
    const Path archive = ENGINE_TRY(inside(out, asset.pack, "asset pack"));
    const pack::tools::CreateReport report = ENGINE_TRY(pack::tools::create(package, from, archive));
    std::error_code ec;
    // Creating the pack also leaves a name table that must not ship with the package. It is
    // removed before the entry count is checked, so that a pack refused as too short leaves none
    // behind either. A table that is already gone is no error.
    fs::remove(report.names, ec);
    if (ec) return fail(write_error("cannot remove the private name table", report.names, ec));
    // The minimum itself is enough: with 10 required, 10 entries pass and 9 fail. Without a
    // minimum the count is not checked here.
    if (asset.min_entries && report.entries < *asset.min_entries)
        return fail(
            EngineError(ErrorCode::ASSET_MISSING,
                        "the asset pack " + asset.pack + " carries " + std::to_string(report.entries) +
                            " entries, fewer than the required " + std::to_string(*asset.min_entries))
                .with_hint(
                    "check the pack's source folder; a short pack means missing or misplaced source files"));
    const std::string count = std::to_string(report.entries);
    return progress.say("cli.project.build.packed", {{"count", count}, {"pack", asset.pack}});
}

// Decodes the raw value from `waitpid`, which is not the exit code itself: a tool that returns 2
// gives "exit status: 2", one killed by signal 9 gives "signal: 9".
std::string status_text(int status) {
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

// Built at the first call and kept until the program ends, so the returned reference stays valid.
// The tables are compiled in, so a failure to load them is a defect in the program and ends in a
// fault instead of a `Result`.
const engine_core::Localization& localization() {
    static const engine_core::Localization table = [] {
        auto en = engine_core::StringTable::from_text("en", EN_TABLE);
        if (!en) engine_core::fault("the embedded cli en table must load");
        auto de = engine_core::StringTable::from_text("de", DE_TABLE);
        if (!de) engine_core::fault("the embedded cli de table must load");
        auto l = engine_core::Localization::new_({std::move(*en), std::move(*de)});
        if (!l) engine_core::fault("the cli localization must build");
        return std::move(*l);
    }();
    return table;
}

// Exactly one of the two options must be given. A game name is looked up below the working
// directory, so `--game abc` means `spiele/abc/project.ron`.
Result<Path> resolve_project_path(const std::optional<std::string>& game,
                                  const std::optional<Path>& project) {
    if (game && project)
        return fail(ErrorCode::INVALID_ARGUMENT, "pass either --game or --project, not both");
    if (game) return Path("spiele") / *game / "project.ron";
    if (project) return *project;
    return fail(ErrorCode::INVALID_ARGUMENT,
                "name the game to build with --game <name>, or point at a file with --project <path>");
}

// Separates a file that could not be read from one that was read but not understood; every kind
// other than `Read` counts as the latter.
EngineError project_load_failed(const engine_project::ProjectError& error) {
    return EngineError(error.kind == engine_project::ProjectError::Kind::Read
                           ? ErrorCode::IO_READ_FAILED
                           : ErrorCode::RECORD_PARSE_FAILED,
                       error.to_text());
}

// Later steps rely on the environment check made here: `run_build_tool` joins each entry into
// `key=value`, and `build_env_text` writes one entry per line.
Result<Project> load_project(const Path& path) {
    auto project = Project::load(path);
    if (!project) return fail(project_load_failed(project.error()));
    // A line break would smuggle a second line into `env`'s output and a variable into a shell.
    for (const auto& [key, value] : project->build_env) {
        // A name with "=" would be cut at the wrong place when the entry is split again; in a
        // value "=" is allowed. NUL needs its own search, because the character list is a C string
        // and would end at it.
        const bool key_ok = !key.empty() && key.find_first_of("=\r\n") == std::string::npos &&
                            key.find('\0') == std::string::npos;
        if (!key_ok || value.find_first_of("\r\n") != std::string::npos ||
            value.find('\0') != std::string::npos)
            return fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "the build environment entry " + engine_core::quoted(key) + " of " +
                                path.string() +
                                " is not one variable: a name without \"=\", a value without line breaks")
                    .with_hint("write each build_env value on one line"));
    }
    return std::move(*project);
}

// The variable replaces only the `build` folder under the root. The target is appended either way,
// so each target keeps its own CMake cache.
Path build_dir(const Path& root, std::string_view target) {
    const char* dir = std::getenv("TALVEX_BUILD_DIR");
    return (dir != nullptr ? Path(dir) : root / "build") / std::string(target);
}

// Finds the version by scanning the text, without running CMake. It therefore returns the word
// after `VERSION` as written, and a variable reference there would not be expanded.
Result<std::string> project_version(const Path& root) {
    auto read = engine_core::read_file(root / "CMakeLists.txt");
    if (!read)
        return fail(
            EngineError(ErrorCode::IO_READ_FAILED,
                        "cannot read CMakeLists.txt for the project version: " + read.error().message())
                .with_hint("the project folder must hold the game's CMakeLists.txt"));
    const std::string text = std::move(*read);
    // CMake command names ignore case, so the search runs on a lowered copy. Lowering goes byte by
    // byte and keeps the length, so `at` is valid in `text` as well, from which the version is
    // taken with its case intact.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t at = 0;
    while ((at = lower.find("project", at)) != std::string::npos) {
        // The match must be a whole command name: `my_project(` fails because of the character
        // before it, and `project_name(` because what follows is neither a blank nor the
        // parenthesis. Both are stepped over by the 7 letters of "project".
        const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1]));
        std::size_t open = at + 7;
        while (open < lower.size() && (lower[open] == ' ' || lower[open] == '\t')) ++open;
        if (starts && open < lower.size() && lower[open] == '(') break;
        at += 7;
    }
    if (at == std::string::npos)
        return fail(ErrorCode::RECORD_PARSE_FAILED, "CMakeLists.txt has no project() call");
    // The loop ended on a match, so an opening parenthesis is sure to follow `at`. If no closing
    // one is found, the rest of the text is searched.
    const std::size_t open = text.find('(', at);
    const std::size_t close = text.find(')', open);
    std::istringstream words(
        text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    std::string word;
    // `project(abc VERSION 1.2.3 LANGUAGES CXX)` gives `1.2.3`. When `VERSION` is the last word,
    // the inner read fails, the loop ends and the error below is returned.
    while (words >> word) {
        if (word != "VERSION") continue;
        if (words >> word) return word;
    }
    return fail(ErrorCode::RECORD_PARSE_FAILED, "the project() call names no VERSION");
}

// Runs CMake as a child process and waits for it. The arguments go over as separate strings
// without a shell, so blanks and special characters in paths need no quoting; `joined` serves the
// messages only.
Result<void> run_build_tool(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, bool to_stderr) {
    const char* named = std::getenv("CMAKE");
    const std::string program = named != nullptr ? named : "cmake";
    std::string joined;
    for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        // Leaves out inherited variables that the project sets itself, so that each of those names
        // reaches the child once, with the project's value.
        if (!env.contains(name)) env_text.emplace_back(entry);
    }
    for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
    // These pointers lead into the strings of `env_text`, and those of `argv` into `argv_text`.
    // Neither vector may grow or change from here until the child is started, since a reallocation
    // would leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child writes to the same descriptors directly. Text still buffered here would otherwise
    // appear after the tool's output.
    std::cout.flush();
    std::fflush(stdout);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In JSON mode the tool's standard output is sent to standard error, which leaves standard
    // output to the JSON result.
    if (to_stderr) posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    // Looks the program up on PATH when its name has no slash. The error number is the return
    // value, so the message is built from `started` and not from `errno`.
    const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return fail(EngineError(ErrorCode::IO_READ_FAILED,
                                "cannot run `cmake " + joined +
                                    "`: " + std::error_code(started, std::generic_category()).message())
                        .with_hint("is cmake on PATH and the target's compiler installed?"));
    int status = 0;
    // A signal handled by this process can interrupt the wait. Only that case is retried; giving
    // up on it would leave the child running unattended.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return fail(ErrorCode::IO_READ_FAILED,
                        "cannot wait for `cmake " + joined +
                            "`: " + std::error_code(errno, std::generic_category()).message());
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(EngineError(ErrorCode::IO_READ_FAILED,
                                "`cmake " + joined + "` failed with " + status_text(status))
                        .with_hint("read the compiler output above for the cause"));
    return {};
}

// CMake takes the compiler and its flags from the environment at a folder's first configure only.
// The folder notes the build_env it was configured with; under another one it starts afresh.
constexpr const char* BUILD_ENV_NOTE = "talvex-build-env.txt";

// The map is sorted by key, so equal environments always give the same text, and comparing it with
// the stored note is enough to detect a change.
std::string build_env_text(const std::map<std::string, std::string>& env) {
    std::string text;
    for (const auto& [key, value] : env) text += key + "=" + value + "\n";
    return text;
}

// Does nothing for a tree that was never configured. A cache without a readable note counts as
// changed, because nothing shows which environment it was made with.
Result<void> forget_other_build_env(const Path& tree, std::string_view env_text) {
    std::error_code ec;
    if (!fs::exists(tree / "CMakeCache.txt", ec)) return {};
    if (auto noted = engine_core::read_file(tree / BUILD_ENV_NOTE); noted && *noted == env_text) return {};
    // Removes only what CMake remembers from configuring, such as the compiler it chose. If the
    // note says `CC=gcc` and the project now says `CC=clang`, the next configure then has to
    // detect the compiler again.
    for (const Path& made : {tree / "CMakeCache.txt", tree / "CMakeFiles"}) {
        fs::remove_all(made, ec);
        if (ec) return fail(write_error("cannot clear the build folder for a changed build_env", made, ec));
    }
    return {};
}

// The project, its names and its version are checked before the first folder is made, so a mistake
// in them costs no build time and leaves no output. `json` silences the progress lines and also
// sends the tool's output to standard error.
Result<void> build(const std::optional<std::string>& game, const std::optional<Path>& project_path,
                   std::string_view target, const Path& out, bool json, std::ostream& report) {
    const Progress progress{json, report};
    const Path path = ENGINE_TRY(resolve_project_path(game, project_path));
    const Project project = ENGINE_TRY(load_project(path));
    // A bare `project.ron` has no parent path, and the empty string would be no usable source
    // folder for CMake.
    const Path root = path.has_parent_path() ? path.parent_path() : Path(".");
    const Naming naming = naming_for(target);

    const std::string& exe = project.launcher.game_exe;
    // The stem names the CMake target, and the suffix of the target platform is added afterwards.
    // `abc.exe` in the project gives the target `abc` and, for Linux, the artifact `abc`, so one
    // project file serves both platforms.
    const std::string package = Path(exe).stem().string();
    if (package.empty() || !engine_core::is_valid_utf8(package))
        return fail(ErrorCode::INVALID_ARGUMENT, "the project's game_exe " + engine_core::quoted(exe) +
                                                     " has no file stem to use as the build target name");
    if (!is_id(package))
        return fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                                "the project's game_exe " + engine_core::quoted(exe) +
                                    " gives the target name " + engine_core::quoted(package) +
                                    ", which is not an id")
                        .with_hint("an id uses only the letters A-Z and a-z, the digits, \"_\" and \"-\""));
    const std::string artifact = package + naming.exe_suffix;

    // Checks all entries before anything is built. The loops further down dereference `p.id()`
    // without a test and rely on this one having refused entries without an id.
    for (std::size_t i = 0; i < project.plugins.size(); ++i) {
        const engine_project::PluginRef& p = project.plugins[i];
        const std::string n = std::to_string(i);
        if (p.use && p.crate)
            return fail(
                EngineError(ErrorCode::INVALID_ARGUMENT, "plugin entry " + n + " sets both `use` (" +
                                                             engine_core::quoted(*p.use) + ") and `crate` (" +
                                                             engine_core::quoted(*p.crate) +
                                                             "); exactly one must be set")
                    .with_hint(
                        "name a shared plugin with `use`, or a game-own crate with `crate`, never both"));
        const auto id = p.id();
        if (!id)
            return fail(
                EngineError(ErrorCode::INVALID_ARGUMENT, "plugin entry " + n + " names no plugin: `use` is " +
                                                             optional_text(p.use) + " and `crate` is " +
                                                             optional_text(p.crate))
                    .with_hint(
                        "set `use: \"<name>\"` for a shared plugin or `crate: \"plugins/<name>\"` for a "
                        "game-own one; a `crate` path must end in a non-empty segment"));
        if (!is_id(*id))
            return fail(
                EngineError(
                    ErrorCode::INVALID_ARGUMENT,
                    "plugin entry " + n + " has the id " + engine_core::quoted(*id) + ", which is not an id")
                    .with_hint("an id uses only the letters A-Z and a-z, the digits, \"_\" and \"-\""));
    }

    const std::string version = ENGINE_TRY(project_version(root));
    ENGINE_TRY(make_dirs(out, "cannot make the output directory"));
    const Path plugins_dir = out / "plugins";
    ENGINE_TRY(make_dirs(plugins_dir, "cannot make the plugins directory"));

    // One configure for the target; each plug-in's features reach its CMake as a cache value.
    const Path tree = build_dir(root, target);
    // Absolute, since CMake would take a relative output folder from inside its build tree.
    std::error_code absolute_ec;
    const Path release = fs::absolute(tree, absolute_ec) / "release";
    std::vector<std::string> configure = {"-S",
                                          root.string(),
                                          "-B",
                                          tree.string(),
                                          "-DCMAKE_BUILD_TYPE=Release",
                                          "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + release.string(),
                                          "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=" + release.string()};
    // An id `net-play` with the features `a` and `b` gives
    // `-DENGINE_PLUGIN_net_play_FEATURES=a,b`. A plug-in without features adds no argument.
    for (const engine_project::PluginRef& p : project.plugins) {
        std::string features;
        for (const std::string& f : p.features) features += (features.empty() ? "" : ",") + f;
        if (!features.empty())
            configure.push_back("-DENGINE_PLUGIN_" + underscored(std::string(*p.id())) +
                                "_FEATURES=" + features);
    }
    const std::string env_text = build_env_text(project.build_env);
    // Must come before the configure step, which would otherwise keep using the compiler and flags
    // in the old cache.
    ENGINE_TRY(forget_other_build_env(tree, env_text));
    ENGINE_TRY(run_build_tool(configure, project.build_env, json));
    ENGINE_TRY(make_dirs(tree, "cannot make the build folder"));
    // Written only once configuring has succeeded. After a failed attempt under a new environment
    // the old note, or none, remains, so the next build clears the tree again instead of trusting
    // a half-made cache.
    if (auto noted = engine_core::write_file_atomically(tree / BUILD_ENV_NOTE, env_text); !noted)
        return fail(write_error("cannot note the build_env in the build folder", tree / BUILD_ENV_NOTE,
                                noted.error()));

    for (const engine_project::PluginRef& p : project.plugins) {
        const std::string id(*p.id());
        std::string features;
        for (const std::string& f : p.features) features += (features.empty() ? "" : ",") + f;
        ENGINE_TRY(progress.say("cli.project.build.plugin",
                                {{"id", id}, {"features", features.empty() ? "-" : features}}));
        const std::string target_name = "engine_plugin_" + underscored(id);
        ENGINE_TRY(run_build_tool({"--build", tree.string(), "--config", "Release", "--target", target_name},
                                  project.build_env, json));
        // The file name depends on how the plug-in's CMake names its library. For the id `a-b` on
        // Linux the order is `engine_plugin_a_b.so`, `liba_b.so`, `libengine_plugin_a_b.so`, and
        // the first that exists wins.
        const std::string candidates[] = {target_name + naming.lib_suffix,
                                          naming.lib_prefix + underscored(id) + naming.lib_suffix,
                                          naming.lib_prefix + target_name + naming.lib_suffix};
        // Stays the choice when no candidate exists, so `copy_artifact` then reports this name as
        // the missing product.
        Path source = release / candidates[0];
        for (const std::string& c : candidates) {
            std::error_code ec;
            if (fs::exists(release / c, ec)) {
                source = release / c;
                break;
            }
        }
        // Whatever name was found, the package uses one form, with the id's own dashes and no
        // `lib` prefix: `plugins/engine_plugin_a-b.so`.
        ENGINE_TRY(copy_artifact(source, out, Path("plugins") / ("engine_plugin_" + id + naming.lib_suffix)));
    }

    ENGINE_TRY(progress.say("cli.project.build.game", {{"name", package}}));
    ENGINE_TRY(run_build_tool({"--build", tree.string(), "--config", "Release", "--target", package},
                              project.build_env, json));
    ENGINE_TRY(copy_artifact(release / artifact, out, artifact));

    engine_project::LauncherConfig launcher = project.launcher;
    // The launcher must start the file that was really copied, so the record gets the name with
    // this target's suffix and not the one in the project file.
    launcher.game_exe = artifact;
    auto launcher_text = engine_project::launcher_ron(launcher);
    if (!launcher_text)
        return fail(ErrorCode::RECORD_PARSE_FAILED,
                    "cannot serialize launcher.ron: " + launcher_text.error().message());
    ENGINE_TRY(write_text(out, "launcher.ron", *launcher_text));
    ENGINE_TRY(progress.wrote(out / "launcher.ron"));

    ENGINE_TRY(write_text(out, "plugins/plugins.ron",
                          engine_project::plugins_ron(project.plugins, version, target)));
    ENGINE_TRY(progress.wrote(plugins_dir / "plugins.ron"));

    if (!project.launcher.background.empty()) {
        // The image is read from the project's `launcher` folder but lands directly under the
        // output folder, at the same relative path. That is why the one setting is checked against
        // two bases.
        const Path source =
            ENGINE_TRY(inside(root / "launcher", project.launcher.background, "background image"));
        const Path destination = ENGINE_TRY(inside(out, project.launcher.background, "background image"));
        // `copy_artifact` takes a destination relative to `out`, so the checked path is cut back
        // to that form.
        ENGINE_TRY(copy_artifact(source, out, destination.lexically_relative(out)));
        ENGINE_TRY(progress.wrote(destination));
    }

    // Packs come last, and the closing line is printed only after all of them succeeded, so a pack
    // that is too short fails the build even though the programs are already in place.
    for (const engine_project::AssetPack& asset : project.assets)
        ENGINE_TRY(pack_assets(package, root, out, asset, progress));

    const std::string shown = out.string();
    return progress.say("cli.project.build.done", {{"out", shown}});
}

}  // namespace engine_cli::project::build
