/*
 * Breaks shapes into flat draw lists: rounded rectangles become Rect overlays of one-pixel rows
 * around a block, while NineSlice and Icon items become sprite quads. A bordered rectangle is two
 * fills, the smaller one laid over the larger. Coordinates are mostly worked out in 64 bits and
 * pinned to 32 at the end, so sums near the edge of the range do not wrap. The layout functions
 * skip item kinds that are not theirs and append to the caller's vector without clearing it.
 */
#include "engine/render/2d/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/fault.hpp"
#include "engine/render/2d/overlay_math.hpp"

namespace engine_render {

namespace {

// Floor of the square root. The floating-point result is only an estimate, and the loops step it
// down or up until r * r <= v < (r + 1) * (r + 1). Callers here pass at most 16384 squared, so the
// products cannot overflow.
std::uint64_t isqrt(std::uint64_t v) {
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

overlay::Rect rect(std::int64_t x, std::int64_t y, std::uint64_t w, std::uint64_t h, Rgba color) {
    return overlay::Rect{pin_i32(x), pin_i32(y), pin_u32(w), pin_u32(h), color};
}

// Takes the next tie number from the caller's counter, so quads are numbered in the order they are
// laid out.
SpriteQuad layer0_quad(std::uint32_t& order, std::int64_t x, std::int64_t y, std::uint64_t w, std::uint64_t h,
                       std::uint32_t cell) {
    SpriteQuad q;
    q.key.tie = order++;
    q.x = pin_i32(x);
    q.y = pin_i32(y);
    q.width = pin_u32(w);
    q.height = pin_u32(h);
    q.cell = cell;
    return q;
}

}  // namespace

// No target is wider than the largest texture, so a corner rounder than this is never seen whole;
// the cap keeps an absurd radius from turning into billions of strips.
constexpr std::uint64_t MAX_CORNER_RADIUS = 16384;

void push_round_fill(std::vector<Overlay>& out, std::int32_t x, std::int32_t y, std::uint32_t width,
                     std::uint32_t height, std::uint32_t radius, Rgba color) {
    // Holding r to half of each side keeps 2 * inset within the width and 2 * r within the height,
    // so the unsigned subtractions below cannot wrap.
    const std::uint64_t r = std::min(
        {std::uint64_t{radius}, std::uint64_t{width} / 2, std::uint64_t{height} / 2, MAX_CORNER_RADIUS});
    if (r == 0) {
        out.push_back(overlay::Rect{x, y, width, height, color});
        return;
    }
    // Row i from the top is mirrored by row i from the bottom. For r = 4 the distances d are 3, 2,
    // 1, 0, the roots of 7, 12, 15 and 16 round down to 2, 3, 3, 4, and the insets are 2, 1, 1, 0.
    // No two strips overlap, so a translucent colour is not blended twice.
    for (std::uint64_t i = 0; i < r; ++i) {
        const std::uint64_t d = r - 1 - i;
        const std::uint64_t inset = r - isqrt(r * r - d * d);
        const std::uint64_t strip = width - 2 * inset;
        if (strip == 0) continue;
        out.push_back(
            rect(x + static_cast<std::int64_t>(inset), y + static_cast<std::int64_t>(i), strip, 1, color));
        out.push_back(
            rect(x + static_cast<std::int64_t>(inset), std::int64_t{y} + height - 1 - i, strip, 1, color));
    }
    // With 2 * r equal to the height the strips already cover every row. A height of 10 with r = 4
    // leaves 2 rows for the block.
    if (2 * r < height)
        out.push_back(rect(x, y + static_cast<std::int64_t>(r), width, height - 2 * r, color));
}

std::vector<Overlay> round_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                std::uint32_t radius, Rgba fill, std::optional<Rgba> border) {
    std::vector<Overlay> out;
    if (width == 0 || height == 0) return out;
    std::uint32_t r = std::min({radius, width / 2, height / 2});
    // Both sides must exceed 2 so that at least one pixel of fill is left inside the rim; a
    // smaller shape gets the fill alone at full size. A 20 by 10 shape with radius 50 has an outer
    // radius of 5, then an 18 by 8 fill of radius 4, so both curves share their centres.
    if (border && width > 2 && height > 2) {
        push_round_fill(out, x, y, width, height, r, *border);
        x = pin_i32(std::int64_t{x} + 1);
        y = pin_i32(std::int64_t{y} + 1);
        width -= 2;
        height -= 2;
        r = r == 0 ? 0 : r - 1;
    }
    push_round_fill(out, x, y, width, height, r, fill);
    return out;
}

SpriteSheet nine_slice_sheet(std::uint32_t cell_size) {
    const std::uint32_t size = std::max<std::uint32_t>(cell_size, 1);
    auto sheet = SpriteSheet::new_(size, size, 3, 3);
    if (!sheet) engine_core::fault("a 3 by 3 frame sheet of a small cell fits MAX_SHEET_BYTES");
    constexpr Rgba CORNER{206, 184, 96, 255}, EDGE{150, 134, 72, 255}, CENTRE{38, 42, 52, 255};
    // Row by row, so index 4 is the centre, matching the first_cell + 3 * row + col lookup in
    // layout_nine_slice.
    constexpr std::array<Rgba, 9> COLORS = {CORNER, EDGE, CORNER, EDGE, CENTRE, EDGE, CORNER, EDGE, CORNER};
    // One buffer serves all nine cells, because each turn overwrites every pixel before painting.
    std::vector<std::uint8_t> cell(std::size_t{size} * size * 4);
    for (std::uint32_t n = 0; n < 9; ++n) {
        for (std::size_t i = 0; i < cell.size(); i += 4)
            std::copy(COLORS[n].begin(), COLORS[n].end(), &cell[i]);
        if (!sheet->paint_cell(n, cell)) engine_core::fault("each of the nine frame cells paints");
    }
    return std::move(*sheet);
}

void layout_nine_slice(std::span<const Overlay> items, std::vector<SpriteQuad>& out) {
    // The numbering starts at 0 on each call, so two calls into the same vector produce repeated
    // tie numbers.
    std::uint32_t order = 0;
    for (const Overlay& item : items) {
        const auto* n = std::get_if<overlay::NineSlice>(&item);
        if (!n) continue;
        const std::uint64_t w = n->width, h = n->height;
        // The corner is limited for each axis separately. With corner 8, an item 10 wide and 40
        // high gets columns of 5, 0 and 5 and rows of 8, 24 and 8, so its empty middle column
        // drops out and six quads remain.
        const std::uint64_t c = std::min<std::uint64_t>(w / 2, n->corner);
        const std::uint64_t r = std::min<std::uint64_t>(h / 2, n->corner);
        const std::int64_t x = n->x, y = n->y;
        const std::array<std::pair<std::int64_t, std::uint64_t>, 3> columns = {
            {{x, c},
             {x + static_cast<std::int64_t>(c), w - 2 * c},
             {x + static_cast<std::int64_t>(w - c), c}}};
        const std::array<std::pair<std::int64_t, std::uint64_t>, 3> rows = {
            {{y, r},
             {y + static_cast<std::int64_t>(r), h - 2 * r},
             {y + static_cast<std::int64_t>(h - r), r}}};
        for (std::uint32_t row = 0; row < 3; ++row) {
            // The middle row is empty when the corners use up the whole height, the outer rows
            // when the corner size is 0.
            if (row == 1 ? h == 2 * r : r == 0) continue;
            for (std::uint32_t col = 0; col < 3; ++col) {
                if (columns[col].second == 0) continue;
                out.push_back(layer0_quad(order, columns[col].first, rows[row].first, columns[col].second,
                                          rows[row].second, n->first_cell + 3 * row + col));
            }
        }
    }
}

void layout_icons(std::span<const Overlay> items, std::vector<SpriteQuad>& out) {
    std::uint32_t order = 0;
    for (const Overlay& item : items)
        if (const auto* icon = std::get_if<overlay::Icon>(&item))
            out.push_back(layer0_quad(order, icon->x, icon->y, icon->size, icon->size, icon->cell));
}

}  // namespace engine_render
