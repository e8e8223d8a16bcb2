/*
 * Pins down the cell arithmetic and the pixels of the main sheet. The first cases check sizes,
 * lookups and the two soft pictures against numbers worked out by hand. The later ones build the
 * whole sheet, compare a looked-up cell with a fresh painting of the same picture, and check the
 * first-cell guard. Cell numbers are written out as sums so that slot, group and facing can be
 * read off them.
 */
#include "spiele/kalmor3d/look/sheet.hpp"

#include <gtest/gtest.h>

#include "engine/core/image.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"

namespace kalmor3d::look {
namespace {

using engine_core::ErrorCode;
using engine_render::IsoGrid;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;

// Headroom is 0 for the orthogonal grid, 32 / 2 = 16 for the flat isometric one and 2 * 32 = 64
// for tall cells.
TEST(MainSheet, CellSizeFollowsTheGridKind) {
    IsoGrid tall = IsoGrid::new_(64, 32);
    tall.tall_cells = true;
    const std::pair<IsoGrid, std::pair<std::uint32_t, std::uint32_t>> cases[] = {
        {IsoGrid::with_kind(engine_core::GridKind::Ortho, 32, 32), {32, 32}},
        {IsoGrid::new_(64, 32), {64, 48}},
        {tall, {64, 96}},
    };
    for (const auto& [grid, want] : cases) EXPECT_EQ(cell_size(grid), want);
}

TEST(MainSheet, OwnCellLooksUpSlotsFacingsAndMirroredHeadings) {
    // Stands in for MainSheet::first; own_cell simply adds it, so no sheet has to be built here.
    constexpr std::uint32_t F = 48;
    const struct {
        std::uint8_t player;
        Thing thing;
        std::uint32_t heading;
        std::uint32_t cell;
    } cases[] = {
        {0, UnitKind::Tank, 0, F + 1},
        {0, UnitKind::Tank, 6, F + 1},           // mirrored facing 0
        {0, UnitKind::Tank, 2, F + 90 + 0 + 2},  // mirrored facing 4
        {1, UnitKind::HeavyTank, 7, F + 90 + 12 + 4 + 3},
        {2, UnitKind::Harvester, 13, F + 90 + 24 + 8 + 0},  // 13 mod 8 = 5: facing 1 mirrored
        {5, UnitKind::Scout, 3, F + 22 + 4},                // slot 1; Scouts never turn here
        {3, BuildingKind::RocketTurret, 4, F + 66 + 13 + 8},
    };
    // Slots are 22 cells apart and wrap after four, so player 5 lands in slot 1. The RocketTurret
    // case passes heading 4 to show that buildings ignore it: 3 * 22 + 13 + 8 = 87, the last cell
    // before the white one.
    for (const auto& c : cases) EXPECT_EQ(own_cell(F, c.player, c.thing, c.heading), c.cell) << c.cell;
    EXPECT_EQ(baked_direction(5), (std::pair<std::uint32_t, bool>{1, true}));
    EXPECT_EQ(baked_direction(11), (std::pair<std::uint32_t, bool>{3, false}));
    EXPECT_TRUE(rotates(UnitKind::Mcv));
    EXPECT_FALSE(rotates(UnitKind::Rifleman));
    EXPECT_FALSE(rotates(UnitKind::Gunship));
}

TEST(MainSheet, SoftDotIsOpaqueInTheCentreAndClearInTheCorners) {
    // An odd size puts the centre of pixel (4, 4) exactly at distance 0, so full opacity can be
    // expected there.
    std::vector<std::uint8_t> dot(9 * 9 * 4), shadow(9 * 9 * 4);
    paint_soft_dot(dot, 9, 9);
    paint_soft_shadow(shadow, 9, 9);
    const auto alpha = [](const std::vector<std::uint8_t>& p, int col, int row) {
        return p[(row * 9 + col) * 4 + 3];
    };
    EXPECT_EQ(alpha(dot, 4, 4), 255);
    // The corner's distance is about 1.26 and is capped at 1, which makes the alpha exactly 0.
    EXPECT_EQ(alpha(dot, 0, 0), 0);
    EXPECT_EQ(dot[0], 255);  // white even where clear
    EXPECT_EQ(alpha(shadow, 4, 4), 255);
    EXPECT_EQ(alpha(shadow, 5, 4), 255);  // d = 2/9, inside the opaque 30 %
    EXPECT_EQ(alpha(shadow, 8, 4), 17);   // d = 8/9 near the edge
    // d = 4/9: t = 0.2063, alpha round((1 - (3 - 2t) t^2) 255) = 227
    EXPECT_EQ(alpha(shadow, 6, 4), 227);
    EXPECT_EQ(alpha(dot, 6, 4), 79);  // (1 - 4/9)^2 255 = 78.7
}

TEST(MainSheet, LaysOutTheAtlasThenTheGameCells) {
    const IsoGrid grid = IsoGrid::new_(64, 32);
    auto built = sheet(*catalog::shipped(), grid);
    ASSERT_TRUE(built) << built.error().to_text();
    const auto& s = built->sheet;
    // The game's cells begin directly after the atlas, the number that sheet_with_atlas lets
    // callers rely on.
    EXPECT_EQ(built->first, engine_render::ATLAS_CELLS);
    EXPECT_EQ(s.columns, 8u);
    EXPECT_EQ(s.cell_count(), engine_render::ATLAS_CELLS + 144);
    EXPECT_EQ(s.cell_pixel_rgba(built->first + WHITE_CELL, 5, 40),
              (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // The own grid has 8 * 18 = 144 cells, but the last one painted is 138. The five after it must
    // stay clear; every fifth pixel in each direction is sampled.
    for (std::uint32_t cell = 139; cell < 144; ++cell)
        for (std::uint32_t y = 0; y < 48; y += 5)
            for (std::uint32_t x = 0; x < 64; x += 5)
                EXPECT_EQ(s.cell_pixel_rgba(built->first + cell, x, y)[3], 0);

    // Player 5 is drawn in slot 1's colours: the cells hold exactly the slot-1 picture.
    std::vector<std::uint8_t> want(64 * 48 * 4);
    // Painted with packed_colour(1), not packed_colour(5), which is a different colour: the sheet
    // is limited to four slots although eight colours exist.
    paint(*catalog::shipped(), want, 64, 48, packed_colour(1), BuildingKind::Barracks, 0);
    const std::uint32_t cell = own_cell(built->first, 5, BuildingKind::Barracks, 0);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const auto p = s.cell_pixel_rgba(cell, x, y);
            const std::size_t i = (y * 64 + x) * 4;
            // ASSERT ends the case at the first differing pixel, so one wrong cell does not report
            // up to 3072 failures.
            ASSERT_EQ(p, (std::array<std::uint8_t, 4>{want[i], want[i + 1], want[i + 2], want[i + 3]}))
                << x << "," << y;
        }

    auto again = sheet(*catalog::shipped(), grid);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sheet.pixels, s.pixels);  // byte-identical on every run
}

// Compares the complete sheet, so a change to any unit, building or terrain picture shows up here,
// even one the cell checks above do not look at.
TEST(MainSheet, GoldenImage) {
    auto built = sheet(*catalog::shipped(), IsoGrid::new_(64, 32));
    ASSERT_TRUE(built);
    const auto& s = built->sheet;
    EXPECT_TRUE(engine_test_support::matches_golden(
        "spiele/kalmor3d/look/testdata/main_sheet.png",
        engine_core::Rgba8Image(s.sheet_width(), s.sheet_height(), s.pixels)));
}

TEST(MainSheet, SheetWithAtlasRefusesAnotherFirstCell) {
    const IsoGrid grid = IsoGrid::new_(32, 16);
    // A smaller grid than in the other cases shows that the first cell depends on the number of
    // atlas cells, not on the tile size.
    EXPECT_TRUE(
        sheet_with_atlas(sheet(*catalog::shipped(), grid), engine_render::ATLAS_CELLS, "this game", "h"));
    // 40 is deliberately wrong. The refusal must name the game, the real start 48 and the expected
    // one, and carry the caller's hint unchanged.
    const auto refused =
        sheet_with_atlas(sheet(*catalog::shipped(), grid), 40, "this game",
                         "Kalmor::new() takes this number from engine_render::atlas::ATLAS_CELLS");
    EXPECT_THAT(refused,
                FailsWith(ErrorCode::SCENE_INVALID, "the sheet starts this game's cells at 48, not at 40"));
    EXPECT_THAT(refused, HasHint("Kalmor::new() takes this number from engine_render::atlas::ATLAS_CELLS"));
}

}  // namespace
}  // namespace kalmor3d::look
