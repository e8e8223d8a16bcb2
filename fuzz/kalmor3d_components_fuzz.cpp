// Match component values from prefab text and snapshot blocks: the first byte picks the type,
// the rest is given to its RON reader and its block reader. A value that reads writes a block
// that reads back to the same block, and a block never reads past its own end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/component_roundtrip.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace {

using namespace kalmor3d::parts;

using fuzz_support::exercise;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 23) {
        case 0:
            exercise<Position>(rest);
            break;
        case 1:
            exercise<Owner>(rest);
            break;
        case 2:
            exercise<Health>(rest);
            break;
        case 3:
            exercise<Unit>(rest);
            break;
        case 4:
            exercise<Building>(rest);
            break;
        case 5:
            exercise<Order>(rest);
            break;
        case 6:
            exercise<Cargo>(rest);
            break;
        case 7:
            exercise<Cooldown>(rest);
            break;
        case 8:
            exercise<Treasury>(rest);
            break;
        case 9:
            exercise<Field>(rest);
            break;
        case 10:
            exercise<Shot>(rest);
            break;
        case 11:
            exercise<common::computer::Computer>(rest);
            break;
        case 12:
            exercise<common::explosion::Explosion>(rest);
            break;
        case 13:
            exercise<ProductionQueue>(rest);
            break;
        case 14:
            exercise<AttackTarget>(rest);
            break;
        case 15:
            exercise<Stance>(rest);
            break;
        case 16:
            exercise<Repairing>(rest);
            break;
        case 17:
            exercise<SalvoState>(rest);
            break;
        case 18:
            exercise<Docking>(rest);
            break;
        case 19:
            exercise<Rally>(rest);
            break;
        case 20:
            exercise<Heights>(rest);
            break;
        case 21:
            exercise<Flight>(rest);
            break;
        default:
            exercise<CheatFlags>(rest);
            break;
    }
    return 0;
}
