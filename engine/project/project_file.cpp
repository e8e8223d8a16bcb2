/*
 * Reads a project file through nested field tables and turns a failure into a `ProjectError`.
 * `Project::load` fetches the bytes, checks their encoding and hands them to `load_from_str`,
 * which parses them by `project_record`; that table pulls in those for the launcher, the plug-ins
 * and the asset packs. The parser does not know the path, so `load` adds it to the error
 * afterwards.
 */
#include "engine/project/project_file.hpp"

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace engine_project {

namespace {

using platform_ron::Error;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// These are the spellings used in the file, in the order of `AssetMode`, because `asset_mode_name`
// indexes the list with the enum's value: `whole` is 1.
const platform_ron::EnumSpec& asset_mode_spec() {
    static const platform_ron::EnumSpec spec{
        "AssetMode", {"entries", "whole"}, /*plain_identifier_error=*/true};
    return spec;
}

// The key callback leaves its text in `key` and the value callback stores under it, so the two
// share that variable and rely on running in turn for each pair.
platform_ron::Result<void, Error> read_env(Reader& r, std::map<std::string, std::string>& out) {
    out.clear();
    std::string key;
    return r.read_map([&](Reader& kr) -> platform_ron::Result<void, Error> { return kr.read_into(key); },
                      [&](Reader& vr) -> platform_ron::Result<void, Error> {
                          std::string value;
                          ENGINE_TRY(vr.read_into(value));
                          out[key] = std::move(value);  // a repeated key keeps its last value
                          return {};
                      });
}

void write_env(Writer& w, const std::map<std::string, std::string>& env) {
    w.begin_map();
    for (const auto& [k, v] : env) {
        w.string(k);
        w.string(v);
    }
    w.end_map();
}

// Neither `use` nor `crate` is required, so an entry with neither still loads; `PluginRef::id`
// then gives none.
const Record<PluginRef>& plugin_ref_record() {
    static const Record<PluginRef> record{"PluginRef",
                                          {
                                              field("use", &PluginRef::use),
                                              field("crate", &PluginRef::crate),
                                              required("kind", &PluginRef::kind),
                                              field("features", &PluginRef::features),
                                              field("config", &PluginRef::config),
                                          }};
    return record;
}

// `mode` must be given although the struct has a default for it. A missing `min_entries` stays
// empty, which is distinct from 0.
const Record<AssetPack>& asset_pack_record() {
    static const Record<AssetPack> record{
        "AssetPack",
        {
            required("pack", &AssetPack::pack),
            required("from", &AssetPack::from),
            required("mode", &AssetPack::mode, platform_ron::unit_enum<AssetMode>(asset_mode_spec())),
            field("min_entries", &AssetPack::min_entries),
        }};
    return record;
}

const Record<Project>& project_record() {
    static const Record<Project> record{
        "Project",
        {
            required("launcher", &Project::launcher, launcher_record()),
            field("plugins", &Project::plugins, platform_ron::list_of(plugin_ref_record())),
            field("assets", &Project::assets, platform_ron::list_of(asset_pack_record())),
            field("build_env", &Project::build_env,
                  platform_ron::codec<std::map<std::string, std::string>>(read_env, write_env)),
        }};
    return record;
}

}  // namespace

// The view points into this object's strings, so it must not outlive them or a change to them.
// `use` wins even when it is empty and then gives an empty id, not none. From `crate`,
// "plugins/cheat" gives "cheat", "plugins/" gives none, and a text without a slash is taken whole.
std::optional<std::string_view> PluginRef::id() const {
    if (use) return std::string_view(*use);
    if (!crate) return std::nullopt;
    std::string_view c = *crate;
    std::size_t slash = c.rfind('/');
    std::string_view last = slash == std::string_view::npos ? c : c.substr(slash + 1);
    if (last.empty()) return std::nullopt;
    return last;
}

std::string_view asset_mode_name(AssetMode mode) {
    return asset_mode_spec().variants.at(static_cast<std::size_t>(mode));
}

std::string ProjectError::to_text() const {
    return (kind == Kind::Read ? "cannot read project file " : "cannot parse project file ") + path + ": " +
           message;
}

engine_core::Result<Project, ProjectError> Project::load_from_str(std::string_view text) {
    platform_ron::Options options;
    // Lets an optional field be written as `use: "update"`; the long form `use: Some("x")` is read
    // as well.
    options.extensions = platform_ron::IMPLICIT_SOME;
    auto project = platform_ron::read_document<Project>(
        text, [](Reader& r) { return project_record().read(r); }, options);
    if (!project)
        return std::unexpected(ProjectError{ProjectError::Kind::Parse, "", project.error().to_string()});
    return std::move(*project);
}

engine_core::Result<Project, ProjectError> Project::load(const std::filesystem::path& path) {
    auto bytes = engine_core::read_file(path);
    if (!bytes)
        return std::unexpected(
            ProjectError{ProjectError::Kind::Read, path.string(), bytes.error().message()});
    // Wrong encoding is reported as a read failure, before the parser sees the text.
    if (!engine_core::is_valid_utf8(*bytes))
        return std::unexpected(
            ProjectError{ProjectError::Kind::Read, path.string(), "stream did not contain valid UTF-8"});
    auto project = load_from_str(*bytes);
    if (!project) {
        ProjectError e = std::move(project.error());
        e.path = path.string();
        return std::unexpected(std::move(e));
    }
    return project;
}

}  // namespace engine_project
