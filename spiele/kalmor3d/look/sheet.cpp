/*
 * Builds the main sprite sheet and computes where a thing's picture lies in it. sheet paints the
 * own cells one by one through a shared buffer and appends them to the terrain atlas; own_cell
 * repeats the same cell arithmetic for lookups, so the two must change together. baked_direction
 * reduces eight headings to five pictures, which is why own_cell returns just a cell and leaves
 * the mirroring to its caller.
 */
#include "spiele/kalmor3d/look/sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/render/2d/tile_atlas.hpp"

namespace kalmor3d::look {

using engine_core::EngineError;
using engine_core::ErrorCode;

std::int32_t round_i(float value) {
    return to_i32(std::round(value));
}

// Headings 2, 5 and 6 reuse the pictures of 4, 1 and 0 mirrored; the other five are their own
// picture. Larger headings wrap: 13 becomes 5 and gives {1, true}.
std::pair<std::uint32_t, bool> baked_direction(std::uint32_t heading) {
    switch (heading % 8) {
        case 2:
            return {4, true};
        case 5:
            return {1, true};
        case 6:
            return {0, true};
        default:
            return {heading % 8, false};
    }
}

// A 64 x 32 isometric grid gets 16 extra rows, or 64 with tall cells; other grids get none. The
// halving drops the remainder of an odd tile height.
std::uint32_t headroom(const engine_render::IsoGrid& grid) {
    if (grid.kind != engine_core::GridKind::Iso) return 0;
    return grid.tall_cells ? 2 * grid.tile_height : grid.tile_height / 2;
}

std::pair<std::uint32_t, std::uint32_t> cell_size(const engine_render::IsoGrid& grid) {
    return {grid.tile_width, grid.tile_height + headroom(grid)};
}

// Wraps at eight colours, whereas the sheet has four slots. Player 1, {72, 132, 220}, packs to
// 0xDC8448.
std::uint32_t packed_colour(std::uint8_t player) {
    const Rgb& c = PLAYER_COLOURS[player % 8];
    return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
           static_cast<std::uint32_t>(c[2]) << 16;
}

namespace {

// alpha maps the distance from the centre, 0 to 1, to an opacity. out must hold w * h * 4 bytes
// after zero sizes are raised to 1.
template <class Alpha>
void paint_round(std::span<std::uint8_t> out, std::uint32_t w, std::uint32_t h, Alpha alpha) {
    w = std::max(w, 1u), h = std::max(h, 1u);
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    for (std::uint32_t row = 0; row < h; ++row) {
        for (std::uint32_t col = 0; col < w; ++col) {
            // Measured at pixel centres from -1 to 1: with w = 9, column 4 gives 0 and column 8
            // gives 8/9.
            const float u = 2.0f * (static_cast<float>(col) + 0.5f) / static_cast<float>(w) - 1.0f;
            const float v = 2.0f * (static_cast<float>(row) + 0.5f) / static_cast<float>(h) - 1.0f;
            // Corners lie farther out than 1. Without the cap (1 - d)^2 would rise again there, to
            // an alpha of about 17 in the corner of a 9 x 9 dot.
            const float d = std::min(std::sqrt(u * u + v * v), 1.0f);
            std::uint8_t* o = &out[(std::size_t{row} * w + col) * 4];
            o[0] = o[1] = o[2] = 255;
            o[3] = static_cast<std::uint8_t>(clamp_i(round_i(alpha(d) * 255.0f), 0, 255));
        }
    }
}

}  // namespace

void paint_soft_dot(std::span<std::uint8_t> out, std::uint32_t w, std::uint32_t h) {
    paint_round(out, w, h, [](float d) { return (1.0f - d) * (1.0f - d); });
}

void paint_soft_shadow(std::span<std::uint8_t> out, std::uint32_t w, std::uint32_t h) {
    paint_round(out, w, h, [](float d) {
        // t stays 0 up to d = 0.3 and reaches 1 at the edge; the cubic then fades without a
        // visible kink at either end.
        const float t = clamp_f((d - 0.3f) / 0.7f, 0.0f, 1.0f);
        return 1.0f - (3.0f - 2.0f * t) * t * t;
    });
}

// Each slot takes 22 cells, units from 0 and buildings from 13, so four slots fill 0 to 87. White
// is 88, the dot 89, the extra facings 90 to 137 and the shadow 138. Another kind would run into
// the next group unless the strides change here and in own_cell.
engine_core::Result<MainSheet> sheet(const catalog::Catalog& rows, const engine_render::IsoGrid& grid) {
    engine_render::SpriteSheet combined = engine_render::TileAtlas(grid).into_sheet();
    const auto [cw, ch] = cell_size(grid);
    auto own = ENGINE_TRY(engine_render::SpriteSheet::new_(cw, ch, OWN_COLUMNS, OWN_ROWS));
    std::vector<std::uint8_t> buffer(std::size_t{cw} * ch * 4);
    for (std::uint32_t s = 0; s < 4; ++s) {
        const std::uint32_t colour = packed_colour(static_cast<std::uint8_t>(s));
        for (std::uint32_t k = 0; k < parts::UNIT_KIND_COUNT; ++k) {
            paint(rows, buffer, cw, ch, colour, parts::ALL_UNIT_KINDS[k], 0);
            ENGINE_TRY(own.paint_cell(22 * s + k, buffer));
        }
        for (std::uint32_t k = 0; k < parts::BUILDING_KIND_COUNT; ++k) {
            paint(rows, buffer, cw, ch, colour, parts::ALL_BUILDING_KINDS[k], 0);
            ENGINE_TRY(own.paint_cell(22 * s + 13 + k, buffer));
        }
        for (std::uint32_t g = 0; g < PROC_ROTATING.size(); ++g) {
            for (std::uint32_t i = 0; i < BAKED_EXTRA.size(); ++i) {
                paint(rows, buffer, cw, ch, colour, PROC_ROTATING[g], BAKED_EXTRA[i]);
                // Slot 1, HeavyTank (g = 1), direction 7 (i = 3): 90 + 12 + 4 + 3 = 109.
                ENGINE_TRY(own.paint_cell(EXTRA_FACING_CELL + 12 * s + 4 * g + i, buffer));
            }
        }
    }
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{255});
    ENGINE_TRY(own.paint_cell(WHITE_CELL, buffer));
    paint_soft_dot(buffer, cw, ch);
    ENGINE_TRY(own.paint_cell(SOFT_DOT_CELL, buffer));
    paint_soft_shadow(buffer, cw, ch);
    ENGINE_TRY(own.paint_cell(SOFT_SHADOW_CELL, buffer));
    const std::uint32_t first = ENGINE_TRY(combined.append(own));
    return MainSheet{std::move(combined), first};
}

