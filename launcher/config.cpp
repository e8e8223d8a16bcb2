/*
 * Turns launcher settings from a string, a standalone file or a project file into one
 * `LauncherConfig`, or into one German message that names the failed step and then its cause. File
 * contents pass through `read_text`, so the parsers see only valid UTF-8. The remaining functions
 * work on a configuration or title already at hand: they write it back, supply built-in rows, or
 * reduce rows to what the updater takes. Between calls nothing is kept but the field table in
 * `project_record`.
 */
#include "launcher/config.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "launcher/localization.hpp"
#include "platform/ron/fields.hpp"

namespace launcher::config {
namespace {

namespace fs = std::filesystem;
using platform_ron::Error;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// Built on the first call and shared afterwards; C++ makes that first initialisation thread-safe.
// `launcher` is required, so a project text without it is an error, not an empty configuration.
const Record<ProjectLauncher>& project_record() {
    static const Record<ProjectLauncher> record{
        "Project", {required("launcher", &ProjectLauncher::launcher, engine_project::launcher_record())}};
    return record;
}

constexpr std::string_view INVALID_LAUNCHER = "launcher.ron ist ungültig";

// The path in double quotes, backslashes and quotes inside escaped.
std::string quoted_path(const fs::path& path) {
    // For example, `a"b\c` comes out as `"a\"b\\c"`.
    std::string out = "\"";
    for (char c : path.string()) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The whole file as UTF-8 text, or the system's error text.
engine_core::Result<std::string, std::string> read_text(const fs::path& path) {
    auto bytes = engine_core::read_file(path);
    if (!bytes) return std::unexpected(bytes.error().message());
    // Checked before parsing, so a file with the bytes FF FE is reported as one that could not be
    // read, not as a syntax error.
    if (!engine_core::is_valid_utf8(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
    return std::move(*bytes);
}

// The full Unicode upper-case mapping: one character may become several (ß -> SS).
std::string upper(std::string_view text) {
    std::string out;
    // The root locale keeps the result independent of the player's language; under Turkish rules
    // `i` would become a dotted capital.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// The first `n` characters (code points) of a valid UTF-8 text.
std::string_view leading_chars(std::string_view text, std::size_t n) {
    // `pos` counts bytes while `i` counts characters: for "ärger" and 2 it ends at 3, because ä
    // takes two bytes. A shorter text is returned whole.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i)
        if (!engine_core::decode_utf8(text, pos)) break;
    return text.substr(0, pos);
}

}  // namespace

engine_core::Result<LauncherConfig, LauncherError> from_ron(std::string_view text) {
    auto config = engine_project::launcher_from_ron(text);
    if (!config)
        return std::unexpected(
            LauncherError{localization::with_cause(INVALID_LAUNCHER, config.error().to_string())});
    return std::move(*config);
}

engine_core::Result<ProjectLauncher, platform_ron::Error> ProjectLauncher::from_ron(std::string_view text) {
    return platform_ron::read_document<ProjectLauncher>(text,
                                                        [](Reader& r) { return project_record().read(r); });
}

engine_core::Result<LauncherConfig, LauncherError> load(const fs::path& path) {
    auto text = read_text(path);
    if (!text)
        return std::unexpected(LauncherError{localization::with_cause(
            "launcher.ron konnte nicht gelesen werden (" + quoted_path(path) + ")", text.error())});
    return from_ron(*text);
}

engine_core::Result<LauncherConfig, LauncherError> load_from_package(
    const fs::path& package_dir, const engine_pack::manifest::Manifest* bootstrap) {
    // Presence decides, not content: an empty launcher text is still parsed, and its error is
    // returned without a look at `project.ron`.
    if (bootstrap && bootstrap->launcher_config) return from_ron(*bootstrap->launcher_config);
    const fs::path path = package_dir / "project.ron";
    auto text = read_text(path);
    if (!text)
        return std::unexpected(LauncherError{localization::with_cause(
            "project.ron konnte nicht gelesen werden (" + quoted_path(path) + ")", text.error())});
    auto project = ProjectLauncher::from_ron(*text);
    if (!project)
        return std::unexpected(
            LauncherError{localization::with_cause("project.ron ist ungültig", project.error().to_string())});
    return std::move(project->launcher);
}

std::string to_ron(const LauncherConfig& config) {
    auto written = engine_project::launcher_ron(config);
    // Fixed field names and three levels of nesting leave the writer nothing to refuse.
    if (!written)
        engine_core::fault("the launcher configuration could not be written: " + written.error().message());
    return std::move(*written);
}

std::vector<ComponentConfig> effective_components(const LauncherConfig& config) {
    // Defaults are filled in here and not while reading, so `to_ron` still writes an empty list
    // for a configuration without rows.
    return config.components.empty() ? default_components(config.title) : config.components;
}

std::optional<engine_pack::manifest::Manifest> read_bootstrap_beside(const fs::path& dir) {
    auto bytes = engine_core::read_file(dir / "start.skm");
    if (!bytes) return std::nullopt;
    auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes));
    if (!boot) return std::nullopt;
    return std::move(boot->manifest);
}

std::vector<ComponentConfig> default_components(std::string_view title) {
    // Both rows exist before references to them are taken; appending the second later could
    // reallocate and leave `studio` dangling.
    std::vector<ComponentConfig> out(2);
    ComponentConfig& studio = out[0];
    studio.id = "studio";
    studio.label = "Ostrun Talvex Studio";
    studio.sublabel = "Engine and editor";
    studio.mono = "OT";
    studio.kind = ComponentKind::Engine;
    studio.version.source = ComponentVersion::Engine{};

    ComponentConfig& game = out[1];
    game.id = "game";
    game.label = title.empty() ? "Game" : std::string(title);
    game.sublabel = "This game";
    // Taken from the label, so an empty title gives "GA". Cutting comes before upper-casing:
    // "ßpiel" is cut to "ßp" and becomes "SSP", three characters long.
    game.mono = upper(leading_chars(game.label, 2));
    game.kind = ComponentKind::GameSource;
    game.version.source = ComponentVersion::Game{};
    return out;
}

std::vector<ComponentSpec> component_specs(const std::vector<ComponentConfig>& components) {
    std::vector<ComponentSpec> out;
    out.reserve(components.size());
    for (const ComponentConfig& c : components) out.push_back({c.id, c.files});
    return out;
}

}  // namespace launcher::config
