#pragma once
// For games that build their sprite sheets at start-up: one sheet cell painted from an image the
// asset pipeline baked beforehand.

#include <cstdint>
#include <filesystem>

#include "engine/core/error.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_app {

// The image must be exactly one cell in size. Fails with the baked-image loader's error (an
// unreadable file is IO_READ_FAILED) or the sheet's own (INVALID_ARGUMENT for a cell outside the
// sheet or an image of another size); on failure no pixel of the sheet has changed.
engine_core::Result<void> paint_cell_from_baked_image(engine_render::SpriteSheet& sheet, std::uint32_t cell,
                                                      const std::filesystem::path& path);

}  // namespace engine_app
