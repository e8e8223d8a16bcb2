#pragma once
// The designs of the game's models, in the spirit of the 2D pictures and in their colours:
// buildings filling their footprint, vehicles about one tile long, infantry as small skinned
// figures with a walking clip, glowing resource crystals in four sizes and the wasteland's
// foliage. Buildings, units and crystals are authored in tiles; foliage in its own units, as the
// biome scales each plant.
#include <cstdint>
#include <string_view>

#include "engine/core/image.hpp"
#include "spiele/kalmor3d/models/shape.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::models {

Shape building_design(const catalog::Catalog& rows, parts::BuildingKind kind);
Shape unit_design(parts::UnitKind kind);
// Stage 0 to 3, from a thin patch to a rich one.
Shape field_design(std::uint32_t stage);
// 0 a grass tuft, 1 a dead shrub, anything else a boulder.
Shape foliage_design(std::uint32_t handle_offset);

// The draw scale the scene gives every crystal instance.
inline constexpr float FIELD_SCALE = 0.22f;

// A ground texture set of `size` pixels square, seamless: the diffuse colours and the tangent
// space normal map of "earth", "sand", "rock", "road" (any other slug: a plain grey ground).
engine_core::Rgba8Image ground_diffuse(std::string_view slug, std::uint32_t size);
engine_core::Rgba8Image ground_normal(std::string_view slug, std::uint32_t size);

}  // namespace kalmor3d::models
