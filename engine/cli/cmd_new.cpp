/*
 * Creates a new game project on disk from a path and a few flags. The public run settles the name,
 * has check_name refuse unusable ones, refuses a path that already exists, then picks and adapts
 * the templates for one starter, fills in the names and writes the files. These checks come before
 * the first folder is made, so a refused call leaves the disk as it was. A failure after that
 * returns at once and leaves what is already written, so the next call with the same path is
 * refused as existing. The result goes out last, as JSON or as text.
 */
#include "engine/cli/cmd_new.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <filesystem>

#include "engine/cli/cmd_new_reserved.hpp"
#include "engine/cli/cmd_new_templates.hpp"
#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/atomic_write.hpp"
#include "engine/core/text.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_new {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::fail;
using engine_core::Result;

namespace fs = std::filesystem;

// A game name becomes a namespace, a CMake target and a program: it may be neither a C++
// keyword nor one of the engine's own targets.
constexpr std::array<std::string_view, 92> KEYWORDS = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",
};
// Nor a name the C++ implementation takes for itself: what the standard headers, which the
// engine's headers and the game's own sources include, declare or define in the global namespace
// (IMPLEMENTATION_NAMES), the namespaces the standard keeps and the program's own `main`.
// Upper-case macros such as NULL and EOF, and names with a leading underscore, fail the shape
// already; names with a double underscore and `std` followed by digits are reserved as well
// (`reserved_name`).
constexpr std::array<std::string_view, 3> RESERVED = {"std", "posix", "main"};
// Matched as whole names. check_name adds the prefixes engine_, platform_ and kalmor3d_, each with
// its underscore, which is why engine and kalmor3d still have to stand here.
constexpr std::array<std::string_view, 9> ENGINE_TARGETS = {
    "engine", "common", "blake3", "kalmor", "kalmor3d", "launcher", "update_core", "cheatbox", "gamepad",
};
// The targets CMake makes itself (and those it makes once a project turns on testing, packaging or
// install components): a game of one of these names does not configure.
constexpr std::array<std::string_view, 10> CMAKE_TARGETS = {
    "all",     "clean",          "edit_cache",    "help", "install", "list_install_components",
    "package", "package_source", "rebuild_cache", "test",
};

// The verb is spliced into the message: "create" gives "cannot create spiele/x/src: " and then the
// system's text.
EngineError write_failed(std::string_view what, const fs::path& path, const std::error_code& ec) {
    return EngineError(ErrorCode::IO_WRITE_FAILED,
                       fmt::format("cannot {} {}: {}", what, path.string(), ec.message()));
}

// Makes missing parents too, and a folder that already exists is no error.
Result<void> mkdir(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail(write_failed("create", path, ec));
    return {};
}

