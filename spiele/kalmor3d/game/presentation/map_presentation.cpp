#include "spiele/kalmor3d/game/presentation/map_presentation.hpp"

#include "spiele/kalmor3d/scene3d/heights.hpp"

namespace kalmor3d::game {

void MapPresentation::start(const engine_assets::Terrain& terrain) {
    std::vector<std::uint8_t> ground;
    ground.reserve(terrain.tile_count());
    for (const auto g : terrain.ground()) ground.push_back(static_cast<std::uint8_t>(g));
    ground_ = GroundMap{std::move(ground), terrain.width(), terrain.height()};
    props_ = look::prop_field(terrain);
    heights_ = scene3d::tier_height_bytes(terrain);
    if (!heights_ && terrain.elevation()) heights_ = *terrain.elevation();
    foliage_ = scene3d::FoliageField::from_map(terrain);
    tiered_ = terrain.tiers().has_value();
}

}  // namespace kalmor3d::game
