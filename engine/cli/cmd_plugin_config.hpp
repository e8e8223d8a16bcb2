#pragma once
// `engine plugin-config`: the loaded plug-ins' configuration fields, as one compact JSON object.

#include <string>
#include <vector>

#include "engine/cli/plugins.hpp"
#include "engine/cli/subcommand.hpp"

namespace engine_cli {

struct PluginConfig {
    bool operator==(const PluginConfig&) const = default;
};

std::string config_schema_json(const std::vector<ConfigFieldEntry>& entries);

fields::Sub<PluginConfig> definition(Of<PluginConfig>);
Result<Outcome> run(const PluginConfig& options, Context& context);

}  // namespace engine_cli
