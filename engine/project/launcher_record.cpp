/*
 * Turns the launcher settings into RON text and back and into a JSON tree, and answers which
 * version a component shows and which installed files it owns. Reading and writing RON share
 * static field tables: the launcher table nests the component table, which uses the enum specs for
 * kind and version. The JSON view is built by hand but takes its variant names from the same
 * specs, so their name lists must keep the order of the C++ types.
 */
#include "engine/project/launcher_record.hpp"

#include "engine/core/fault.hpp"
#include "platform/json/tree.hpp"

namespace engine_project {

namespace {

using platform_ron::Error;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// The names stand in the order of `ComponentKind`, because `launcher_json` uses the enum's value
// as an index here: `GameSource` is 3 and gives the fourth name. Reordering one side alone would
// write wrong kinds.
const platform_ron::EnumSpec& component_kind_spec() {
    static const platform_ron::EnumSpec spec{"ComponentKind",
                                             {"Engine", "Toolchain", "Launcher", "GameSource", "Game"},
                                             /*plain_identifier_error=*/true};
    return spec;
}
// The order is that of the alternatives in `ComponentVersion::source`: `read_version` switches on
// the position in this list, and both writers look the name up by `source.index()`.
const platform_ron::EnumSpec& component_version_spec() {
    static const platform_ron::EnumSpec spec{
        "ComponentVersion", {"Fixed", "Engine", "Game", "Launcher"}, /*plain_identifier_error=*/true};
    return spec;
}

// The reader turns the variant name into its index, and the callback then reads the payload that
// belongs to it. `Fixed("1.2")` arrives as index 0 and has a text to read; the other three just
// set an empty tag.
platform_ron::Result<void, Error> read_version(Reader& r, ComponentVersion& out) {
    return r.read_enum(
        component_version_spec(), [&](Reader& vr, std::size_t index) -> platform_ron::Result<void, Error> {
            switch (index) {
                case 0: {
                    ComponentVersion::Fixed fixed;
                    // The payload goes into a local first, so a failed read returns before `out`
                    // is touched.
                    ENGINE_TRY(
                        vr.read_newtype_payload([&](Reader& sr) { return sr.read_into(fixed.version); }));
                    out.source = std::move(fixed);
                    return {};
                }
                case 1:
                    out.source = ComponentVersion::Engine{};
                    return {};
                case 2:
                    out.source = ComponentVersion::Game{};
                    return {};
                // Stands for index 3. A fifth name in the spec without a case of its own would
                // land here too and be read as `Launcher`.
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
    w.unit_variant(component_version_spec().variants.at(v.source.index()));
}

// Rows are written in this order. `dev` and `files` may be missing from a text and then keep their
// defaults; the six others must be there, even if blank. The table is built on first use, so the
// specs it needs are ready regardless of initialisation order between source files.
const Record<ComponentConfig>& component_record() {
    static const Record<ComponentConfig> record{
        "ComponentConfig",
        {
            required("id", &ComponentConfig::id),
            required("label", &ComponentConfig::label),
            required("sublabel", &ComponentConfig::sublabel),
            required("mono", &ComponentConfig::mono),
            required("kind", &ComponentConfig::kind,
                     platform_ron::unit_enum<ComponentKind>(component_kind_spec())),
            required("version", &ComponentConfig::version,
                     platform_ron::codec<ComponentVersion>(read_version, write_version)),
            field("dev", &ComponentConfig::dev),
            field("files", &ComponentConfig::files),
        }};
    return record;
}

// The five required texts must be present but may be empty. A new launcher field needs a row here
// to be read or written as RON.
const Record<LauncherConfig>& launcher_config_record() {
    static const Record<LauncherConfig> record{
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
            field("components", &LauncherConfig::components, platform_ron::list_of(component_record())),
        }};
    return record;
}

}  // namespace

// With installed "1.3" and engine "0.4", `Engine` gives "0.4", `Game` and `Launcher` both fall
// through to "1.3", and a fixed "1.2" ignores both arguments. The result is a copy and does not
// depend on the views staying alive.
std::string ComponentVersion::resolve(std::string_view installed, std::string_view engine) const {
    if (const auto* fixed = std::get_if<Fixed>(&source)) return fixed->version;
    if (std::holds_alternative<Engine>(source)) return std::string(engine);
    return std::string(installed);
}

bool ComponentConfig::owns(std::string_view path) const {
    for (const std::string& q : files) {
        // Must come before `q.back()` and `q.size() - 1` below, which need at least one character.
        if (q.empty()) continue;
        if (path == q) return true;
        if (q.back() == '/') {
            // For "data/" the folder itself, "data", matches with the slash cut off, and anything
            // deeper matches by the prefix, slash included.
            if (path == std::string_view(q).substr(0, q.size() - 1) || path.starts_with(q)) return true;
        } else if (path.size() > q.size() && path.starts_with(q) && path[q.size()] == '/') {
            // The character after the prefix has to be a slash: for the pattern "data" that is
            // index 4, which is '/' in "data/a.png" but 'b' in "database". The size test comes
            // first to keep that index in range.
            return true;
        }
    }
    return false;
}

const platform_ron::Record<LauncherConfig>& launcher_record() {
    return launcher_config_record();
}

engine_core::Result<std::string, platform_ron::Error> launcher_ron(const LauncherConfig& config) {
    platform_ron::WriterSettings settings = platform_ron::compact();
    // Neither separator holds a blank, which gives text like `title:"Kalmor",game_exe:"kalmor"`.
    settings.separator = "";
    settings.item_separator = ",";
    Writer w(settings);
    launcher_config_record().write(w, config);
    return w.finish();
}

// No options are passed: the block has no optional fields, so the implicit Some that
// `Project::load_from_str` turns on would have nothing to act on.
engine_core::Result<LauncherConfig, platform_ron::Error> launcher_from_ron(std::string_view text) {
    return platform_ron::read_document<LauncherConfig>(
        text, [](Reader& r) { return launcher_config_record().read(r); });
}

// The member lists are typed out in name order and do not come from the field tables, so a new
// field has to be added here as well, at its sorted place.
platform_json::TextValue launcher_json(const LauncherConfig& c) {
    using platform_json::json_object;
    using platform_json::TextValue;
    auto text = [](const std::string& t) { return TextValue::of_text(t); };
    TextValue components = TextValue::of_seq();
    for (const ComponentConfig& k : c.components) {
        TextValue version;
        if (const auto* fixed = std::get_if<ComponentVersion::Fixed>(&k.version.source)) {
            version = json_object({{"Fixed", text(fixed->version)}});
        } else {
            version = text(component_version_spec().variants.at(k.version.source.index()));
        }
        TextValue files = TextValue::of_seq();
        for (const std::string& f : k.files) files.push(text(f));
        components.push(
            json_object({{"dev", TextValue::of_bool(k.dev)},
                         {"files", std::move(files)},
                         {"id", text(k.id)},
                         {"kind", text(component_kind_spec().variants.at(static_cast<std::size_t>(k.kind)))},
                         {"label", text(k.label)},
                         {"mono", text(k.mono)},
                         {"sublabel", text(k.sublabel)},
                         {"version", std::move(version)}}));
    }
    return json_object({{"accent", text(c.accent)},
                        {"background", text(c.background)},
                        {"background_color", text(c.background_color)},
                        {"components", std::move(components)},
                        {"danger", text(c.danger)},
                        {"feedback_url", text(c.feedback_url)},
                        {"game_exe", text(c.game_exe)},
                        {"logo", text(c.logo)},
                        {"muted", text(c.muted)},
                        {"news_url", text(c.news_url)},
                        {"surface", text(c.surface)},
                        {"text", text(c.text)},
                        {"title", text(c.title)},
                        {"update_source", text(c.update_source)}});
}

}  // namespace engine_project
