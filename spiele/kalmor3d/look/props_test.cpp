/*
 * Tests where props are placed and how they are drawn as two separate steps. The first case runs
 * prop_field over maps of a single ground and walks the result in order, since order and running
 * numbers are part of what it promises. The second gives emit_props_if one hand-made prop and
 * reads the quad back; because the availability answers are passed in, its result does not depend
 * on which pictures exist.
 */
#include "spiele/kalmor3d/look/props.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kalmor3d::look {
namespace {

using engine_assets::Ground;
using engine_render::IsoGrid;
using engine_render::IsoView;

// start is a tile index, y * w + x. An empty kalmor becomes w * h zeros, so the map has no
// crystals.
engine_assets::Terrain terrain(std::uint32_t w, std::uint32_t h, Ground g, std::uint32_t start,
                               std::vector<std::uint8_t> kalmor = {}) {
    engine_assets::TerrainParts p;
    p.width = w, p.height = h, p.players = 1, p.starts = {start}, p.blossoms = {0};
    p.ground.assign(std::size_t{w} * h, g);
    if (kalmor.empty()) kalmor.assign(std::size_t{w} * h, 0);
    p.kalmor = std::move(kalmor);
    return *engine_assets::Terrain::from_parts(std::move(p));
}

TEST(Props, FieldKeepsOffEdgesWaterResourcesAndStarts) {
    // On a map two tiles wide each tile touches the left or right edge, so even forest yields
    // nothing.
    EXPECT_TRUE(prop_field(terrain(2, 30, Ground::Tree, 0)).empty());

    const std::uint32_t w = 40, h = 30;
    std::vector<std::uint8_t> kalmor(std::size_t{w} * h, 0);
    for (std::uint32_t x = 20; x < 30; ++x) kalmor[5 * w + x] = 3;
    auto map = terrain(w, h, Ground::Tree, 2 * w + 2, kalmor);
    const auto props = prop_field(map);
    ASSERT_GT(props.size(), 100u);  // forest ground is mostly props
    std::uint32_t n = 0;
    std::size_t last = 0;
    for (const auto& p : props) {
        EXPECT_GE(p.x, 1u);
        EXPECT_GE(p.y, 1u);
        EXPECT_LE(p.x, w - 2);
        EXPECT_LE(p.y, h - 2);
        // The larger of the two axis distances from the start at (2, 2) must exceed 6: (8, 8) has
        // to stay free, (9, 2) may hold a prop.
        EXPECT_GT(std::max(std::abs(static_cast<int>(p.x) - 2), std::abs(static_cast<int>(p.y) - 2)), 6);
        EXPECT_EQ(kalmor[p.y * w + p.x], 0);
        // 1073741824 is bit 30 alone; the running number counts from 0 without gaps, so no two
        // props share a tie id.
        EXPECT_EQ(p.key, 1073741824u + n++);
        const std::size_t tile = std::size_t{p.y} * w + p.x;
        // n has already been raised, so n == 1 is the first prop, which has no predecessor to
        // compare with.
        EXPECT_TRUE(n == 1 || tile > last);
        last = tile;
        const std::string_view name = PROP_NAMES[p.prop];
        EXPECT_TRUE(name.starts_with("tree-") || name == "bush" || name == "shrub" || name == "grass-tuft" ||
                    name.starts_with("rock-") || name == "log")
            << name;
    }
    EXPECT_EQ(prop_field(map), props);  // the tiles alone decide
    EXPECT_TRUE(prop_field(terrain(w, h, Ground::Water, 0)).empty());
    // Roads get street furniture on about one tile in eleven.
    const auto street = prop_field(terrain(w, h, Ground::Road, 0));
    for (const auto& p : street) {
        const std::string_view name = PROP_NAMES[p.prop];
        EXPECT_TRUE(name == "lantern" || name.starts_with("traffic-") || name == "bench" ||
                    name == "hydrant" || name == "trash-can" || name.ends_with("-pole"))
            << name;
    }
    EXPECT_LT(street.size(), props.size() / 3);
}

TEST(Props, QuadsAnchorThePictureOnTheTileAndScaleWithTheTile) {
    const std::vector<PropInstance> props = {{3, 4, 1073741824u + 7, 12}};
    const IsoView view =
        IsoView::with_zoom(IsoGrid::with_kind(engine_core::GridKind::Ortho, 140, 70), 800, 600, 3, 3, 1);
    std::vector<engine_render::SpriteQuad> out;
    emit_props_if(false, false, view, props, 4, out);
    EXPECT_TRUE(out.empty());
    emit_props_if(true, true, view, props, 4, out);
    ASSERT_EQ(out.size(), 1u);
    const auto [px, py] = view.point_on_image(3, 4);
    // The tile point sits at half the picture's width and 230 pixels below its top, leaving 58 of
    // the 288 rows beneath it.
    EXPECT_EQ((std::array<std::int32_t, 2>{out[0].x, out[0].y}),
              (std::array<std::int32_t, 2>{px - 126, py - 230}));
    EXPECT_EQ((std::array<std::uint32_t, 2>{out[0].width, out[0].height}),
              (std::array<std::uint32_t, 2>{252, 288}));
    EXPECT_EQ(out[0].key.foot_y, py + 71);  // the tile height with its low bit set
    EXPECT_EQ(out[0].key.tie, 1073741831u);
    EXPECT_EQ(out[0].key.layer, 4);
    EXPECT_EQ(out[0].cell, 12u);
    EXPECT_EQ(out[0].sheet, 10);

    out.clear();
    emit_props_if(true, false, IsoView::with_zoom(IsoGrid::new_(64, 32), 800, 600, 3, 3, 1), props, 4, out);
    EXPECT_EQ(out[0].sheet, 2);
    EXPECT_EQ(out[0].width, 115u);  // round(252 x 64 / 140.00714)
}

}  // namespace
}  // namespace kalmor3d::look
