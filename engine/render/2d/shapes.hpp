#pragma once
// Small drawing routines around the overlay list: rounded rectangles made of plain Rect items (no
// texture of their own), the painted 3 x 3 frame sheet with the layout of NineSlice items over it,
// and the layout of Icon items over a consumer's icon sheet.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {

// One-pixel strips for the rounded rows at the top and bottom, top strip first, then one middle
// block; the radius is limited to half the width and half the height.
void push_round_fill(std::vector<Overlay>& out, std::int32_t x, std::int32_t y, std::uint32_t width,
                     std::uint32_t height, std::uint32_t radius, Rgba color);

// The filled shape, after the shape in the border colour when a border is given and both sizes
// exceed 2; the fill then covers all but a one-pixel rim. Empty for a width or height of 0.
std::vector<Overlay> round_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                std::uint32_t radius, Rgba fill, std::optional<Rgba> border);

// Corners, edges and centre as solid square cells of `cell_size` pixels (at least 1), cell n at
// column n % 3, row n / 3.
SpriteSheet nine_slice_sheet(std::uint32_t cell_size);

// Up to nine layer-0 quads per NineSlice item; a part of size 0 is left out but the others keep
// their cells (first_cell + 3 x row + column).
void layout_nine_slice(std::span<const Overlay> items, std::vector<SpriteQuad>& out);

// One layer-0 quad per Icon item, its cell used unchanged.
void layout_icons(std::span<const Overlay> items, std::vector<SpriteQuad>& out);

}  // namespace engine_render
