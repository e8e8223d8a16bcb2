#pragma once
// The decorative props of the 2D map (trees, rocks, houses, fences, street furniture, wreckage):
// scattered once over a map by tile position alone, drawn only from baked pictures; without them
// the map has no props.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/error.hpp"
#include "engine/pack/fs.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace kalmor3d::look {

struct PropInstance {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t key = 0;  // tie id: bit 30 and the running number
    std::uint16_t prop = 0;
    bool operator==(const PropInstance&) const = default;
};

inline constexpr std::array<std::string_view, 52> PROP_NAMES = {
    "tree-pine",      "tree-leaf",     "tree-palm",      "tree-dead",     "bush",         "shrub",
    "grass-tuft",     "rock-large",    "rock-small",     "log",           "house-small",  "house-large",
    "house-ruin",     "barn",          "shed",           "warehouse",     "church",       "silo-civil",
    "water-tower",    "gas-station",   "well",           "road-straight", "road-curve",   "road-cross",
    "road-t",         "sidewalk",      "bridge",         "fence",         "wall",         "gate-civil",
    "lantern",        "traffic-light", "traffic-sign",   "bench",         "hydrant",      "power-pole",
    "telephone-pole", "trash-can",     "container",      "barrel",        "barrel-rusty", "crate",
    "pallet",         "pipes",         "concrete-block", "sandbag",       "tire-stack",   "scrap-heap",
    "wreck",          "hay-bale",      "rubble-heap",    "civilian-car",
};
inline constexpr std::uint32_t PROP_CELL_WIDTH = 252;
inline constexpr std::uint32_t PROP_CELL_HEIGHT = 288;

// In tile order, row by row.
std::vector<PropInstance> prop_field(const engine_assets::Terrain& terrain);

// Decided once per process: whether the first prop's picture exists.
bool props_available();
std::uint8_t prop_sheet_index(bool baked_sheets);
engine_core::Result<engine_render::SpriteSheet> prop_sheet_from(const engine_pack::fs::PackFs& files);
engine_core::Result<engine_render::SpriteSheet> prop_sheet();

void emit_props(const engine_render::IsoView& view, const std::vector<PropInstance>& props,
                std::uint8_t layer, std::vector<engine_render::SpriteQuad>& out);
// As emit_props with the availability answers given.
void emit_props_if(bool available, bool baked_sheets, const engine_render::IsoView& view,
                   const std::vector<PropInstance>& props, std::uint8_t layer,
                   std::vector<engine_render::SpriteQuad>& out);

}  // namespace kalmor3d::look
