/*
 * Passes the window's plug-in calls on to a PluginHost that it only refers to, so the host must
 * outlive it. Actions and frame hooks get the window's world wrapped in a WorldAccess that exists
 * for that single call. Without a world or a registry they still run, but with nothing lent.
 */
#include "engine/plugin_host/window_plugins.hpp"

#include "engine/plugin_host/world_access.hpp"

namespace engine_plugin_host {

std::vector<engine_app::GamepadEntry> HostWindowPlugins::poll_gamepad_input() {
    std::vector<engine_app::GamepadEntry> out;
    for (const auto& g : host_.poll_gamepad_input()) out.push_back({g.kind, g.index, g.pressed, g.value});
    return out;
}

// The host does not say how many providers or hooks it holds; asking it costs a call that
// answers nothing when there are none.
bool HostWindowPlugins::has_input_providers() const {
    // One loaded plug-in is enough for true, even if it provides no input; the poll then yields an
    // empty list.
    return !host_.plugins().empty();
}

bool HostWindowPlugins::has_game_frame_hooks() const {
    return !host_.plugins().empty();
}

void HostWindowPlugins::dispatch_action(std::string_view action, std::span<const std::uint8_t> argument,
                                        engine_app::World* world,
                                        const engine_ecs::SnapshotRegistry* registry) {
    if (world == nullptr || registry == nullptr) {
        (void)host_.dispatch_with_world_access(action, argument, nullptr);
        return;
    }
    // Lives on this stack frame, so a snapshot stored in it is gone once the call returns.
    engine_plugin_host::WorldAccess access{world, registry, {}};
    (void)host_.dispatch_with_world_access(action, argument, &access);
}

void HostWindowPlugins::run_game_frame_hooks(engine_app::World* world,
                                             const engine_ecs::SnapshotRegistry* registry) {
    if (world == nullptr || registry == nullptr) {
        host_.run_game_frame_hooks(nullptr);
        return;
    }
    engine_plugin_host::WorldAccess access{world, registry, {}};
    host_.run_game_frame_hooks(&access);
}

std::vector<std::vector<std::uint8_t>> HostWindowPlugins::drain_pending_commands() {
    return host_.drain_pending_commands();
}

}  // namespace engine_plugin_host
