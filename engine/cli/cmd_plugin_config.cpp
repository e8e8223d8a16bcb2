/*
 * Turns the config fields supplied by the plugin host into one JSON listing and writes it to
 * standard output, with a fixed field table deciding the key names.
 */
#include "engine/cli/cmd_plugin_config.hpp"

#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli {

namespace {

using platform_json::field;
using platform_json::Record;

// The JSON keys "default" and "type" are bound to `default_` and `typ`, so renaming a member
// leaves the output unchanged as long as its key string stays. The table is built once, on first
// use.
const Record<ConfigFieldEntry>& config_field_fields() {
    static const Record<ConfigFieldEntry> RECORD{"ConfigFieldEntry",
                                                 {
                                                     field("default", &ConfigFieldEntry::default_),
                                                     field("description", &ConfigFieldEntry::description),
                                                     field("label", &ConfigFieldEntry::label),
                                                     field("name", &ConfigFieldEntry::name),
                                                     field("plugin", &ConfigFieldEntry::plugin),
                                                     field("type", &ConfigFieldEntry::typ),
                                                 }};
    return RECORD;
}

}  // namespace

std::string config_schema_json(const std::vector<ConfigFieldEntry>& entries) {
    return listing("fields", config_field_fields(), entries);
}

fields::Sub<PluginConfig> definition(Of<PluginConfig>) {
    return {"plugin-config",
            "Print each loaded plugin's config schema as JSON, so the editor can show an editable config "
            "form grouped by plugin (wave 6). Uses the plugins discovered beside this binary; always JSON, "
            "never panics",
            "",
            {}};
}

// `context.json` is not consulted, since the output is JSON either way. A failed write is returned
// as the error instead of `Success`.
Result<Outcome> run(const PluginConfig&, Context& context) {
    ENGINE_TRY(write_stdout(config_schema_json(context.host.config_fields()) + "\n"));
    return Outcome::Success;
}

}  // namespace engine_cli
