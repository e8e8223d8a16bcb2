// A plug-in's services manifest and configuration schema are texts of a foreign library: both
// readers give entries that all name the plug-in, or one error of the expected kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/plugin_host/service_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using engine_core::ErrorCode;
    auto services = engine_plugin_host::read_services_manifest(data, size, "p", "lib.so");
    if (services) {
        for (const auto& e : *services)
            if (e.plugin != "p") std::abort();
    } else if (services.error().code != ErrorCode::PLUGIN_MANIFEST_MISMATCH ||
               !services.error().message.starts_with(
                   "plugin lib.so reports a services_manifest that is not valid ")) {
        std::abort();
    }
    auto fields = engine_plugin_host::read_config_schema(data, size, "p", "lib.so");
    if (fields) {
        for (const auto& e : *fields)
            if (e.plugin != "p") std::abort();
    } else if (fields.error().code != ErrorCode::PLUGIN_MANIFEST_MISMATCH ||
               !fields.error().message.starts_with(
                   "plugin lib.so reports a config_schema that is not valid ")) {
        std::abort();
    }
    return 0;
}
