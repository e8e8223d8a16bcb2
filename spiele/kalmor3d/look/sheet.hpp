#pragma once
// The main sprite sheet: the engine's terrain tile atlas followed by the game's own 144 cells
// (every unit and building of four player slots, the extra facings of the turning vehicles, the
// white, soft dot and soft shadow cells), and the lookup of a thing's cell in it.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "spiele/kalmor3d/look/pictures.hpp"

namespace kalmor3d::look {

inline constexpr std::array<Rgb, 8> PLAYER_COLOURS = {{
    {214, 196, 64},
    {72, 132, 220},
    {196, 72, 68},
    {96, 176, 96},
    {235, 50, 150},
    {40, 220, 190},
    {236, 236, 236},
    {120, 50, 215},
}};

inline constexpr std::uint32_t OWN_COLUMNS = 8;
inline constexpr std::uint32_t OWN_ROWS = 18;
inline constexpr std::uint32_t WHITE_CELL = 88;
inline constexpr std::uint32_t SOFT_DOT_CELL = 89;
inline constexpr std::uint32_t EXTRA_FACING_CELL = 90;
inline constexpr std::uint32_t SOFT_SHADOW_CELL = 138;

inline constexpr std::array<UnitKind, 3> PROC_ROTATING = {UnitKind::Tank, UnitKind::HeavyTank,
                                                          UnitKind::Harvester};
inline constexpr std::array<std::uint32_t, 4> BAKED_EXTRA = {1, 3, 4, 7};

// Tank, Harvester, Scout, HeavyTank and Mcv have directional baked pictures.
constexpr bool rotates(UnitKind kind) {
    return (118u >> static_cast<std::uint32_t>(kind)) & 1u;
}

// The pictured direction (0, 1, 3, 4 or 7) of a heading and whether it is drawn mirrored.
std::pair<std::uint32_t, bool> baked_direction(std::uint32_t heading);

// (width, height) of a sprite cell of the grid: the tile plus the headroom of isometric grids.
std::pair<std::uint32_t, std::uint32_t> cell_size(const engine_render::IsoGrid& grid);
std::uint32_t headroom(const engine_render::IsoGrid& grid);

// The packed red | green << 8 | blue << 16 colour of a player.
std::uint32_t packed_colour(std::uint8_t player);

struct MainSheet {
    engine_render::SpriteSheet sheet;
    std::uint32_t first = 0;  // the first own cell
};

engine_core::Result<MainSheet> sheet(const catalog::Catalog& rows, const engine_render::IsoGrid& grid);
// The sheet when its own cells start at `expected`; SCENE_INVALID otherwise.
engine_core::Result<engine_render::SpriteSheet> sheet_with_atlas(engine_core::Result<MainSheet> built,
                                                                 std::uint32_t expected,
                                                                 std::string_view name,
                                                                 std::string_view hint);

// The cell of a thing of a player facing `heading`; the caller mirrors headings 2, 5 and 6.
std::uint32_t own_cell(std::uint32_t first, std::uint8_t player, const Thing& thing, std::uint32_t heading);

// White with alpha falling from the centre to the edge (0 taken as 1 for the sizes).
void paint_soft_dot(std::span<std::uint8_t> out, std::uint32_t width, std::uint32_t height);
// Opaque inside 30 % of the radius, then fading smoothly to nothing.
void paint_soft_shadow(std::span<std::uint8_t> out, std::uint32_t width, std::uint32_t height);

// Rounds halves away from zero, saturating like every float-to-integer step of the look.
std::int32_t round_i(float value);

}  // namespace kalmor3d::look
