#pragma once
// Whole-world snapshots for game plug-ins. While the window lends world access for one plug-in
// call (`PluginHost::dispatch_with_world_access`, `run_game_frame_hooks`), the pointer it lends
// designates a `WorldAccess`; the snapshot and restore slots of a game table reach the running
// world through it, and answer the empty view or 0 whenever there is none.
//
//     WorldAccess access{&world, &registry, {}};
//     host.dispatch_with_world_access(action, args, &access);

#include <cstdint>
#include <vector>

namespace engine_ecs {
class SnapshotRegistry;
}
namespace engine_sim {
class World;
}

namespace engine_plugin_host {

class PluginHost;

struct WorldAccess {
    engine_sim::World* world = nullptr;
    // The game's snapshot registry; null for a game without one, which cannot snapshot or restore.
    const engine_ecs::SnapshotRegistry* registry = nullptr;
    // The last snapshot a plug-in took in this call; the slot answers a view of it.
    std::vector<std::uint8_t> snapshot;
};

// Writes the snapshot and restore callbacks into a game host's table; an engine host's table has
// no such slots and is left alone.
void install_world_callbacks(PluginHost& host);

}  // namespace engine_plugin_host