// The project's files go into its fresh folder as regular files only, never through a link.
Result<void> write_file(const fs::path& root, const fs::path& relative, std::string_view text) {
    // The error tells whether making a folder or writing the file failed, and that picks the verb
    // and the path in the message.
    auto written = engine_core::write_output_file(root, relative, text);
    if (!written)
        return fail(write_failed(written.error().folder ? "create" : "write", written.error().path,
                                 written.error().code));
    return {};
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty match is found at every
// position and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Exactly one starter applies to a project; run ranks the flags to pick it.
enum class GenreStarter : std::uint8_t { Plain, Rts, Menu };

// Three spellings of one checked name: mein_spiel, Mein_spiel and mein-spiel.
struct Names {
    std::string name;
    std::string type;
    std::string scene;
};

// Text without placeholders comes back unchanged. The order of the three passes does not matter,
// because check_name refuses a double underscore and so no inserted value is itself a placeholder.
std::string fill(std::string_view text, const Names& n) {
    std::string out = replaced(std::string(text), "__TYPE__", n.type);
    out = replaced(std::move(out), "__SCENE__", n.scene);
    return replaced(std::move(out), "__NAME__", n.name);
}

// The last segment of the path; a trailing separator or "." does not count.
std::optional<std::string> last_segment(const fs::path& path) {
    // Both `spiele/x/` and `spiele/x/.` step up once to `spiele/x` and give x. A lone "." steps up
    // to the empty path and gives nothing.
    fs::path p = path;
    while (!p.empty() && (p.filename().empty() || p.filename() == ".")) {
        const fs::path parent = p.parent_path();
        // The root directory is its own parent; without this the loop would never end for "/".
        if (parent == p) break;
        p = parent;
    }
    const fs::path leaf = p.filename();
    if (leaf.empty() || leaf == "..") return std::nullopt;
    const std::string text = leaf.string();
    // check_name would refuse such a name as well, but its message quotes the name and would carry
    // the broken bytes along.
    if (!engine_core::is_valid_utf8(text)) return std::nullopt;
    return text;
}

// The JSON answer. run fills it by position and all three members are strings, so reordering them
// would still compile and put values under the wrong keys.
struct NewCreated {
    std::string created;
    std::string name;
    std::string type;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const platform_json::Report<NewCreated>& new_created_report() {
    static const platform_json::Report<NewCreated> report{{
        platform_json::out_field("created", &NewCreated::created),
        platform_json::out_field("name", &NewCreated::name),
        platform_json::out_field("type", &NewCreated::type),
    }};
    return report;
}

// Tells whether a name belongs to the C++ implementation. The binary search needs
// IMPLEMENTATION_NAMES sorted; an entry out of order could be missed without any error.
bool reserved_name(std::string_view name) {
    if (std::find(RESERVED.begin(), RESERVED.end(), name) != RESERVED.end()) return true;
    if (std::binary_search(IMPLEMENTATION_NAMES.begin(), IMPLEMENTATION_NAMES.end(), name)) return true;
    if (name.find("__") != std::string_view::npos) return true;
    // std20 leaves "20" and is reserved, while stdx and std2x pass. The test for emptiness below
    // is needed because all_of is true for an empty range, which would make every name without the
    // std prefix reserved.
    const std::string_view digits = name.starts_with("std") ? name.substr(3) : std::string_view();
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Changes a first letter from a to z and nothing else, whatever the locale; an empty name stays
// empty. For a checked name the result always differs from the name itself.
std::string type_name(std::string_view name) {
    std::string out(name);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// The first rule that fails gives the message, so the shape comes first and the later lists
// compare plain lower-case ASCII. `int` is reported as a keyword, `main` as reserved by C++,
// `test` as reserved by CMake.
Result<void> check_name(std::string_view name) {
    const bool shaped = !name.empty() && name[0] >= 'a' && name[0] <= 'z' &&
                        std::all_of(name.begin(), name.end(), [](char c) {
                            // Written as ranges because std::islower depends on the locale and is
                            // undefined for negative char values.
                            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                        });
    if (!shaped)
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT, fmt::format("`{}` is not a valid game name", name))
                .with_hint("use lowercase letters, digits and underscores, beginning with a letter"));
    if (std::find(KEYWORDS.begin(), KEYWORDS.end(), name) != KEYWORDS.end())
        return fail(EngineError(ErrorCode::INVALID_ARGUMENT, fmt::format("`{}` is a C++ keyword", name))
                        .with_hint("the game name becomes a namespace; choose a word that is not a keyword"));
    if (reserved_name(name))
        return fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                                fmt::format("`{}` is reserved by the C++ implementation", name))
                        .with_hint("the game name becomes a namespace; choose a word the C++ implementation "
                                   "neither reserves nor defines"));
    // `engine_x` is caught by its prefix and `engine` by the list, while `engines` passes both.
    const bool taken =
        std::find(ENGINE_TARGETS.begin(), ENGINE_TARGETS.end(), name) != ENGINE_TARGETS.end() ||
        name.starts_with("engine_") || name.starts_with("platform_") || name.starts_with("kalmor3d_");
    if (taken)
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("`{}` is the name of an engine target", name))
                .with_hint("the game name becomes a CMake target; choose one the engine does not use"));
    if (std::find(CMAKE_TARGETS.begin(), CMAKE_TARGETS.end(), name) != CMAKE_TARGETS.end())
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT, fmt::format("`{}` is reserved by CMake", name))
                .with_hint("the game name becomes a CMake target; choose one CMake does not make itself"));
    return {};
}

