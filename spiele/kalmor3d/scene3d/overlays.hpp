#pragma once
// The two ground overlays of the live 3D frame, laid 0.03 above the terrain mesh so they follow
// its slopes and steps: the fog sheet over what the player does not see now, and the building
// placement preview under the pointer. Whole triangles, three vertices each.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/3d/scene3d.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/scene3d/field_of_view.hpp"

namespace kalmor3d::scene3d {

// Black quads between neighbouring tile centres, each corner as dark as its tile: clear where
// visible, half where explored, opaque elsewhere; quads that are clear all round are left out.
// The grid size is the view's; `peak` is whether the map has tiers.
std::vector<engine_render::OverlayVertex> fog_mesh(const FieldOfView& view,
                                                   std::span<const std::uint8_t> heights, bool peak);

// Four half-tile squares per footprint tile, white where the placement is allowed and the tile
// free, red elsewhere.
std::vector<engine_render::OverlayVertex> build_preview_mesh(std::span<const rules::PreviewCell> cells,
                                                             bool allowed,
                                                             std::span<const std::uint8_t> heights,
                                                             std::uint32_t width, std::uint32_t height,
                                                             bool peak);

}  // namespace kalmor3d::scene3d
