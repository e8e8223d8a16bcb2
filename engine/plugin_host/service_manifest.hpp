#pragma once
// The two descriptive RON texts of a registration: the services manifest and the configuration
// schema. The host only keeps and shows them; it never matches them against the tables.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_plugin_host {

struct ServiceArg {
    std::string name;
    std::string typ;
    std::string label;
    bool operator==(const ServiceArg&) const = default;
};

struct ServiceManifestEntry {
    std::string plugin;
    std::string id;
    std::string label;
    std::string category;
    std::string description;
    std::vector<ServiceArg> args;
    bool operator==(const ServiceManifestEntry&) const = default;
};

struct ConfigFieldEntry {
    std::string plugin;
    std::string name;
    std::string typ;
    std::string default_;
    std::string label;
    std::string description;
    bool operator==(const ConfigFieldEntry&) const = default;
};

// A null `data` or a zero `len` is no text: an empty list. `library` names the plug-in in
// messages.
engine_core::Result<std::vector<ServiceManifestEntry>> read_services_manifest(
    const std::uint8_t* data, std::uint64_t len, std::string_view plugin,
    const std::filesystem::path& library);
engine_core::Result<std::vector<ConfigFieldEntry>> read_config_schema(const std::uint8_t* data,
                                                                      std::uint64_t len,
                                                                      std::string_view plugin,
                                                                      const std::filesystem::path& library);

}  // namespace engine_plugin_host
