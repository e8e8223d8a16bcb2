/*
 * Turns the service entries held by the plugin host into one JSON text and prints it with a
 * closing newline. Two field tables describe the layout, the argument table nested in the entry
 * table, and `run` joins host, tables and output.
 */
#include "engine/cli/cmd_service_manifest.hpp"

#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli {

namespace {

using platform_json::field;
using platform_json::Record;

// Write-only tables: the reports list their keys in alphabetical order.
const Record<ServiceArg>& service_arg_fields() {
    // The JSON key "type" is stored in the member `typ`, because the key and the member name are
    // independent here.
    static const Record<ServiceArg> RECORD{"ServiceArg",
                                           {
                                               field("label", &ServiceArg::label),
                                               field("name", &ServiceArg::name),
                                               field("type", &ServiceArg::typ),
                                           }};
    return RECORD;
}

// Building this table calls `service_arg_fields`, so the nested table exists before the outer one
// refers to it.
const Record<ServiceManifestEntry>& service_fields() {
    static const Record<ServiceManifestEntry> RECORD{
        "ServiceManifestEntry",
        {
            field("args", &ServiceManifestEntry::args, platform_json::list_of(service_arg_fields())),
            field("category", &ServiceManifestEntry::category),
            field("description", &ServiceManifestEntry::description),
            field("id", &ServiceManifestEntry::id),
            field("label", &ServiceManifestEntry::label),
            field("plugin", &ServiceManifestEntry::plugin),
        }};
    return RECORD;
}

}  // namespace

// Only builds the text and prints nothing, so it can be used without a host or an output stream.
std::string service_manifest_json(const std::vector<ServiceManifestEntry>& entries) {
    return listing("services", service_fields(), entries);
}

fields::Sub<ServiceManifest> definition(Of<ServiceManifest>) {
    return {"service-manifest",
            "Print the functions the loaded plugins expose (the service manifest) as JSON, so the editor's "
            "function picker can offer them on a button. Uses the plugins discovered beside this binary; "
            "always JSON, never panics",
            "",
            {}};
}

// The `json` setting is not consulted, since JSON is the only form. A failed write is returned as
// the command's error.
Result<Outcome> run(const ServiceManifest&, Context& context) {
    ENGINE_TRY(write_stdout(service_manifest_json(context.host.services()) + "\n"));
    return Outcome::Success;
}

}  // namespace engine_cli
