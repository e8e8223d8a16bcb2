/*
 * Draws the controller button pictures by setting single pixels in a 24 x 24 RGBA buffer.
 * draw_controller_glyph picks the picture by index and hands the face buttons to face_button; both
 * build it from rows, columns, lines, rings, triangles and stamped font glyphs, which all end in
 * set(). Drawing only adds pixels, so the caller clears the buffer first, as controller_glyph_cell
 * and controller_glyph_sheet do.
 */
#include "engine/render/text/controller_glyphs.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/core/fault.hpp"
#include "engine/render/text/bitmap_font.hpp"

namespace engine_render {

namespace {

// Signed, so that coordinates left of or above the cell can be compared with it.
constexpr std::int32_t SIZE = 24;

// Asks for 24 * 24 * 4 = 2304 bytes at least; a longer buffer passes and its tail stays untouched.
// The small helpers below rely on this having run.
void check(std::span<const std::uint8_t> cell) {
    if (cell.size() < CONTROLLER_GLYPH_BYTES)
        engine_core::fault("a controller glyph cell holds 24 by 24 RGBA pixels");
}

// Clips every primitive. The range test must come before the casts, since a negative coordinate
// would turn into a huge index. Pixel (1, 2) starts at byte (2 * 24 + 1) * 4 = 196.
void set(std::span<std::uint8_t> cell, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= SIZE || y >= SIZE) return;
    std::uint8_t* p = &cell[(static_cast<std::size_t>(y) * SIZE + static_cast<std::size_t>(x)) * 4];
    p[0] = p[1] = p[2] = p[3] = 255;
}

// Both ends are painted; with x1 below x0 nothing is.
void row(std::span<std::uint8_t> cell, std::int32_t y, std::int32_t x0, std::int32_t x1) {
    for (std::int32_t x = x0; x <= x1; ++x) set(cell, x, y);
}

void column(std::span<std::uint8_t> cell, std::int32_t x, std::int32_t y0, std::int32_t y1) {
    for (std::int32_t y = y0; y <= y1; ++y) set(cell, x, y);
}

// Keeps pixels whose distance from (12, 12) is 7 to 9, compared as squares to stay in integers.
// (12, 3) has 81 and is painted, (11, 3) has 82 and is not, so the ring touches row 3 in one
// pixel.
void ring(std::span<std::uint8_t> cell) {
    for (std::int32_t y = 0; y < SIZE; ++y)
        for (std::int32_t x = 0; x < SIZE; ++x) {
            const std::int32_t d = (x - 12) * (x - 12) + (y - 12) * (y - 12);
            if (d >= 49 && d <= 81) set(cell, x, y);
        }
}

// Bresenham's line in integers for all directions, both end points painted; equal points give one
// pixel.
void line(std::span<std::uint8_t> cell, GlyphPoint from, GlyphPoint to) {
    std::int32_t x = from.column, y = from.row;
    const std::int32_t dx = std::abs(to.column - x), dy = -std::abs(to.row - y);
    const std::int32_t sx = x < to.column ? 1 : -1, sy = y < to.row ? 1 : -1;
    std::int32_t err = dx + dy;
    while (true) {
        set(cell, x, y);
        if (x == to.column && y == to.row) return;
        // Both tests need the error from before this step, otherwise a diagonal step could be
        // missed. From (12, 4) to (5, 18) dx is 7, dy -14 and err -7: e2 = -14 passes both tests,
        // so the first step goes to (11, 5).
        const std::int32_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

constexpr char32_t FACE_LETTERS[4] = {U'A', U'B', U'X', U'Y'};

// Needs an index below 4, which draw_controller_glyph checks, because it indexes FACE_LETTERS.
// Style 1 draws shapes and returns; 0 puts the letter in a ring, and any other value in a double
// square.
void face_button(std::span<std::uint8_t> cell, std::uint8_t index, std::uint8_t style) {
    if (style == 1) {
        switch (index) {
            case 0:
                for (std::int32_t d = 0; d <= 12; ++d) set(cell, 6 + d, 6 + d), set(cell, 18 - d, 6 + d);
                // A second pair of diagonals, shifted one column, makes the cross two pixels wide.
                // It stops at 11, as step 12 would stick out to columns 19 and 5 in the last row.
                for (std::int32_t d = 0; d <= 11; ++d) set(cell, 7 + d, 6 + d), set(cell, 17 - d, 6 + d);
                return;
            case 1:
                ring(cell);
                return;
            case 2:
                rounded_rect(cell, 5, 5, 19, 19);
                rounded_rect(cell, 6, 6, 18, 18);
                return;
            default:
                line(cell, {12, 4}, {5, 18});
                line(cell, {12, 4}, {19, 18});
                row(cell, 18, 5, 19);
                return;
        }
    }
    if (style == 0) {
        ring(cell);
    } else {
        rounded_rect(cell, 4, 4, 20, 20);
        rounded_rect(cell, 5, 5, 19, 19);
    }
    // The six columns 9 to 14 and rows 8 to 15 lie inside both the ring and the square.
    stamp_bitmap_glyph(cell, 9, FACE_LETTERS[index]);
}

}  // namespace

void rounded_rect(std::span<std::uint8_t> cell, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1) {
    check(cell);
    // Each side starts and ends one pixel short of the corners: from (5, 5) to (19, 19) the top
    // row runs from 6 to 18.
    row(cell, y0, x0 + 1, x1 - 1);
    row(cell, y1, x0 + 1, x1 - 1);
    column(cell, x0, y0 + 1, y1 - 1);
    column(cell, x1, y0 + 1, y1 - 1);
}

void fill_triangle(std::span<std::uint8_t> cell, GlyphPoint a, GlyphPoint b, GlyphPoint c) {
    check(cell);
    // Zero on the line through s and e, with opposite signs on its two sides.
    const auto edge = [](GlyphPoint s, GlyphPoint e, std::int32_t t, std::int32_t m) {
        return (m - s.row) * (s.column - e.column) + (t - s.column) * (e.row - s.row);
    };
    // The bounding box, cut to the cell, limits the pixels tested.
    const std::int32_t left = std::max(0, std::min({a.column, b.column, c.column}));
    const std::int32_t right = std::min(SIZE - 1, std::max({a.column, b.column, c.column}));
    const std::int32_t top = std::max(0, std::min({a.row, b.row, c.row}));
    const std::int32_t bottom = std::min(SIZE - 1, std::max({a.row, b.row, c.row}));
    for (std::int32_t m = top; m <= bottom; ++m)
        for (std::int32_t t = left; t <= right; ++t) {
            const std::int32_t e0 = edge(b, c, t, m), e1 = edge(c, a, t, m), e2 = edge(a, b, t, m);
            // Accepting all signs equal either way makes the corner order irrelevant, and zero
            // counts as inside. For the up arrow, (12, 5) gives 154, 0, 0 and is painted; (13, 5)
            // gives 154, -11 and a positive value, and is not.
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) set(cell, t, m);
        }
}

void stamp_bitmap_glyph(std::span<std::uint8_t> cell, std::int32_t x, char32_t c) {
    check(cell);
    const std::uint32_t index = glyph_index(c);
    if (index >= BITMAP_GLYPH_COUNT) return;
    const GlyphRows& rows = BITMAP_GLYPHS[index];
    // Bit 5 of a row is its leftmost pixel. Columns that fall outside the cell are clipped by
    // set().
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t dx = 0; dx < 6; ++dx)
            if ((rows[static_cast<std::size_t>(y)] >> (5 - dx)) & 1u) set(cell, x + dx, 8 + y);
}

