#pragma once
// What the command line asks of the plug-in host: its registered subcommands, its match hooks
// and the services and configuration fields the loaded plug-ins declare. `discover_plugins`
// is where the host is made; this build has no plug-in host yet, so discovery always yields a
// host with nothing loaded.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_cli {

struct ServiceArg {
    std::string name;
    std::string typ;
    std::string label;
};

struct ServiceManifestEntry {
    std::string plugin;
    std::string id;
    std::string label;
    std::string category;
    std::string description;
    std::vector<ServiceArg> args;
};

struct ConfigFieldEntry {
    std::string plugin;
    std::string name;
    std::string typ;
    std::string default_;
    std::string label;
    std::string description;
};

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
};

// Handed to discovery when the executable carries a game.
struct GameHostInfo {
    std::string game_name;
    // The settings path as text; empty when the executable's path is unknown.
    std::string settings_path;
};

// A host with nothing loaded: the result of discovery with loading switched off.
std::unique_ptr<PluginHost> empty_plugin_host();

// Looks for plug-ins beside the executable when `load` is set.
engine_core::Result<std::unique_ptr<PluginHost>> discover_plugins(bool load, const GameHostInfo* game);

}  // namespace engine_cli
