/*
 * Makes inputs for the shot tests: a sprite sheet of one colour in memory, and a scene file on
 * disk with the map it refers to beside it.
 */
#include "engine/test_support/shot_game.hpp"

#include <algorithm>
#include <fstream>

namespace engine_test_support {

engine_render::SpriteSheet solid_sheet(std::array<std::uint8_t, 4> colour) {
    engine_render::SpriteSheet sheet = *engine_render::SpriteSheet::new_(4, 4, 1, 1);
    for (std::size_t i = 0; i < sheet.pixels.size(); i += 4)
        std::copy(colour.begin(), colour.end(), sheet.pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return sheet;
}

std::filesystem::path write_shot_scene(const TempDir& dir, std::string_view file, std::string_view name,
                                       std::string_view simulation, std::string_view size) {
    // The unnamed stream closes at the end of its statement, so the bytes are written out before
    // the path is returned. Scenes in one folder share this map.
    std::ofstream(dir.path() / "m.map", std::ios::binary) << SHOT_MAP;
    const auto path = dir.path() / file;
    std::ofstream(path, std::ios::binary)
        << "(format: 1, name: \"" << name << "\", simulation: " << simulation
        << ", view: Some((terrain: \"m.map\", grid_kind: Iso, tile_size: (32, 16), center_tile: (1, 1), "
           "size: "
        << size << ", layers: [Ground, StartMarkers], background: (10, 20, 30))))";
    return path;
}

}  // namespace engine_test_support