void draw_controller_glyph(std::span<std::uint8_t> cell, std::uint8_t index, std::uint8_t style) {
    check(cell);
    if (index < 4) {
        face_button(cell, index, style);
        return;
    }
    switch (index) {
        case 4:
            fill_triangle(cell, {12, 5}, {5, 16}, {19, 16});
            break;
        case 5:
            fill_triangle(cell, {12, 19}, {5, 8}, {19, 8});
            break;
        case 6:
            fill_triangle(cell, {5, 12}, {16, 5}, {16, 19});
            break;
        case 7:
            fill_triangle(cell, {19, 12}, {8, 5}, {8, 19});
            break;
        case 8:
        case 9:
        case 10:
        case 11:
            rounded_rect(cell, 2, 7, 21, 16);
            stamp_bitmap_glyph(cell, 6, index % 2 == 0 ? U'L' : U'R');
            stamp_bitmap_glyph(cell, 12, index < 10 ? U'1' : U'2');
            // Returns instead of breaking, so shoulders and triggers never get the style 2 frame.
            // Index 10 is even and not below 10, hence "L2".
            return;
        case 12:
            for (std::int32_t y : {8, 12, 16}) row(cell, y, 7, 17);
            break;
        case 13:
            row(cell, 12, 6, 18);
            column(cell, 12, 6, 18);
            break;
        default:
            // Leaves before the frame too, so an unknown index stays empty in style 2.
            return;
    }
    if (style == 2) rounded_rect(cell, 2, 2, 22, 22);
}

std::vector<Rgba> controller_glyph_cell(std::uint8_t index, std::uint8_t style) {
    // The braces zero the buffer, which makes every unpainted pixel transparent.
    std::array<std::uint8_t, CONTROLLER_GLYPH_BYTES> cell{};
    draw_controller_glyph(cell, index, style);
    std::vector<Rgba> out(CONTROLLER_GLYPH_BYTES / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {cell[i * 4], cell[i * 4 + 1], cell[i * 4 + 2], cell[i * 4 + 3]};
    return out;
}

SpriteSheet controller_glyph_sheet(std::uint8_t style) {
    auto sheet = SpriteSheet::new_(CONTROLLER_GLYPH_SIZE, CONTROLLER_GLYPH_SIZE, 16, 1);
    if (!sheet) engine_core::fault("ein 24 mal 24 Gitter ueber 16 Spalten passt in MAX_SHEET_BYTES");
    std::array<std::uint8_t, CONTROLLER_GLYPH_BYTES> cell{};
    for (std::uint8_t index = 0; index < CONTROLLER_GLYPH_COUNT; ++index) {
        // The buffer is shared by all glyphs; without this each cell would also show the ones
        // before it.
        cell.fill(0);
        draw_controller_glyph(cell, index, style);
        if (!sheet->paint_cell(index, cell))
            engine_core::fault("jede Controller-Glyphe ist genau eine Zelle ihres Sheets");
    }
    return std::move(*sheet);
}

}  // namespace engine_render
