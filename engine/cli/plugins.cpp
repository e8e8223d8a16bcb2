/*
 * Wraps the plug-in host in the interface the command line uses. discover_plugins finds the host,
 * installs the world callbacks and the tooling on it, and only then moves it into a LoadedHost,
 * whose methods forward to it.
 */
#include "engine/cli/plugins.hpp"

#include "engine/cli/cmd_tooling.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/plugin_host/window_plugins.hpp"
#include "engine/plugin_host/world_access.hpp"

namespace engine_cli {
namespace {

class LoadedHost final : public PluginHost {
public:
    explicit LoadedHost(engine_plugin_host::PluginHost host) : host_(std::move(host)) {}

    std::vector<std::string_view> cli_subcommand_names() const override {
        return host_.cli_subcommand_names();
    }
    std::optional<std::int32_t> run_cli_subcommand(std::string_view name,
                                                   const std::vector<std::string>& args) override {
        return host_.run_cli_subcommand(name, args);
    }
    void run_match_start() override { host_.run_match_start(); }
    void run_match_end() override { host_.run_match_end(); }
    const std::vector<ServiceManifestEntry>& services() const override { return host_.service_manifest(); }
    const std::vector<ConfigFieldEntry>& config_fields() const override { return host_.config_schema(); }
    engine_app::ShellPlugins* window_plugins() override { return &window_; }

private:
    engine_plugin_host::PluginHost host_;
    // Built from host_, so it must stay declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    engine_plugin_host::HostWindowPlugins window_{host_};
};

}  // namespace

engine_core::Result<std::unique_ptr<PluginHost>> discover_plugins(bool load, const GameHostInfo* game,
                                                                  engine_app::Game* carried) {
    // A null game selects plain discovery. If either discovery fails, its error is returned from
    // here and nothing is installed.
    auto host = game != nullptr ? ENGINE_TRY(engine_plugin_host::PluginHost::discover_with_game(load, *game))
                                : ENGINE_TRY(engine_plugin_host::PluginHost::discover(load));
    // Game plug-ins reach the running world through these whenever the window lends it.
    engine_plugin_host::install_world_callbacks(host);
    // Has to come before the move below, after which the local host must no longer be used.
    cmd_tooling::install_tooling(host.table(), carried);
    return std::make_unique<LoadedHost>(std::move(host));
}

}  // namespace engine_cli