Result<Outcome> run(const New& options, bool json, std::ostream& out) {
    std::string name;
    // A given name replaces the path's segment entirely. A derived one is not repaired:
    // `spiele/My-Game` without --name is refused by check_name.
    if (options.name) {
        name = *options.name;
    } else if (auto segment = last_segment(options.path)) {
        name = *segment;
    } else {
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT, "the path has no final segment to derive a name from")
                .with_hint("give a name with --name, for example `engine new spiele/x --name x`"));
    }
    // Has to precede everything below, since the name goes into file names, and fill relies on the
    // rules it enforces.
    ENGINE_TRY(check_name(name));
    Names n{name, type_name(name), replaced(name, "_", "-")};

    const fs::path& root = options.path;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the target counts as existing
    // too, as does an empty folder. A status that cannot be read is not reported as existing; the
    // mkdir below then returns its own error if it fails.
    if (fs::symlink_status(root, ec).type() != fs::file_type::not_found && !ec)
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("{} already exists; `engine new` overwrites nothing", root.string()))
                .with_hint("choose a target directory that does not exist yet"));

    // Also creates the project folder itself and its missing parents.
    ENGINE_TRY(mkdir(root / "src"));
    ENGINE_TRY(mkdir(root / "maps"));
    // The command line refuses --menu with --rts; the menu wins should both arrive. Both genre
    // starters are 2D, so --3d counts only for the plain one.
    const GenreStarter starter = options.menu  ? GenreStarter::Menu
                                 : options.rts ? GenreStarter::Rts
                                               : GenreStarter::Plain;
    const bool three_d = starter == GenreStarter::Plain && options.three_d;
    // The templates are copied so that the with_ functions can rewrite them. Those for the genre
    // starters work on text that still holds its placeholders, so they have to run before fill.
    std::string cmake(templates::CMAKE_LISTS);
    std::string main(templates::MAIN_CPP);
    GameSources game{std::string(templates::GAME_HPP), std::string(templates::GAME_CPP)};
    std::string playthrough(templates::PLAYTHROUGH);
    if (starter == GenreStarter::Rts) {
        cmake = with_rts_cmake(std::move(cmake));
        main = with_rts_main(std::move(main));
        game = with_rts_game(std::move(game));
    } else if (starter == GenreStarter::Menu) {
        cmake = with_menu_cmake(std::move(cmake));
        game = with_menu_game(std::move(game));
        playthrough = with_menu_playthrough(std::move(playthrough));
    }
    game = {fill(game.header, n), fill(game.source, n)};
    // Runs on text that is already filled, where no placeholder is left, and therefore takes the
    // finished type name.
    if (three_d) game = with_3d(std::move(game), n.type);

    ENGINE_TRY(write_file(root, "CMakeLists.txt", fill(cmake, n)));
    ENGINE_TRY(write_file(root, "src/main.cpp", fill(main, n)));
    ENGINE_TRY(write_file(root, "src/game.hpp", game.header));
    ENGINE_TRY(write_file(root, "src/game.cpp", game.source));
    // The map goes out as it stands, without fill, like the menu theme further down.
    ENGINE_TRY(write_file(root, fs::path("maps") / (name + ".map"), templates::MAP));
    // Content folders exist just for the starter that uses them; the plain one gets neither input
    // nor ui and themes.
    if (starter == GenreStarter::Rts) {
        ENGINE_TRY(mkdir(root / "input"));
        ENGINE_TRY(write_file(root, "input/standard.ron", fill(templates::RTS_CONTROLS, n)));
    } else if (starter == GenreStarter::Menu) {
        ENGINE_TRY(mkdir(root / "ui"));
        ENGINE_TRY(mkdir(root / "themes"));
        ENGINE_TRY(write_file(root, "ui/title.ron", fill(templates::MENU_TITLE, n)));
        ENGINE_TRY(write_file(root, "themes/standard.ron", templates::menu_theme()));
    }
    // The scene and the scenario share one file name, and the scenario's own folder keeps them
    // apart.
    ENGINE_TRY(write_file(root, name + ".ron", fill(templates::SCENE, n)));
    ENGINE_TRY(mkdir(root / "scenario"));
    ENGINE_TRY(write_file(root, fs::path("scenario") / (name + ".ron"), fill(templates::SZENARIO, n)));
    const fs::path script = root / "playthrough.sh";
    ENGINE_TRY(write_file(root, script.filename(), fill(playthrough, n)));
    // The guide tells the reader to run ./playthrough.sh, so it must be executable.
    fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    // ec may still hold the "not found" from the status query above. The permissions call clears
    // it on success, so what is tested here is that call alone.
    if (ec) return fail(write_failed("write", script, ec));
    ENGINE_TRY(write_file(root, "CLAUDE.md", fill(templates::GUIDE, n)));

    if (json) {
        // The values follow the member order of NewCreated: created, name, type.
        ENGINE_TRY(emit_text(out, new_created_report().text({root.string(), n.name, n.type}) + "\n"));
        return Outcome::Success;
    }
    // The game's own build folder, where its guide, its self-check and the editor expect it.
    const std::string build = engine_core::quoted((root / "build").string());
    // Paths inside the commands are quoted, the one in the sentence before them is not. If
    // printing fails, the call returns an error although the project is complete.
    ENGINE_TRY(
        emit_text(out, fmt::format("Created new game in {}.\nConfigure it with `cmake -S {} -B {} "
                                   "-DTalvex_DIR=<the engine's build folder>`, then `cmake --build {}`.\n",
                                   root.string(), engine_core::quoted(root.string()), build, build)));
    return Outcome::Success;
}

}  // namespace engine_cli::cmd_new

