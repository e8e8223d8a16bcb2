#pragma once
// The current map as the game draws it, read from the map when a match is built: the ground
// bytes of the minimap, the props, the heights of the 3D ground, its foliage and whether the map
// rises in tiers. Before the first match it holds nothing.

#include <cstdint>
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
    // Everything above from the map; the heights are its tiers', else its elevation.
    void start(const engine_assets::Terrain& terrain);

    const std::optional<GroundMap>& ground() const { return ground_; }
    const std::vector<look::PropInstance>& props() const { return props_; }
    // One byte per tile, none for a flat map.
    const std::optional<std::vector<std::uint8_t>>& heights() const { return heights_; }
    const std::optional<scene3d::FoliageField>& foliage() const { return foliage_; }
    bool tiered() const { return tiered_; }

    // A map known only by its ground or its heights, as a picture of the HUD or the 3D ground
    // needs it; the rest stays as it is.
    void set_ground(GroundMap ground) { ground_ = std::move(ground); }
    void set_heights(std::optional<std::vector<std::uint8_t>> heights) { heights_ = std::move(heights); }

private:
    std::optional<GroundMap> ground_;
    std::vector<look::PropInstance> props_;
    std::optional<std::vector<std::uint8_t>> heights_;
    std::optional<scene3d::FoliageField> foliage_;
    bool tiered_ = false;
};

}  // namespace kalmor3d::game
