/*
 * Checks the shape helpers against hand-worked results. Rounded fills and bordered rectangles must
 * come back as exact lists of flat Rect overlays, in paint order, because later entries cover
 * earlier ones. Nine-slice and icon overlays go through the layout functions instead, which pick
 * their own kind out of a mixed overlay list and append sprite quads. The nine cell colours of the
 * generated sheet are sampled as well, since the layout tests rely on the same row-by-row cell
 * numbering.
 */
#include "engine/render/2d/shapes.hpp"

#include <gtest/gtest.h>

namespace engine_render {
namespace {

constexpr Rgba FILL{30, 40, 50, 255};
constexpr Rgba EDGE{200, 180, 90, 255};

// std::get throws when an item holds another overlay kind, so a helper that emits anything but
// Rects fails the test.
std::vector<overlay::Rect> rects(const std::vector<Overlay>& items) {
    std::vector<overlay::Rect> out;
    for (const Overlay& item : items) out.push_back(std::get<overlay::Rect>(item));
    return out;
}

TEST(RoundFill, StripsFollowTheCircleAndTheMiddleBlockFillsTheRest) {
    using R = overlay::Rect;
    struct Case {
        std::uint32_t width, height, radius;
        std::vector<R> want;
    };
    // Strips are listed from the outside in, top row before its bottom twin, and the middle block
    // last. With radius 4 and height 12 the block starts at y 7 + 4 = 11 and is 12 - 8 = 4 high.
    const Case cases[] = {
        {20, 10, 0, {R{5, 7, 20, 10, FILL}}},
        // r limited to 2 by the height: outer rows inset 1, next rows inset 0, no middle block.
        {10, 4, 9, {R{6, 7, 8, 1, FILL}, R{6, 10, 8, 1, FILL}, R{5, 8, 10, 1, FILL}, R{5, 9, 10, 1, FILL}}},
        // Radius 4: insets 2, 1, 1, 0 from the outside in, then the middle.
        {20,
         12,
         4,
         {R{7, 7, 16, 1, FILL}, R{7, 18, 16, 1, FILL}, R{6, 8, 18, 1, FILL}, R{6, 17, 18, 1, FILL},
          R{6, 9, 18, 1, FILL}, R{6, 16, 18, 1, FILL}, R{5, 10, 20, 1, FILL}, R{5, 15, 20, 1, FILL},
          R{5, 11, 20, 4, FILL}}},
    };
    for (const Case& c : cases) {
        std::vector<Overlay> out;
        push_round_fill(out, 5, 7, c.width, c.height, c.radius, FILL);
        EXPECT_EQ(rects(out), c.want) << c.width << "x" << c.height << " r" << c.radius;
    }
}

TEST(RoundFill, AnAbsurdRadiusStaysBounded) {
    // Two strips per corner row and one middle block, however large the shape and radius.
    std::vector<Overlay> out;
    // Without a cap, this radius would ask for two strips on each of 2147483647 corner rows.
    push_round_fill(out, 0, 0, 0xffffffffu, 0xffffffffu, 0x7fffffffu, FILL);
    EXPECT_LE(out.size(), 2u * 16384u + 1u);
    EXPECT_FALSE(out.empty());
}

TEST(RoundRect, BorderIsTheOuterShapeUnderAShrunkFill) {
    std::vector<Overlay> want;
    push_round_fill(want, 0, 0, 10, 10, 3, EDGE);
    // The inner fill moves in by one pixel on each side, so 10 x 10 with radius 3 becomes 8 x 8
    // with radius 2.
    push_round_fill(want, 1, 1, 8, 8, 2, FILL);
    EXPECT_EQ(round_rect(0, 0, 10, 10, 3, FILL, EDGE), want);

    // Too small for a border: the fill alone.
    std::vector<Overlay> fill_only;
    push_round_fill(fill_only, 4, 4, 2, 2, 1, FILL);
    EXPECT_EQ(round_rect(4, 4, 2, 2, 5, FILL, EDGE), fill_only);

    EXPECT_TRUE(round_rect(0, 0, 0, 10, 3, FILL, EDGE).empty());
    // A radius of 0 must stay 0 for the inner fill rather than wrap below zero, which leaves two
    // plain blocks.
    EXPECT_EQ(rects(round_rect(0, 0, 6, 6, 0, FILL, EDGE)),
              (std::vector<overlay::Rect>{{0, 0, 6, 6, EDGE}, {1, 1, 4, 4, FILL}}));
}

TEST(NineSliceSheet, PaintsCornersEdgesAndCentre) {
    const SpriteSheet sheet = nine_slice_sheet(4);
    EXPECT_EQ(sheet.sheet_width(), 12u);
    const Rgba corner{206, 184, 96, 255}, edge{150, 134, 72, 255}, centre{38, 42, 52, 255};
    // Cells count row by row, so corners fall on 0, 2, 6 and 8 and the centre on 4.
    const Rgba want[9] = {corner, edge, corner, edge, centre, edge, corner, edge, corner};
    for (std::uint32_t n = 0; n < 9; ++n) {
        EXPECT_EQ(sheet.cell_pixel_rgba(n, 0, 0), want[n]) << n;
        EXPECT_EQ(sheet.cell_pixel_rgba(n, 3, 3), want[n]) << n;
    }
    EXPECT_EQ(nine_slice_sheet(0).cell_width, 1u);
}

TEST(NineSliceLayout, SkipsEmptyPartsButKeepsTheirCellNumbers) {
    const std::vector<Overlay> items = {
        overlay::NineSlice{10, 20, 10, 40, 8, 100},
        overlay::Icon{0, 0, 16, 3},
        overlay::NineSlice{0, 0, 30, 16, 8, 0},
    };
    std::vector<SpriteQuad> quads;
    // The second slice starts again at its own base cell 0, while the tie in the sort key keeps
    // counting across both slices.
    layout_nine_slice(items, quads);
    struct Part {
        std::int32_t x, y;
        std::uint32_t w, h, cell;
    };
    // 10 x 40 with corner 8: columns 5, 0, 5 and rows 8, 24, 8. 30 x 16: no middle row.
    const Part want[] = {{10, 20, 5, 8, 100}, {15, 20, 5, 8, 102}, {10, 28, 5, 24, 103}, {15, 28, 5, 24, 105},
                         {10, 52, 5, 8, 106}, {15, 52, 5, 8, 108}, {0, 0, 8, 8, 0},      {8, 0, 14, 8, 1},
                         {22, 0, 8, 8, 2},    {0, 8, 8, 8, 6},     {8, 8, 14, 8, 7},     {22, 8, 8, 8, 8}};
    ASSERT_EQ(quads.size(), std::size(want));
    for (std::uint32_t i = 0; i < quads.size(); ++i) {
        const SpriteQuad& q = quads[i];
        EXPECT_EQ((std::array<std::int64_t, 5>{q.x, q.y, q.width, q.height, q.cell}),
                  (std::array<std::int64_t, 5>{want[i].x, want[i].y, want[i].w, want[i].h, want[i].cell}))
            << "quad " << i;
        EXPECT_EQ(q.key, (SortKey{0, 0, 0, i}));
        EXPECT_EQ(q.tint, (Rgba{255, 255, 255, 255}));
    }
}

TEST(IconLayout, OneSquareQuadPerIconWithItsCellUnchanged) {
    const std::vector<Overlay> items = {overlay::Icon{3, 4, 24, 13}, overlay::Rect{},
                                        overlay::Icon{-5, 0, 0, 99}};
    std::vector<SpriteQuad> quads;
    layout_icons(items, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(
        (std::array<std::int64_t, 5>{quads[0].x, quads[0].y, quads[0].width, quads[0].height, quads[0].cell}),
        (std::array<std::int64_t, 5>{3, 4, 24, 24, 13}));
    EXPECT_EQ(quads[1].cell, 99u);
    // The tie counts emitted quads, not list positions: this icon is item 2 but quad 1. Its size
    // of 0 does not drop it.
    EXPECT_EQ(quads[1].key, (SortKey{0, 0, 0, 1}));
}

}  // namespace
}  // namespace engine_render
