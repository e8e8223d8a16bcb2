#pragma once
// What the command line asks of the plug-in host: its registered subcommands, its match hooks
// and the services and configuration fields the loaded plug-ins declare. `discover_plugins`
// makes the host from the plug-ins beside the executable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/window_shell.hpp"
#include "engine/core/error.hpp"
#include "engine/plugin_host/host_table.hpp"
#include "engine/plugin_host/service_manifest.hpp"

namespace engine_cli {

using engine_plugin_host::ConfigFieldEntry;
using engine_plugin_host::ServiceArg;
using engine_plugin_host::ServiceManifestEntry;

class PluginHost {
public:
    virtual ~PluginHost() = default;
    // Registration order.
    virtual std::vector<std::string_view> cli_subcommand_names() const = 0;
    // The plug-in's exit code, or nothing when no plug-in registered the name.
    virtual std::optional<std::int32_t> run_cli_subcommand(std::string_view name,
                                                           const std::vector<std::string>& args) = 0;
    virtual void run_match_start() = 0;
    virtual void run_match_end() = 0;
    virtual const std::vector<ServiceManifestEntry>& services() const = 0;
    virtual const std::vector<ConfigFieldEntry>& config_fields() const = 0;
    // What the game window drives of the host; none for a host that lends nothing to a window.
    virtual engine_app::ShellPlugins* window_plugins() { return nullptr; }
};

// Handed to discovery when the executable carries a game.
using engine_plugin_host::GameHostInfo;

// Loads the plug-ins beside the executable when `load` is set; a game host when `game` is given.
// Their tooling requests are answered with `carried` (null in a build without a game).
engine_core::Result<std::unique_ptr<PluginHost>> discover_plugins(bool load, const GameHostInfo* game,
                                                                  engine_app::Game* carried = nullptr);

}  // namespace engine_cli
