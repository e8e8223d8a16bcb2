// Full simulation snapshots from files and plug-ins: whatever the bytes, a load either fails and
// leaves the world as it was, or gives a world that saves back to a snapshot which loads again
// into an equal world, and whose grid the searches can walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/sim/checksum.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "engine/test_support/sim_scenario.hpp"

using namespace engine_sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine_ecs::SnapshotRegistry registry;
    World world = testing::scenario_world(1, &registry);
    const ChecksumReport before = checksum(world);
    const std::span<const std::uint8_t> bytes(data, size);

    if (!load_full(world, registry, bytes)) {
        if (!(checksum(world) == before) || world.tick != 0 || world.seed() != 1) std::abort();
        return 0;
    }
    const auto saved = save_full(world, registry);
    if (!saved) std::abort();
    engine_ecs::SnapshotRegistry again_registry;
    World again = testing::scenario_world(2, &again_registry);
    if (!load_full(again, again_registry, *saved) || !(checksum(again) == checksum(world)) ||
        save_full(again, again_registry) != saved)
        std::abort();

    const std::uint32_t n = world.nav().cell_count();
    std::vector<std::uint32_t> path;
    for (std::uint32_t i = 0; i < 4 && n > 0; ++i) {
        const std::uint32_t a = (i * 7919u) % n, b = (n - 1 - i * 104729u % n);
        world.find_path(a, b, path);
        (void)world.next_cell(b, a);
    }
    return 0;
}
