#pragma once
// The font bakers: TrueType faces rasterised (FreeType) into the engine's glyph sheets. Every
// sheet has 16 columns by 32 rows; cells 0 to 509 hold the glyph set in glyph-id order, cell 510
// the replacement box, cell 511 stays empty. Glyphs are white on transparent black.
//
//     auto ttf = ENGINE_TRY(read_whole_file("DejaVuSansMono.ttf"));
//     Rgba8Image sheet = ENGINE_TRY(bake_font_sheet(ttf));

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/assets/cipher.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_assets {

// The character in a cell, none from 510 on: the inverse of engine_core::glyph_id.
std::optional<char32_t> char_for_cell(std::uint32_t cell);

struct BakedSheet {
    engine_core::Rgba8Image image;
    // Pixels per glyph index, 510 entries.
    std::vector<std::uint8_t> advances;
    // Cells drawn as the replacement box because the face lacks their character.
    std::vector<std::uint32_t> missing;
};

// How the one-bit sheets turn coverage into ink. `Threshold`: a pixel at least half covered.
// `KeepThin`: also, across a stroke thinner than a pixel that no pixel covers by half (the bar of
// Manrope's + at 15 px), the pixel covering it most, when it and its stronger neighbour together
// cover half a pixel; strokes that are drawn anyway gain nothing.
enum class StrokeRule { Threshold, KeepThin };

// 12 x 18 cells, glyphs centred on their advance; every character must be in the face.
engine_core::Result<engine_core::Rgba8Image> bake_font_sheet(std::span<const std::uint8_t> font);
// The same; with `allow_missing` a character the face lacks becomes the box (for faces such as
// JetBrains Mono that miss a few cells of the glyph set) and is listed in `missing`.
engine_core::Result<BakedSheet> bake_font_sheet(std::span<const std::uint8_t> font, bool allow_missing,
                                                StrokeRule strokes = StrokeRule::Threshold);
// 16 x 18 cells with advances; bake_sans_sheet refuses a missing character, bake_manrope_sheet
// draws it as the box with advance 16.
engine_core::Result<BakedSheet> bake_sans_sheet(std::span<const std::uint8_t> font,
                                                StrokeRule strokes = StrokeRule::Threshold);
engine_core::Result<BakedSheet> bake_manrope_sheet(std::span<const std::uint8_t> font,
                                                   StrokeRule strokes = StrokeRule::Threshold);
// 34 x 38 cells holding a 32 x 36 glyph box at (1, 1), thickened `passes` times.
engine_core::Result<BakedSheet> bake_sans_sheet_2x(std::span<const std::uint8_t> font, bool allow_missing,
                                                   float threshold, std::uint32_t passes);

// The UI sizes every per-size font holds, in file order.
inline constexpr std::uint32_t UI_PX_SIZES[] = {11, 12, 13, 14, 15, 16, 18, 20, 22, 24};

// (cell width, cell height) of a per-size sheet: `tall` cells are 16:18 of a 15 px cell.
std::pair<std::uint32_t, std::uint32_t> ui_px_cell_dims(std::uint32_t px, bool tall);
std::uint32_t ui_px_cell_width(std::uint32_t px);

// One size from 4 x 4 supersampled outlines; px 0 is a fault.
engine_core::Result<BakedSheet> bake_sans_sheet_at(std::span<const std::uint8_t> font, std::uint32_t px,
                                                   bool tall, bool allow_missing, float threshold,
                                                   std::uint32_t passes);
// All ten sizes as a sealed per-size UI font file. `missing` (when given) receives the cells
// drawn as the box, once per cell.
engine_core::Result<Bytes> bake_ui_px_font(std::span<const std::uint8_t> font, bool tall, bool allow_missing,
                                           float threshold, std::uint32_t passes,
                                           std::vector<std::uint32_t>* missing = nullptr);

}  // namespace engine_assets
