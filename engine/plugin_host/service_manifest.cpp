/*
 * Reads the two descriptive texts of a plug-in registration into plain lists. Both public readers
 * take the same path: absent text gives an empty list, read_text checks the encoding and parses
 * against a static record description, and then each entry is stamped with the plug-in's name. The
 * records nest from the document down to its entries and, for services, their arguments. Errors
 * name the library file and which of the two texts was at fault.
 */
#include "engine/plugin_host/service_manifest.hpp"

#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace engine_plugin_host {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_ron::field;
using platform_ron::Record;
using platform_ron::required;

// The text is a record around one list, so the reader needs a type for that outer layer. It lives
// only during reading: the list is moved out and the wrapper dropped.
struct ServicesManifestRon {
    std::vector<ServiceManifestEntry> services;
};

struct ConfigSchemaRon {
    std::vector<ConfigFieldEntry> fields;
};

// Only the name must be present; an argument without typ or label keeps empty strings there.
const Record<ServiceArg>& service_arg_record() {
    static const Record<ServiceArg> record{"ServiceArg",
                                           {
                                               required("name", &ServiceArg::name),
                                               field("typ", &ServiceArg::typ),
                                               field("label", &ServiceArg::label),
                                           }};
    return record;
}

// `plugin` is the host's own field, filled after reading.
const Record<ServiceManifestEntry>& service_meta_record() {
    // A key left out leaves its member at the empty default. A "plugin" key in the text is not
    // described here, so it is skipped like any unknown key and cannot set the owner.
    static const Record<ServiceManifestEntry> record{
        "ServiceMetaRon",
        {
            required("id", &ServiceManifestEntry::id),
            field("label", &ServiceManifestEntry::label),
            field("category", &ServiceManifestEntry::category),
            field("description", &ServiceManifestEntry::description),
            field("args", &ServiceManifestEntry::args, platform_ron::list_of(service_arg_record())),
        }};
    return record;
}

const Record<ServicesManifestRon>& services_manifest_record() {
    static const Record<ServicesManifestRon> record{
        "ServicesManifestRon",
        {required("services", &ServicesManifestRon::services, platform_ron::list_of(service_meta_record()))}};
    return record;
}

// The member has a trailing underscore because default is a C++ keyword; the key in the text has
// none. The value is kept as text whatever typ says, so it must be quoted: default: "true" is
// read, default: true is refused.
const Record<ConfigFieldEntry>& config_field_record() {
    static const Record<ConfigFieldEntry> record{"ConfigFieldRon",
                                                 {
                                                     required("name", &ConfigFieldEntry::name),
                                                     field("typ", &ConfigFieldEntry::typ),
                                                     field("default", &ConfigFieldEntry::default_),
                                                     field("label", &ConfigFieldEntry::label),
                                                     field("description", &ConfigFieldEntry::description),
                                                 }};
    return record;
}

const Record<ConfigSchemaRon>& config_schema_record() {
    static const Record<ConfigSchemaRon> record{
        "ConfigSchemaRon",
        {required("fields", &ConfigSchemaRon::fields, platform_ron::list_of(config_field_record()))}};
    return record;
}

// Shared by both texts; word is the name of the text as it appears in messages. Callers deal with
// null data and zero length first, since the view below is built straight from the pointer.
template <class Doc>
engine_core::Result<Doc> read_text(const Record<Doc>& record, std::string_view word, const std::uint8_t* data,
                                   std::uint64_t len, const std::filesystem::path& library) {
    const std::string_view text(reinterpret_cast<const char*>(data), len);
    // Checked before parsing, so that bad bytes get their own message and neither reach the
    // strings of an entry nor the reader's error text.
    if (!engine_core::is_valid_utf8(text))
        return std::unexpected(EngineError(
            ErrorCode::PLUGIN_MANIFEST_MISMATCH,
            "plugin " + library.string() + " reports a " + std::string(word) + " that is not valid UTF-8"));
    auto doc =
        platform_ron::read_document<Doc>(text, [&](platform_ron::Reader& r) { return record.read(r); });
    if (!doc)
        return std::unexpected(EngineError(ErrorCode::PLUGIN_MANIFEST_MISMATCH,
                                           "plugin " + library.string() + " reports a " + std::string(word) +
                                               " that is not valid RON: " + doc.error().to_string()));
    return std::move(*doc);
}

}  // namespace

engine_core::Result<std::vector<ServiceManifestEntry>> read_services_manifest(
    const std::uint8_t* data, std::uint64_t len, std::string_view plugin,
    const std::filesystem::path& library) {
    // Only null or zero length counts as absent. A text of blanks goes on to the parser and is
    // refused there.
    if (data == nullptr || len == 0) return std::vector<ServiceManifestEntry>{};
    auto doc = ENGINE_TRY(read_text(services_manifest_record(), "services_manifest", data, len, library));
    // The name comes from the caller, not from the text, so each entry is tied to the plug-in that
    // was actually asked.
    for (ServiceManifestEntry& entry : doc.services) entry.plugin = std::string(plugin);
    // A member of a local is not moved implicitly on return; without the move the whole list would
    // be copied.
    return std::move(doc.services);
}

engine_core::Result<std::vector<ConfigFieldEntry>> read_config_schema(const std::uint8_t* data,
                                                                      std::uint64_t len,
                                                                      std::string_view plugin,
                                                                      const std::filesystem::path& library) {
    // Having no schema is a normal case and not an error, just as for the services.
    if (data == nullptr || len == 0) return std::vector<ConfigFieldEntry>{};
    auto doc = ENGINE_TRY(read_text(config_schema_record(), "config_schema", data, len, library));
    for (ConfigFieldEntry& entry : doc.fields) entry.plugin = std::string(plugin);
    return std::move(doc.fields);
}

}  // namespace engine_plugin_host
