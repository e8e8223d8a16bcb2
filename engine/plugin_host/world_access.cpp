/*
 * Lets a game plug-in save and replace the running world through two slots of the host's table.
 * Both callbacks first look up the access lent for the current call, and turn a missing world, a
 * missing registry, an error or an exception into a neutral answer.
 */
#include "engine/plugin_host/world_access.hpp"

#include <utility>

#include "engine/ecs/snapshot.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "engine/sim/world.hpp"

namespace engine_plugin_host {
namespace {

WorldAccess* lent(const EngineAbiHost* host) {
    if (host == nullptr || host->world_access == nullptr) return nullptr;
    // The table holds the address of a pointer, not the access itself, hence the double step: the
    // slot may exist while nothing is lent.
    auto* access = static_cast<WorldAccess*>(*static_cast<void* const*>(host->world_access));
    return access != nullptr && access->world != nullptr ? access : nullptr;
}

// A failing save answers the empty view and says nothing.
RawSlice host_snapshot_world(const EngineAbiHost* host) noexcept {
    try {
        WorldAccess* access = lent(host);
        if (access == nullptr || access->registry == nullptr) return RawSlice{nullptr, 0};
        auto bytes = engine_sim::save_full(*access->world, *access->registry);
        if (!bytes) return RawSlice{nullptr, 0};
        // Kept in the access so that the returned view outlives this function; the next snapshot
        // through the same access invalidates it.
        access->snapshot = std::move(*bytes);
        return RawSlice{access->snapshot.data(), access->snapshot.size()};
    } catch (...) {
        return RawSlice{nullptr, 0};
    }
}

// The running world is replaced only when every byte has loaded.
std::uint8_t host_restore_world(const EngineAbiHost* host, RawSlice bytes) noexcept {
    try {
        WorldAccess* access = lent(host);
        if (access == nullptr || access->registry == nullptr) return 0;
        // A null pointer counts as empty input whatever its length says.
        const std::span<const std::uint8_t> data =
            bytes.data == nullptr ? std::span<const std::uint8_t>() : std::span(bytes.data, bytes.len);
        return engine_sim::restore_full(*access->world, *access->registry, data) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

void install_world_callbacks(PluginHost& host) {
    if (!host.has_game()) return;
    host.table().snapshot_world = host_snapshot_world;
    host.table().restore_world = host_restore_world;
}

}  // namespace engine_plugin_host
