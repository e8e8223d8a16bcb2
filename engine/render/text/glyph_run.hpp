#pragma once
// The glyph-run layout every font sheet shares, fixed-advance and proportional alike: one layer-1
// quad per character (Unicode scalar value), a cell large times the scale, the pen stepping by the
// glyph's advance times the scale. A glyph index at or past the font's glyph count draws the
// replacement cell, so no text reaches a cell the sheet does not hold.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/overlay_math.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/text/bitmap_font.hpp"

namespace engine_render::glyph_run {

struct Cells {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t glyph_count = 0;
};

// `advance(glyph)` is the unscaled pen step of a glyph index. A scale of 0 is 1.
template <class Advance>
void push(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell, Cells cells,
          Advance&& advance, std::int32_t x, std::int32_t y, std::uint32_t scale, std::string_view text,
          Rgba color) {
    const std::uint64_t s = scale == 0 ? 1 : scale;
    const std::uint32_t width = pin_u32(cells.width * s);
    const std::uint32_t height = pin_u32(cells.height * s);
    std::int64_t pen = x;
    for_each_char(text, [&](char32_t c) {
        const std::uint32_t found = glyph_index(c);
        const std::uint32_t index = found < cells.glyph_count ? found : REPLACEMENT_CELL;
        SpriteQuad q;
        q.key.layer = 1;
        q.key.tie = order++;
        q.x = pin_i32(pen);
        q.y = y;
        q.width = width;
        q.height = height;
        q.cell = first_cell + index;
        q.tint = color;
        out.push_back(q);
        pen += static_cast<std::int64_t>(std::uint64_t{advance(index)} * s);
    });
}

// The sheet pass of one font: its Text items, then its Button labels (white, scale 1, centred by
// `label_width`), then its TextBlock items through `block`, order numbers from 0.
template <class Run, class LabelWidth, class Block>
void overlay_pass(std::span<const Overlay> items, OverlayFont font, std::uint32_t cell_height, Run&& run,
                  LabelWidth&& label_width, Block&& block) {
    std::uint32_t order = 0;
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<overlay::Text>(&item); t && t->font == font)
            run(order, t->x, t->y, t->scale, t->text, t->color);
    for (const Overlay& item : items) {
        const auto* b = std::get_if<overlay::Button>(&item);
        if (!b || b->font != font) continue;
        const std::int64_t x =
            b->x + static_cast<std::int64_t>(less_at_least_0(b->width, label_width(b->text)) / 2);
        const std::int64_t y = b->y + static_cast<std::int64_t>(less_at_least_0(b->height, cell_height) / 2);
        run(order, pin_i32(x), pin_i32(y), 1, b->text, Rgba{255, 255, 255, 255});
    }
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<overlay::TextBlock>(&item); t && t->font == font) block(order, *t);
}

}  // namespace engine_render::glyph_run
