#pragma once
// `engine service-manifest`: the functions the loaded plug-ins expose, as one compact JSON object.

#include <string>
#include <vector>

#include "engine/cli/plugins.hpp"
#include "engine/cli/subcommand.hpp"

namespace engine_cli {

struct ServiceManifest {
    bool operator==(const ServiceManifest&) const = default;
};

std::string service_manifest_json(const std::vector<ServiceManifestEntry>& entries);

fields::Sub<ServiceManifest> definition(Of<ServiceManifest>);
Result<Outcome> run(const ServiceManifest& options, Context& context);

}  // namespace engine_cli
