// Baked terrain files are checked, not enciphered: whatever the bytes, the reader gives a terrain
// or one BAKED_ASSET_CORRUPT error naming the asset, and every terrain it gives writes back to the
// same bytes. The input serves as a whole file and as a file without its trailing checksum, which
// is added here so the checks behind it are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/terrain_bake.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

namespace {

void check(std::span<const std::uint8_t> file) {
    auto terrain = read_baked_terrain(file, "fuzz.terrain");
    if (!terrain) {
        const auto& e = terrain.error();
        if (e.code != ErrorCode::BAKED_ASSET_CORRUPT || e.asset != "fuzz.terrain" || e.message.empty())
            std::abort();
        return;
    }
    auto again = write_baked_terrain(*terrain);
    if (!again || !std::equal(again->begin(), again->end(), file.begin(), file.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    check(input);
    Bytes closed(input.begin(), input.end());
    put_u64(closed, bytes_checksum(closed));
    check(closed);
    return 0;
}
