/*
 * Turns the text of a plug-in list into a PluginManifest by way of two static record descriptions,
 * the outer one using the inner one for its list elements. Whatever the reader refuses is wrapped
 * into one error code, with the path in front of the reader's own message.
 */
#include "engine/plugin_host/plugin_list.hpp"

#include "platform/ron/fields.hpp"

namespace engine_plugin_host {
namespace {

using platform_ron::Record;
using platform_ron::required;

// The member types set the limits: kind is one byte, so 256 and -1 are refused.
const Record<ManifestEntry>& manifest_entry_record() {
    static const Record<ManifestEntry> record{
        "ManifestEntry",
        {
            required("id", &ManifestEntry::id),
            required("kind", &ManifestEntry::kind),
            required("version", &ManifestEntry::version),
            required("build_compat_hash", &ManifestEntry::build_compat_hash),
        }};
    return record;
}

const Record<PluginManifest>& plugin_manifest_record() {
    static const Record<PluginManifest> record{
        "PluginManifest",
        {
            required("plugins", &PluginManifest::plugins, platform_ron::list_of(manifest_entry_record())),
        }};
    return record;
}

}  // namespace

engine_core::Result<PluginManifest> parse_plugin_manifest(std::string_view text,
                                                          const std::filesystem::path& path) {
    auto manifest = platform_ron::read_document<PluginManifest>(
        text, [](platform_ron::Reader& r) { return plugin_manifest_record().read(r); });
    if (!manifest)
        return std::unexpected(engine_core::EngineError(
            engine_core::ErrorCode::PLUGIN_MANIFEST_MISMATCH,
            path.string() + " is not a valid plugin manifest: " + manifest.error().to_string()));
    // *manifest is an lvalue, so without the move the entries would be copied.
    return std::move(*manifest);
}

}  // namespace engine_plugin_host
