#pragma once
// The pre-rasterised font sheets (16 x 32 cells, one glyph per cell in glyph-index order) and the
// proportional faces laid out with a per-glyph advance table.
//
//     std::vector<SpriteQuad> quads;
//     std::uint32_t order = 0;
//     push_sans_run(quads, order, 0, SANS_FONT, 10, 10, 1, "Bereit", {255, 255, 255, 255});

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {

// Metrics of a proportional face. The advance of a glyph index past the table (the replacement
// glyph 510) is the cell width.
struct SansFont {
    std::span<const std::uint8_t> advances;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;

    std::uint32_t advance(std::uint32_t glyph) const {
        return glyph < advances.size() ? advances[glyph] : cell_width;
    }
};

// The advances of the baked faces in glyph-index order, written by the font bake of this build.
using AdvanceTable = std::array<std::uint8_t, 510>;
extern const AdvanceTable SANS_ADVANCES;
extern const AdvanceTable PLEX_SANS_ADVANCES;
extern const AdvanceTable MANROPE_ADVANCES;
extern const AdvanceTable PLEX_SANS_2X_ADVANCES;
extern const AdvanceTable MANROPE_2X_ADVANCES;
extern const AdvanceTable JETBRAINS_MONO_2X_ADVANCES;

extern const SansFont SANS_FONT;       // font Sans, 16 x 18
extern const SansFont PLEX_SANS_FONT;  // font UiSans, 16 x 18
extern const SansFont MANROPE_FONT;    // font Manrope, 16 x 18
SansFont manrope_2x_font();            // 32 x 36
SansFont plex_sans_2x_font();          // 32 x 36
SansFont jetbrains_mono_2x_font();     // 32 x 36

// A table other than 510 entries long is a broken build and stops the program.
SansFont sans_px_font(std::uint32_t cell_width, std::uint32_t cell_height,
                      std::span<const std::uint8_t> advances);

// The eight sheets from their embedded images. Nothing is cached: a failure may be retried.
engine_core::Result<SpriteSheet> ttf_font_sheet();
engine_core::Result<SpriteSheet> sans_font_sheet();
engine_core::Result<SpriteSheet> plex_sans_font_sheet();
engine_core::Result<SpriteSheet> jetbrains_mono_font_sheet();
engine_core::Result<SpriteSheet> manrope_font_sheet();
engine_core::Result<SpriteSheet> plex_sans_2x_font_sheet();
engine_core::Result<SpriteSheet> manrope_2x_font_sheet();
engine_core::Result<SpriteSheet> jetbrains_mono_2x_font_sheet();

// One layer-1 quad per character, a cell large times `scale` (at least 1), stepping by advances.
void push_sans_run(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                   const SansFont& font, std::int32_t x, std::int32_t y, std::uint32_t scale,
                   std::string_view text, Rgba color);

// Word wrap at single spaces to `width` pixels (at least 1) of advances; line feeds end
// paragraphs, a word wider than the line stands alone, reaching the limit exactly fits.
std::vector<std::string> wrap_lines_proportional(std::string_view text, std::uint32_t width,
                                                 const SansFont& font);

// Wrapped at width / scale unscaled pixels, one run per line stacked cell_height x scale apart.
void layout_text_block_sans(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                            const SansFont& font, std::int32_t x, std::int32_t y, std::uint32_t width,
                            std::uint32_t scale, std::string_view text, Rgba color);

// The sheet pass of one proportional font: its Text items, then its Button labels (white, scale
// 1, centred), then its TextBlock items, order numbers from 0.
void layout_overlay_sans(std::span<const Overlay> items, OverlayFont font, const SansFont& metrics,
                         std::uint32_t first_cell, std::vector<SpriteQuad>& out);

// One line's width in the 16-pixel tables; a character without a glyph counts 16. Scale 0 is 1.
std::uint32_t sans_text_width(std::string_view text, std::uint32_t scale);
std::uint32_t plex_sans_text_width(std::string_view text, std::uint32_t scale);
std::uint32_t manrope_text_width(std::string_view text, std::uint32_t scale);

}  // namespace engine_render
