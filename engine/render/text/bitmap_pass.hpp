#pragma once
// The bitmap pass: a whole overlay list as one batch of quads over the bitmap font sheet. Boxes
// are the white cell tinted, bars the bar cell, text the glyph cells, so a HUD is one texture and
// one draw; quads keep the list order, so a later item covers the boxes and texts before it.
//
//     std::vector<SpriteQuad> quads;
//     layout_overlay_hovered(items, 0, hovered_button, quads);
//     SpriteBatch batch = SpriteBatch::build(std::move(quads), sheet, width, height, true);

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_batch.hpp"

namespace engine_render {

// `first_cell` is the bitmap font's cell 0 in the sheet the batch draws from; the button whose id
// equals `hovered` takes the hovered colours.
void layout_overlay_hovered(std::span<const Overlay> items, std::uint32_t first_cell,
                            std::optional<std::uint32_t> hovered, std::vector<SpriteQuad>& out);
void layout_overlay(std::span<const Overlay> items, std::uint32_t first_cell, std::vector<SpriteQuad>& out);

}  // namespace engine_render
