#include "spiele/kalmor3d/scene3d/overlays.hpp"

#include <gtest/gtest.h>

#include "spiele/kalmor3d/scene3d/heights.hpp"

namespace kalmor3d::scene3d {
namespace {

using engine_render::OverlayVertex;

TEST(FogMesh, CoversWhatIsNotSeenNowAndSkipsClearQuads) {
    // A fully visible map and a map one tile wide give nothing.
    const std::vector<std::uint8_t> all(9, 1), none(9, 0);
    EXPECT_TRUE(fog_mesh({all, all, 3, 3}, {}, false).empty());
    EXPECT_TRUE(fog_mesh({none, none, 1, 9}, {}, false).empty());

    // 2 x 2, nobody has looked: one quad, opaque black, between the four centres.
    const auto quad = fog_mesh({none, none, 2, 2}, {}, false);
    ASSERT_EQ(quad.size(), 6u);
    const std::array<float, 4> black{0.0f, 0.0f, 0.0f, 1.0f};
    const float corners[6][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f},
                                 {-0.5f, -0.5f}, {0.5f, 0.5f},  {0.5f, -0.5f}};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(quad[i], (OverlayVertex{{corners[i][0], 0.03f, corners[i][1]}, black})) << i;

    // 3 x 2: tile (0, 0) seen now, (1, 0) explored, the rest unknown. Both quads touch unseen
    // tiles, each corner takes its own tile's opacity, and the heights lift it.
    const std::vector<std::uint8_t> visible = {1, 0, 0, 0, 0, 0}, explored = {1, 1, 0, 0, 0, 0};
    const std::vector<std::uint8_t> heights = {0, 0, 0, 0, 50, 0};
    const auto mesh = fog_mesh({visible, explored, 3, 2}, heights, false);
    ASSERT_EQ(mesh.size(), 12u);
    EXPECT_EQ(mesh[0].color[3], 0.0f);                                        // (0, 0)
    EXPECT_EQ(mesh[1].color[3], 1.0f);                                        // (0, 1)
    EXPECT_EQ(mesh[5].color[3], 0.5f);                                        // (1, 0)
    EXPECT_EQ(mesh[8].position, (engine_render::Float3{1.0f, 0.03f, 0.5f}));  // (2, 1)
    EXPECT_FLOAT_EQ(mesh[2].position[1], 50 * HEIGHT_STEP + 0.03f);           // (1, 1)

    // All four corners visible: skipped even though a neighbouring quad is dark.
    const std::vector<std::uint8_t> left_seen = {1, 1, 0, 1, 1, 0};
    EXPECT_EQ(fog_mesh({left_seen, left_seen, 3, 2}, {}, false).size(), 6u);
}

TEST(BuildPreviewMesh, LaysFourHalfTileSquaresPerCellInTheVerdictsColours) {
    const std::vector<rules::PreviewCell> cells = {{2, 1, true}, {3, 1, false}};
    const std::array<float, 4> white{1.0f, 1.0f, 1.0f, 0.45f}, red{0.95f, 0.12f, 0.08f, 0.55f};
    struct Case {
        bool allowed;
        std::array<float, 4> first, second;
    };
    for (const auto& c : {Case{true, white, red}, Case{false, red, red}}) {
        const auto mesh = build_preview_mesh(cells, c.allowed, {}, 6, 4, false);
        ASSERT_EQ(mesh.size(), 48u);
        for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(mesh[i].color, c.first) << i;
        for (std::size_t i = 24; i < 48; ++i) EXPECT_EQ(mesh[i].color, c.second) << i;
    }

    // Tile (2, 1) of a 6 x 4 map sits at world (-0.5, -0.5); its first square runs from its
    // low corner to its centre, its last from the centre to its high corner.
    const auto mesh = build_preview_mesh(cells, true, {}, 6, 4, false);
    const auto xz = [&](std::size_t i) { return std::pair{mesh[i].position[0], mesh[i].position[2]}; };
    EXPECT_EQ(xz(0), (std::pair{-1.0f, -1.0f}));
    EXPECT_EQ(xz(1), (std::pair{-1.0f, -0.5f}));
    EXPECT_EQ(xz(2), (std::pair{-0.5f, -0.5f}));
    EXPECT_EQ(xz(5), (std::pair{-0.5f, -1.0f}));
    EXPECT_EQ(xz(6), (std::pair{-0.5f, -1.0f}));
    EXPECT_EQ(xz(12), (std::pair{-1.0f, -0.5f}));
    EXPECT_EQ(xz(20), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(mesh[0].position[1], 0.03f);

    // On a tiered map the preview drapes over the step at half-tile resolution.
    std::vector<std::uint8_t> heights(24, 0);
    heights[1 * 6 + 3] = 100;
    const auto draped = build_preview_mesh(std::span(cells).first(1), true, heights, 6, 4, true);
    EXPECT_FLOAT_EQ(draped[0].position[1], 0.03f);                       // (1.5, 0.5)
    EXPECT_FLOAT_EQ(draped[20].position[1], 100 * HEIGHT_STEP + 0.03f);  // (2.5, 1.5) touches (3, 1)
    EXPECT_TRUE(build_preview_mesh({}, true, heights, 6, 4, true).empty());
}

}  // namespace
}  // namespace kalmor3d::scene3d
