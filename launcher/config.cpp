#include "launcher/config.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "launcher/talvex_ron.hpp"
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

const platform_ron::EnumSpec VERSION_SPEC{
    "ComponentVersion", {"Fixed", "Engine", "Game", "Launcher"}, /*plain_identifier_error=*/true};

platform_ron::Result<void, Error> read_version(Reader& r, ComponentVersion& out) {
    return r.read_enum(VERSION_SPEC, [&](Reader& vr, std::size_t index) -> platform_ron::Result<void, Error> {
        switch (index) {
            case 0: {
                ComponentVersion::Fixed fixed;
                ENGINE_TRY(vr.read_newtype_payload([&](Reader& sr) { return sr.read_into(fixed.version); }));
                out.source = std::move(fixed);
                return {};
            }
            case 1:
                out.source = ComponentVersion::Engine{};
                return {};
            case 2:
                out.source = ComponentVersion::Game{};
                return {};
            default:
                out.source = ComponentVersion::Launcher{};
                return {};
        }
    });
}

void write_version(Writer& w, const ComponentVersion& v) {
    if (const auto* fixed = std::get_if<ComponentVersion::Fixed>(&v.source)) {
        w.begin_variant_newtype("Fixed");
        w.string(fixed->version);
        w.end_newtype();
        return;
    }
    w.unit_variant(VERSION_SPEC.variants.at(v.source.index()));
}

const Record<ComponentConfig> COMPONENT{
    "ComponentConfig",
    {
        required("id", &ComponentConfig::id),
        required("label", &ComponentConfig::label),
        required("sublabel", &ComponentConfig::sublabel),
        required("mono", &ComponentConfig::mono),
        required("kind", &ComponentConfig::kind, talvex::component_kind_codec()),
        required("version", &ComponentConfig::version,
                 platform_ron::codec<ComponentVersion>(read_version, write_version)),
        field("dev", &ComponentConfig::dev),
        field("files", &ComponentConfig::files),
    }};

const Record<LauncherConfig> CONFIG{
    "LauncherConfig",
    {
        required("title", &LauncherConfig::title),
        required("game_exe", &LauncherConfig::game_exe),
        required("update_source", &LauncherConfig::update_source),
        required("news_url", &LauncherConfig::news_url),
        required("feedback_url", &LauncherConfig::feedback_url),
        field("logo", &LauncherConfig::logo),
        field("background", &LauncherConfig::background),
        field("accent", &LauncherConfig::accent),
        field("background_color", &LauncherConfig::background_color),
        field("surface", &LauncherConfig::surface),
        field("text", &LauncherConfig::text),
        field("muted", &LauncherConfig::muted),
        field("danger", &LauncherConfig::danger),
        field("components", &LauncherConfig::components, platform_ron::list_of(COMPONENT)),
    }};

const Record<ProjectLauncher> PROJECT{"Project", {required("launcher", &ProjectLauncher::launcher, CONFIG)}};

const std::string INVALID_LAUNCHER = "launcher.ron ist ungültig: ";

// The path in double quotes, backslashes and quotes inside escaped.
std::string quoted_path(const fs::path& path) {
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
    if (!engine_core::is_valid_utf8(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
    return std::move(*bytes);
}

// The full Unicode upper-case mapping: one character may become several (ß -> SS).
std::string upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// The first `n` characters (code points) of a valid UTF-8 text.
std::string_view leading_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i)
        if (!engine_core::decode_utf8(text, pos)) break;
    return text.substr(0, pos);
}

}  // namespace

std::string ComponentVersion::resolve(std::string_view installed, std::string_view engine) const {
    if (const auto* fixed = std::get_if<Fixed>(&source)) return fixed->version;
    if (std::holds_alternative<Engine>(source)) return std::string(engine);
    return std::string(installed);
}

bool ComponentConfig::owns(std::string_view path) const {
    for (const std::string& q : files) {
        if (q.empty()) continue;
        if (path == q) return true;
        if (q.back() == '/') {
            if (path == std::string_view(q).substr(0, q.size() - 1) || path.starts_with(q)) return true;
        } else if (path.size() > q.size() && path.starts_with(q) && path[q.size()] == '/') {
            return true;
        }
    }
    return false;
}

engine_core::Result<LauncherConfig, std::string> LauncherConfig::from_ron(std::string_view text) {
    auto config = platform_ron::read_document<LauncherConfig>(text, [](Reader& r) { return CONFIG.read(r); });
    if (!config) return std::unexpected(INVALID_LAUNCHER + config.error().to_string());
    return std::move(*config);
}

engine_core::Result<ProjectLauncher, std::string> ProjectLauncher::from_ron(std::string_view text) {
    auto project =
        platform_ron::read_document<ProjectLauncher>(text, [](Reader& r) { return PROJECT.read(r); });
    if (!project) return std::unexpected(project.error().to_string());
    return std::move(*project);
}

engine_core::Result<LauncherConfig, std::string> LauncherConfig::load(const fs::path& path) {
    auto text = read_text(path);
    if (!text)
        return std::unexpected("launcher.ron konnte nicht gelesen werden (" + quoted_path(path) +
                               "): " + text.error());
    return from_ron(*text);
}

engine_core::Result<LauncherConfig, std::string> LauncherConfig::load_from_package(
    const fs::path& package_dir, const engine_pack::manifest::Manifest* bootstrap) {
    if (bootstrap && bootstrap->launcher_config) return from_ron(*bootstrap->launcher_config);
    const fs::path path = package_dir / "project.ron";
    auto text = read_text(path);
    if (!text)
        return std::unexpected("project.ron konnte nicht gelesen werden (" + quoted_path(path) +
                               "): " + text.error());
    auto project = ProjectLauncher::from_ron(*text);
    if (!project) return std::unexpected("project.ron ist ungültig: " + project.error());
    return std::move(project->launcher);
}

std::string LauncherConfig::to_ron() const {
    platform_ron::WriterSettings settings = platform_ron::compact();
    settings.separator = "";
    settings.item_separator = ",";
    Writer w(settings);
    CONFIG.write(w, *this);
    auto written = w.finish();
    // Fixed field names and three levels of nesting leave the writer nothing to refuse.
    if (!written) engine_core::fault("the launcher configuration could not be written: " + written.error());
    return std::move(*written);
}

std::vector<ComponentConfig> LauncherConfig::effective_components() const {
    return components.empty() ? default_components(title) : components;
}

std::optional<engine_pack::manifest::Manifest> read_bootstrap_beside(const fs::path& dir) {
    auto bytes = engine_core::read_file(dir / "start.skm");
    if (!bytes) return std::nullopt;
    auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes));
    if (!boot) return std::nullopt;
    return std::move(boot->manifest);
}

std::vector<ComponentConfig> default_components(std::string_view title) {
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
