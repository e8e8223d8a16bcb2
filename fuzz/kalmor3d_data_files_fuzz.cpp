// Content copies of the 3D view's data files (model mapping, biome, ground material) come from
// anyone who edits the game's files: whatever the text, each reader gives its record or an error
// that says where the problem is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "spiele/kalmor3d/scene3d/data_files.hpp"

using namespace kalmor3d::scene3d;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto map = parse_model_map(text); !map && !map.error().span) std::abort();
    if (auto biome = parse_biome(text); !biome && !biome.error().span) std::abort();
    if (auto material = parse_ground_material(text); !material && !material.error().span) std::abort();
    return 0;
}
