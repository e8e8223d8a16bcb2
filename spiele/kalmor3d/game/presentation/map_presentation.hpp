#pragma once
// The current map as the game draws it, read from the map when a match is built: the ground
// bytes of the minimap, the props, the heights of the 3D ground, its foliage and whether the map
// rises in tiers. Before the first match it holds nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/look/props.hpp"
#include "spiele/kalmor3d/scene3d/foliage.hpp"

namespace kalmor3d::game {

struct GroundMap {
    std::vector<std::uint8_t> ground;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class MapPresentation {
public:
    // Everything above from the map; the heights are its tiers', else its elevation. The props and
    // the foliage are made when first asked for: a match played without a picture never needs them.
    void start(const engine_assets::Terrain& terrain);

    const std::optional<GroundMap>& ground() const { return ground_; }
    const std::vector<look::PropInstance>& props() const;
    // One byte per tile, none for a flat map.
    const std::optional<std::vector<std::uint8_t>>& heights() const { return heights_; }
    const std::optional<scene3d::FoliageField>& foliage() const;
    bool tiered() const { return tiered_; }

    // A map known only by its ground or its heights, as a picture of the HUD or the 3D ground
    // needs it; the rest stays as it is.
    void set_ground(GroundMap ground) { ground_ = std::move(ground); }
    void set_heights(std::optional<std::vector<std::uint8_t>> heights) { heights_ = std::move(heights); }

private:
    std::optional<GroundMap> ground_;
    std::optional<std::vector<std::uint8_t>> heights_;
    bool tiered_ = false;
    // The map the props and the foliage are still to be made from; none once both are.
    mutable std::shared_ptr<const engine_assets::Terrain> pending_;
    mutable std::optional<std::vector<look::PropInstance>> props_;
    mutable std::optional<std::optional<scene3d::FoliageField>> foliage_;
};

}  // namespace kalmor3d::game
