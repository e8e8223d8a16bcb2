/*
 * Pins the layer lookup, the display names and the numeric enum values.
 */
#include "engine/core/layer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/grid.hpp"

namespace engine_core {
namespace {

TEST(TerrainLayer, RankIsTheFirstOccurrence) {
    using L = TerrainLayer;
    const std::vector<L> layers{L::Ground, L::Cliffs, L::Cliffs};
    EXPECT_EQ(layer_rank(layers, L::Ground), 0u);
    // Cliffs stands at 1 and 2, and the lower index wins.
    EXPECT_EQ(layer_rank(layers, L::Cliffs), 1u);
    EXPECT_EQ(layer_rank(layers, L::Kalmor), std::nullopt);
    EXPECT_EQ(layer_rank({}, L::StartMarkers), std::nullopt);
}

TEST(TerrainLayer, NamesAndLabels) {
    EXPECT_EQ(label_of(TerrainLayer::StartMarkers), "start-markers");
    EXPECT_EQ(name_of(GridKind::Ortho), "Ortho");
    EXPECT_EQ(static_cast<int>(GridKind::Hex), 2);
    // The value doubles as the index into the name and label tables, so reordering the enum must
    // show up here.
    EXPECT_EQ(static_cast<int>(TerrainLayer::StartMarkers), 3);
}

}  // namespace
}  // namespace engine_core
