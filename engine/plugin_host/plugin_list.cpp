#include "engine/plugin_host/plugin_list.hpp"

#include "platform/ron/fields.hpp"

namespace engine_plugin_host {
namespace {

using platform_ron::Record;
using platform_ron::required;

const Record<ManifestEntry> ENTRY{"ManifestEntry",
                                  {
                                      required("id", &ManifestEntry::id),
                                      required("kind", &ManifestEntry::kind),
                                      required("version", &ManifestEntry::version),
                                      required("build_compat_hash", &ManifestEntry::build_compat_hash),
                                  }};

const Record<PluginManifest> MANIFEST{
    "PluginManifest",
    {
        required("plugins", &PluginManifest::plugins, platform_ron::list_of(ENTRY)),
    }};

}  // namespace

engine_core::Result<PluginManifest> parse_plugin_manifest(std::string_view text,
                                                          const std::filesystem::path& path) {
    auto manifest = platform_ron::read_document<PluginManifest>(
        text, [](platform_ron::Reader& r) { return MANIFEST.read(r); });
    if (!manifest)
        return std::unexpected(engine_core::EngineError(
            engine_core::ErrorCode::PLUGIN_MANIFEST_MISMATCH,
            path.string() + " is not a valid plugin manifest: " + manifest.error().to_string()));
    return std::move(*manifest);
}

}  // namespace engine_plugin_host
