/*
 * Keeps what drawing needs from the current map, with one shared copy of the terrain from which
 * props and foliage are built on first request; whichever is built second releases it.
 */
#include "spiele/kalmor3d/game/presentation/map_presentation.hpp"

#include "spiele/kalmor3d/scene3d/heights.hpp"

namespace kalmor3d::game {

void MapPresentation::start(const engine_assets::Terrain& terrain) {
    std::vector<std::uint8_t> ground;
    ground.reserve(terrain.tile_count());
    for (const auto g : terrain.ground()) ground.push_back(static_cast<std::uint8_t>(g));
    ground_ = GroundMap{std::move(ground), terrain.width(), terrain.height()};
    heights_ = scene3d::tier_height_bytes(terrain);
    if (!heights_ && terrain.elevation()) heights_ = *terrain.elevation();
    tiered_ = terrain.tiers().has_value();
    pending_ = std::make_shared<const engine_assets::Terrain>(terrain);
    // Dropping the old results makes the next request build from the new map.
    props_.reset();
    foliage_.reset();
}

const std::vector<look::PropInstance>& MapPresentation::props() const {
    if (!props_) {
        props_.emplace(pending_ ? look::prop_field(*pending_) : std::vector<look::PropInstance>{});
        if (foliage_) pending_.reset();
    }
    return *props_;
}

const std::optional<scene3d::FoliageField>& MapPresentation::foliage() const {
    if (!foliage_) {
        // The outer optional records that the work was done, so a map without foliage is not tried
        // again.
        foliage_.emplace(pending_ ? scene3d::FoliageField::from_map(*pending_) : std::nullopt);
        if (props_) pending_.reset();
    }
    return *foliage_;
}

}  // namespace kalmor3d::game