engine_core::Result<engine_render::SpriteSheet> sheet_with_atlas(engine_core::Result<MainSheet> built,
                                                                 std::uint32_t expected,
                                                                 std::string_view name,
                                                                 std::string_view hint) {
    MainSheet main = ENGINE_TRY(std::move(built));
    // A caller working with a fixed start would otherwise draw shifted cells without any error. A
    // failure already in built is passed on before this check.
    if (main.first != expected)
        return std::unexpected(
            EngineError(ErrorCode::SCENE_INVALID, fmt::format("the sheet starts {}'s cells at {}, not at {}",
                                                              name, main.first, expected))
                .with_hint(std::string(hint)));
    return std::move(main.sheet);
}

std::uint32_t own_cell(std::uint32_t first, std::uint8_t player, const Thing& thing, std::uint32_t heading) {
    const std::uint32_t s = player % 4;
    if (const auto* b = std::get_if<BuildingKind>(&thing))
        return first + 22 * s + 13 + static_cast<std::uint32_t>(*b);
    const auto* u = std::get_if<UnitKind>(&thing);
    // Thing can hold something that is neither building nor unit; it has no cell here, so asking
    // for one is a programming error.
    if (!u)
        engine_core::fault(
            "internal error: entered unreachable code: Kalmor wird nur gebacken gezeichnet (baked_slot), nie "
            "im "
            "Hauptblatt");
    const std::uint32_t base = first + 22 * s + static_cast<std::uint32_t>(*u);
    const std::uint32_t direction = baked_direction(heading).first;
    const auto g = std::find(PROC_ROTATING.begin(), PROC_ROTATING.end(), *u);
    // Scout and Mcv end here at any heading: rotates is true for them, but they are not in
    // PROC_ROTATING, so this sheet holds just their heading 0 picture.
    if (direction == 0 || g == PROC_ROTATING.end()) return base;
    // Always finds an entry, because the nonzero results of baked_direction are exactly 1, 3, 4
    // and 7.
    const auto i = std::find(BAKED_EXTRA.begin(), BAKED_EXTRA.end(), direction);
    return first + EXTRA_FACING_CELL + 12 * s + 4 * static_cast<std::uint32_t>(g - PROC_ROTATING.begin()) +
           static_cast<std::uint32_t>(i - BAKED_EXTRA.begin());
}

}  // namespace kalmor3d::look
