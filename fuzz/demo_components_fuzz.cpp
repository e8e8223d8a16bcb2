// Skirmish component values from prefab text and snapshot blocks: the first byte picks the type,
// the rest is given to its RON reader and its block reader. A value that reads writes a block
// that reads back to the same block, and a block never reads past its own end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engine/sim/demo/components.hpp"
#include "fuzz/component_roundtrip.hpp"

namespace {

using namespace engine_sim::demo;

using fuzz_support::exercise;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 9) {
        case 0:
            exercise<Position>(rest);
            break;
        case 1:
            exercise<Velocity>(rest);
            break;
        case 2:
            exercise<Health>(rest);
            break;
        case 3:
            exercise<Team>(rest);
            break;
        case 4:
            exercise<Lifetime>(rest);
            break;
        case 5:
            exercise<Cooldown>(rest);
            break;
        case 6:
            exercise<Target>(rest);
            break;
        case 7:
            exercise<Destination>(rest);
            break;
        default:
            exercise<Held>(rest);
            break;
    }
    return 0;
}
