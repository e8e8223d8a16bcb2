/*
 * The load finishes before the sheet is touched, so ENGINE_TRY returns a loader error early and
 * later errors come from the sheet itself.
 */
#include "engine/app/baked_cell.hpp"

#include "engine/assets/image_bake.hpp"

namespace engine_app {

engine_core::Result<void> paint_cell_from_baked_image(engine_render::SpriteSheet& sheet, std::uint32_t cell,
                                                      const std::filesystem::path& path) {
    const engine_core::Rgba8Image image = ENGINE_TRY(engine_assets::load_baked_image(path));
    return sheet.paint_cell_from_image(cell, image);
}

}  // namespace engine_app
