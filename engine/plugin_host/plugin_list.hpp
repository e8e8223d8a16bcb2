#pragma once
// The plug-in list (`plugins/plugins.ron`, or the release manifest's `plugins_manifest` text):
// which plug-in libraries a package ships and what each must report. Only the text format is
// checked here; ids, kinds and hashes are discovery's concern.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_plugin_host {

struct ManifestEntry {
    std::string id;
    std::uint8_t kind = 0;
    std::string version;
    std::uint64_t build_compat_hash = 0;
    bool operator==(const ManifestEntry&) const = default;
};

struct PluginManifest {
    std::vector<ManifestEntry> plugins;
};

// `path` only names the text in the message.
engine_core::Result<PluginManifest> parse_plugin_manifest(std::string_view text,
                                                          const std::filesystem::path& path);

}  // namespace engine_plugin_host