namespace engine_cli {

// Ties each command line argument to the New member that receives it. The path alone is required;
// without --name the member stays empty and run derives the name.
fields::Sub<New> definition(Of<New>) {
    using namespace fields;
    return {
        "new",
        "Scaffold a new game project: the smallest `Game` plus the presentation role and a `main`, ready to "
        "fill in. Writes a CMake project that links the engine's libraries; configure it with "
        "`-DTalvex_DIR=<the engine's build folder>`",
        "New",
        {
            field(positional("path", ValueType::Path,
                             "The target directory of the new project, e.g. `spiele/meinspiel`")
                      .set_required(),
                  &New::path),
            field(
                option("name", "name", ValueType::Text,
                       "The game's name (its program and CMake targets). Defaults to the last path segment"),
                &New::name),
            field(flag("three_d", "3d",
                       "Scaffold the 3D presentation (`ViewMode::Scene3D` plus a `scene_3d` stub) instead of "
                       "the default isometric 2D sprites. The sim core is the same either way; this only "
                       "switches the presentation defaults"),
                  &New::three_d),
            field(
                flag(
                    "rts", "rts",
                    "Scaffold the RTS genre starter: a 2D game that ships an `input/` content folder with an "
                    "example key binding and wires it as the start controls. Implies 2D (the presentation "
                    "default of a genre)"),
                &New::rts),
            field(flag("menu", "menu",
                       "Scaffold the menu genre starter: a 2D game that ships `ui/` and `themes/` content "
                       "folders and wires a small title menu (engine_ui RON plus a theme) through the "
                       "`GameMenu` role. Both files are editable in the editor (theme panel, ui preview). "
                       "Implies 2D; conflicts with --rts")
                      .conflicts_with("rts"),
                  &New::menu),
        }};
}

// Ranks menu before rts just as run does, and --3d does not count: a plain 3D project gives 0. The
// numbers equal the GenreStarter values but are written out separately, so a new starter has to be
// added in both places.
std::uint8_t project_kind(const New& options) {
    if (options.menu) return 2;
    if (options.rts) return 1;
    return 0;
}

// Takes the output format and the stream from the context; the work happens in cmd_new::run.
Result<Outcome> run(const New& options, Context& context) {
    return cmd_new::run(options, context.json, context.out);
}

}  // namespace engine_cli
