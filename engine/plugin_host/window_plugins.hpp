#pragma once
// The game window's view of the plug-in host: gamepad input, HUD actions and frame hooks with
// world access lent for the call, and the queued commands.

#include "engine/app/window_shell.hpp"
#include "engine/plugin_host/host.hpp"

namespace engine_plugin_host {

class HostWindowPlugins final : public engine_app::ShellPlugins {
public:
    explicit HostWindowPlugins(PluginHost& host) : host_(host) {}

    std::vector<engine_app::GamepadEntry> poll_gamepad_input() override;
    bool has_input_providers() const override;
    bool has_game_frame_hooks() const override;
    void dispatch_action(std::string_view action, std::span<const std::uint8_t> argument,
                         engine_app::World* world, const engine_ecs::SnapshotRegistry* registry) override;
    void run_game_frame_hooks(engine_app::World* world,
                              const engine_ecs::SnapshotRegistry* registry) override;
    std::vector<std::vector<std::uint8_t>> drain_pending_commands() override;

private:
    PluginHost& host_;
};

}  // namespace engine_plugin_host
