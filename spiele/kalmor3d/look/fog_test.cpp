#include "spiele/kalmor3d/look/fog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>

#include "spiele/kalmor3d/look/look_fixture_test.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::look {
namespace {

using engine_assets::Ground;
using engine_render::IsoGrid;
using engine_render::IsoView;

engine_assets::Terrain plain_map(std::uint32_t w, std::uint32_t h, Ground g = Ground::Earth) {
    engine_assets::TerrainParts p;
    p.width = w, p.height = h, p.players = 1, p.starts = {0}, p.blossoms = {0};
    p.ground.assign(std::size_t{w} * h, g);
    p.kalmor.assign(std::size_t{w} * h, 0);
    return *engine_assets::Terrain::from_parts(std::move(p));
}

int count(const std::vector<std::uint8_t>& grid) {
    return std::accumulate(grid.begin(), grid.end(), 0);
}

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t x,
                                  std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(Fog, SightRevealsADiscAndExploredTilesStay) {
    LookMatch m(20, 20);
    const auto rifleman = m.unit(0, UnitKind::Rifleman, 10, 10);  // sight 5
    m.unit(1, UnitKind::Tank, 2, 2);                              // not player 0: reveals nothing
    std::vector<std::uint8_t> visible(400, 0), explored(400, 0);
    update_sight(m.world, 20, 20, visible, explored);
    EXPECT_EQ(count(visible), 81);  // integer points with dx^2 + dy^2 <= 25
    EXPECT_EQ(visible[10 * 20 + 15], 1);
    EXPECT_EQ(visible[14 * 20 + 14], 0);  // 16 + 16 > 25
    EXPECT_EQ(visible[2 * 20 + 2], 0);

    m.move(rifleman, 0, 0);  // a quarter of the disc lies inside the map
    update_sight(m.world, 20, 20, visible, explored);
    EXPECT_EQ(count(visible), 26);
    EXPECT_EQ(visible[10 * 20 + 10], 0);
    EXPECT_EQ(explored[10 * 20 + 10], 1);
    EXPECT_EQ(count(explored), 81 + 26 - 0);  // the two discs do not overlap

    // A building sees from the centre of its footprint.
    LookMatch b(20, 20);
    b.building(0, BuildingKind::Base, 4, 4);  // 3 x 3: centre (5, 5)
    std::vector<std::uint8_t> v2(400, 0), e2(400, 0);
    update_sight(b.world, 20, 20, v2, e2);
    EXPECT_EQ(v2[5 * 20 + 5], 1);
    EXPECT_GT(count(v2), 1);
}

// A sight far past the map is walked only where it meets the map; a centre 60 000 tiles off the
// map squares distances past the 32-bit range and still sees just the first column. Each sight is
// a rifleman's in a catalog of its own, held by a match of its own.
TEST(Fog, HugeSightsStayOnTheMapAndMeasureTrueDistances) {
    struct Case {
        const char* sight;
        float x, y;
        int visible;
    };
    const Case cases[] = {
        {"1e9", 10, 10, 400},
        {"3.0e38", 3, 4, 400},
        {"46341.0", 0, 0, 400},
        {"60000.5", -60000, 5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sight ") + c.sight);
        std::string text(catalog::shipped_catalog_text());
        const std::string from = "exit: Sued, sight: 5.0,";
        const std::size_t at = text.find("id: \"rifleman\"");
        const std::size_t sight = at == std::string::npos ? at : text.find(from, at);
        ASSERT_NE(sight, std::string::npos);
        text.replace(sight, from.size(), std::string("exit: Sued, sight: ") + c.sight + ",");
        auto rows = catalog::Catalog::from_text(text);
        ASSERT_TRUE(rows) << rows.error().to_text();
        fixtures::TestWorld m(20, 20, 1, std::make_shared<const catalog::Catalog>(std::move(*rows)));
        m.unit(0, UnitKind::Rifleman, c.x, c.y);
        std::vector<std::uint8_t> visible(400, 0), explored(400, 0);
        update_sight(m.world, 20, 20, visible, explored);
        EXPECT_EQ(count(visible), c.visible);
        EXPECT_EQ(count(explored), c.visible);
        if (c.visible == 20) {
            for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(visible[y * 20], 1) << y;
        }
    }
}

TEST(Fog, QuadsCoverUnseenTilesDimWhereExplored) {
    const IsoView view = IsoView::with_zoom(IsoGrid::new_(64, 32), 640, 480, 1, 1, 1);
    const std::vector<std::uint8_t> visible = {1, 0, 0, 0}, explored = {1, 1, 0, 0};
    std::vector<engine_render::SpriteQuad> out;
    fog_quads(view, 5, 48, 2, 2, visible, explored, out);
    ASSERT_EQ(out.size(), 3u);
    const auto [px, py] = view.point_on_image(1, 0);
    EXPECT_EQ(out[0].key.tie, 1u);
    EXPECT_EQ(out[0].key.foot_y, py);
    EXPECT_EQ(out[0].key.foot_x, px);
    EXPECT_EQ(out[0].key.layer, 5);
    EXPECT_EQ((std::array<std::int32_t, 2>{out[0].x, out[0].y}),
              (std::array<std::int32_t, 2>{px - 32, py - 16}));
    EXPECT_EQ((std::array<std::uint32_t, 2>{out[0].width, out[0].height}),
              (std::array<std::uint32_t, 2>{64, 32}));
    EXPECT_EQ(out[0].cell, 48u + WHITE_CELL);
    EXPECT_EQ(out[0].tint, (std::array<std::uint8_t, 4>{6, 8, 12, 120}));
    EXPECT_EQ(out[1].tint, (std::array<std::uint8_t, 4>{6, 8, 12, 236}));

    // Wrong lengths or empty grids: no fog at all.
    const std::vector<std::uint8_t> short_grid = {0, 0, 0};
    out.clear();
    fog_quads(view, 5, 48, 2, 2, short_grid, explored, out);
    fog_quads(view, 5, 48, 0, 0, {}, {}, out);
    EXPECT_TRUE(out.empty());

    // Tiles wholly off the image are skipped: a view far away from the map shows no fog.
    const IsoView away = IsoView::with_zoom(IsoGrid::new_(64, 32), 64, 64, 200, 200, 1);
    fog_quads(away, 5, 48, 2, 2, visible, explored, out);
    EXPECT_TRUE(out.empty());
}

TEST(Fog, MinimapShowsGroundResourcesFogAndThings) {
    const auto terrain = plain_map(6, 4, Ground::Sand);
    LookMatch m(6, 4);
    std::vector<std::uint8_t> amount(24, 0);
    amount[1] = 5;
    m.field(6, amount);
    m.unit(0, UnitKind::Scout, 0, 3);
    m.unit(1, UnitKind::Scout, 2, 0);          // explored, not seen now: hidden
    m.unit(1, UnitKind::Scout, 0, 0);          // seen: shown in player 1's colour
    m.building(0, BuildingKind::Radar, 5, 2);  // at the right edge: half its 2 x 2 block
    const std::vector<std::uint8_t> visible = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> explored = {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0,
                                                1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    const auto px = minimap_pixels(terrain, m.world, visible, explored);
    ASSERT_EQ(px.size(), 24u * 4);
    const std::array<std::uint8_t, 4> sand{196, 176, 118, 255};
    const std::array<std::uint8_t, 4> dim_sand{196 * 26216 >> 16, 176 * 26216 >> 16, 118 * 26216 >> 16, 255};
    const std::array<std::uint8_t, 4> black{0, 0, 0, 255};
    EXPECT_EQ(pixel(px, 6, 0, 0), (std::array<std::uint8_t, 4>{72, 132, 220, 255}));
    EXPECT_EQ(pixel(px, 6, 1, 0), (std::array<std::uint8_t, 4>{140, 214, 92, 255}));  // resources, seen
    EXPECT_EQ(pixel(px, 6, 2, 0), dim_sand);                                          // the enemy is missing
    EXPECT_EQ(pixel(px, 6, 3, 0), black);
    EXPECT_EQ(pixel(px, 6, 0, 3), (std::array<std::uint8_t, 4>{214, 196, 64, 255}));
    EXPECT_EQ(pixel(px, 6, 5, 2), (std::array<std::uint8_t, 4>{214, 196, 64, 255}));
    EXPECT_EQ(pixel(px, 6, 5, 3), (std::array<std::uint8_t, 4>{214, 196, 64, 255}));
    EXPECT_EQ(pixel(px, 6, 4, 2), black);

    // Grids of the wrong length: everything unfogged.
    const auto open = minimap_pixels(terrain, m.world, {}, explored);
    EXPECT_EQ(pixel(open, 6, 3, 0), sand);
    EXPECT_EQ(pixel(open, 6, 2, 0), (std::array<std::uint8_t, 4>{72, 132, 220, 255}));
}

}  // namespace
}  // namespace kalmor3d::look
