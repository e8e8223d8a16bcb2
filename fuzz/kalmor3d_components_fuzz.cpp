// Match component values from prefab text and snapshot blocks: the first byte picks the type of
// `COMPONENTS`, the rest is given to its RON reader and its block reader. A value that reads
// writes a block that reads back to the same block, and a block never reads past its own end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/component_roundtrip.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalmor3d::parts;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::size_t pick = data[0] % COMPONENT_COUNT;
    each_component([&]<class T>(const Row<T>&) {
        if (pick-- != 0) return true;
        fuzz_support::exercise<T>(rest);
        return false;
    });
    return 0;
}
