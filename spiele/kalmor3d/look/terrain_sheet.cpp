/*
 * Paints the ground art for one tile grid into a sheet of 32 x 20 cells and works out which cell a
 * map tile shows. The painter fills one cell buffer at a time with plain ground, dithered
 * transitions or crystals and copies it into the sheet. The lookup functions repeat the painter's
 * cell arithmetic: plain ground in 0..447, transitions in 448..615, crystals in 616..627. A change
 * to the numbering on one side has to be made on the other. Colours and shapes come from hashes of
 * fixed seeds and coordinates, so the same grid gives the same pixels.
 */
#include "spiele/kalmor3d/look/terrain_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "spiele/kalmor3d/look/painter.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"

namespace kalmor3d::look {

using engine_assets::Ground;
using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// Indexed by the numeric value of Ground, like AMPLITUDE and PRIORITY below, so the three tables
// must keep the enum's order.
constexpr std::array<std::array<float, 3>, 7> BASE = {{
    {108, 90, 62},    // Earth
    {202, 182, 126},  // Sand
    {128, 126, 120},  // Rubble
    {94, 86, 78},     // Cliff
    {40, 78, 134},    // Water
    {64, 112, 66},    // Tree
    {62, 62, 68},     // Road
}};
constexpr std::array<float, 7> AMPLITUDE = {9, 7, 9, 8, 6, 9, 5};
// The values are a permutation of 0..6, so two different kinds never tie. A tie between neighbours
// means they are the same kind.
constexpr std::array<std::uint8_t, 7> PRIORITY = {0, 3, 1, 5, 6, 2, 4};
// Holds each of 0..15 once. Adding 0.5 and dividing by 16 gives evenly spaced thresholds from
// 0.03125 to 0.96875.
constexpr std::uint8_t DITHER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The % operator keeps the sign of v, so -1 % 8 is -1; adding m gives 7 and lets a pattern
// continue unbroken across zero. m must be positive.
std::int32_t rem_euclid(std::int32_t v, std::int32_t m) {
    const std::int32_t r = v % m;
    return r < 0 ? r + m : r;
}
float rem_euclid(float v, float m) {
    const float r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// Xors the upper half of the hash into the lower, so that both halves count, and scales the 16-bit
// result to 0..1 with both ends included.
float h16(std::uint32_t h) {
    return static_cast<float>((h & 65535u) ^ (h >> 16)) / 65535.0f;
}

// The clamp comes before the conversion, because colour sums may leave 0..255 in either direction.
std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(clamp_i(to_i32(clamp_f(v, 0, 255)), 0, 255));
}

void put_rgb(std::uint8_t* o, const std::array<float, 3>& c) {
    o[0] = channel(c[0]), o[1] = channel(c[1]), o[2] = channel(c[2]), o[3] = 255;
}

// Pixel geometry of a tile diamond at the bottom of a cell.
struct Diamond {
    // head is the number of rows above the diamond. Callers subtract it from the cell row before
    // they call inside or ab.
    std::int32_t w, th, head;
    bool inside(std::int32_t col, std::int32_t r) const {
        if (r < 0 || r >= th) return false;
        // Tests |dx|/w + |dy|/th <= 1 at the pixel centre, doubled and multiplied out so that it
        // stays in integers. For a 64 x 32 tile, row 0 leaves 2048 - 31 * 64 = 64, which admits
        // just columns 31 and 32. Columns outside 0..w-1 fail by themselves.
        return std::abs(2 * col + 1 - w) * th + std::abs(2 * r + 1 - th) * w <= w * th;
    }
    // (a, b): the pixel's place along the tile's two diagonals, -1..1.
    std::pair<float, float> ab(std::int32_t col, std::int32_t r) const {
        const float hw = static_cast<float>(w) / 2.0f, hh = static_cast<float>(th) / 2.0f;
        // The first value grows downwards, the second to the right. Half their sum and half their
        // difference are the offsets from the tile's centre in map x and y, each within -0.5..0.5:
        // x grows to the lower right, y to the lower left.
        return {(static_cast<float>(r) + 0.5f - hh) / hh, (static_cast<float>(col) + 0.5f - hw) / hw};
    }
};

}  // namespace

std::uint8_t ground_priority(Ground kind) {
    return PRIORITY[static_cast<std::size_t>(kind)];
}

float periodic_noise(float x, float y, float f, std::uint32_t salt) {
    const float fx = f * x, fy = f * y;
    const float flx = std::floor(fx), fly = std::floor(fy);
    const std::int32_t ix = to_i32(flx), iy = to_i32(fly);
    const float tx = clamp_f(fx - flx, 0, 1), ty = clamp_f(fy - fly, 0, 1);
    // Number of lattice points in 8 units, for example 40 at frequency 5. The repeat is exact only
    // if 8 * f is a whole number; the lower bound of 1 keeps the remainder from dividing by zero.
    const std::int32_t period = std::max(to_i32(8.0f * f), 1);
    const auto ix0 = static_cast<std::uint32_t>(rem_euclid(ix, period));
    // The right-hand neighbour is wrapped on its own, so the last lattice cell blends back into
    // point 0. At f = 1 and x = 7.5 the points are 7 and 0.
    const auto ix1 = static_cast<std::uint32_t>(rem_euclid(ix + 1, period));
    const auto iy0 = static_cast<std::uint32_t>(rem_euclid(iy, period));
    const auto iy1 = static_cast<std::uint32_t>(rem_euclid(iy + 1, period));
    const std::uint32_t s = mix(HASH_START, salt);
    const std::uint32_t a0 = mix(s, ix0), a1 = mix(s, ix1);
    // Smoothstep weights have zero slope at both ends, which hides the lattice lines that a linear
    // blend would show.
    const float sx = (3.0f - 2.0f * tx) * tx * tx, sy = (3.0f - 2.0f * ty) * ty * ty;
    const float a = lerp(h16(mix(a0, iy0)), h16(mix(a1, iy0)), sx);
    const float b = lerp(h16(mix(a0, iy1)), h16(mix(a1, iy1)), sx);
    return lerp(a, b, sy);
}

std::array<float, 3> ground_rgb(Ground kind, float x, float y) {
    const auto k = static_cast<std::uint32_t>(kind);
    // The weights add up to 1, so n stays in 0..1. The frequencies are whole numbers, which keeps
    // the 8-tile repeat, and the kind goes into each salt, so kinds do not share a pattern.
    const float n = 0.72f * periodic_noise(x, y, 1, k + 2119499776u) +
                    0.23f * periodic_noise(x, y, 2, k ^ 3764550073u) +
                    0.05f * periodic_noise(x, y, 4, k ^ 4223584875u);
    const float u = clamp_f(n, 0, 1);
    const float s = (3.0f - 2.0f * u) * u * u;
    // Spreads the noise around zero to -1.12..1.12. Earth with amplitude 9 therefore varies by
    // about 10 per channel around its base.
    const float v = 2.0f * (((s - 0.5f) * 1.12f + 0.5f) - 0.5f);
    std::array<float, 3> c = BASE[k];
    for (float& ch : c) ch += AMPLITUDE[k] * v;
    if (kind == Ground::Sand) {
        // Two full waves in 8 units. A step of 8 in x or y moves the sum by 8 or 16, so the ripple
        // meets itself at the repeat; other factors for x and y must keep this.
        const float w = std::sin(rem_euclid(x + 2.0f * y, 8.0f) * 6.2831855f * 2.0f * 0.125f);
        c[0] += 5 * w, c[1] += 5 * w, c[2] += 3 * w;
    } else if (kind == Ground::Water) {
        const float w = std::sin(rem_euclid(x + y, 8.0f) * 6.2831855f * 3.0f * 0.125f);
        // Only the crests are lightened, rising from nothing at 0.6 to the full amount at 1, so no
        // hard edge appears.
        if (w > 0.6f) {
            const float g = (w - 0.6f) / 0.4f;
            c[0] += 16 * g, c[1] += 22 * g, c[2] += 26 * g;
        }
    } else if (kind == Ground::Rubble || kind == Ground::Tree) {
        const float f = periodic_noise(x, y, 5, k | 1818318456u);
        const float q = kind == Ground::Rubble ? 0.82f : 0.6f;
        if (f > q) {
            const float g = (f - q) / (1.0f - q);
            c[0] += 2 * g, c[1] += (kind == Ground::Rubble ? 13.0f : 28.0f) * g, c[2] += 4 * g;
        }
    }
    return c;
}

// Fills out with one crystal cell: a speckled, opaque diamond and shards on top that may rise into
// the headroom. out must hold at least cw * ch * 4 bytes, and tth must not exceed ch.
void paint_crystals(std::span<std::uint8_t> out, std::uint32_t cw, std::uint32_t ch, std::uint32_t tw,
                    std::uint32_t tth, std::uint8_t level, std::uint32_t variant) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    const auto icw = static_cast<std::int32_t>(cw), ich = static_cast<std::int32_t>(ch);
    const Diamond dia{static_cast<std::int32_t>(tw), static_cast<std::int32_t>(tth),
                      static_cast<std::int32_t>(ch) - static_cast<std::int32_t>(tth)};
    // Gives each level and variant its own seed as long as variant stays below 16.
    const std::uint32_t v = 16u * level + variant;
    const float lv = static_cast<float>(level);
    const float rb = 66 + 16 * lv, gb = 150 + 28 * lv, bb = 82 + 12 * lv;
    const auto at = [&](std::int32_t col, std::int32_t row) {
        return &out[(static_cast<std::size_t>(row) * cw + static_cast<std::size_t>(col)) * 4];
    };
    for (std::int32_t row = 0; row < ich; ++row) {
        for (std::int32_t col = 0; col < icw; ++col) {
            if (!dia.inside(col, row - dia.head)) continue;
            const std::uint32_t hh = fold(mix(mix(mix(4256341344u, v), static_cast<std::uint32_t>(col)),
                                              static_cast<std::uint32_t>(row)));
            const float t = static_cast<float>(hh & 31u) / 31.0f * 0.14f + 0.4f;
            put_rgb(at(col, row), {t * rb, (t + 0.06f) * gb, t * bb});
        }
    }
    struct Shard {
        float x, y, c, e, z;
    };
    std::vector<Shard> shards;
    const float w = static_cast<float>(tw), th = static_cast<float>(tth), head = static_cast<float>(dia.head);
    for (std::uint32_t i = 0; i < 10u + 4u * level; ++i) {
        const std::uint32_t h = mix(mix(mix(4256341445u, v), i), 0);
        const std::uint32_t u = fold(h);
        float px = (static_cast<float>(u & 255u) / 255.0f - 0.5f) * 0.84f;
        float py = (static_cast<float>((u >> 8) & 255u) / 255.0f - 0.5f) * 0.84f;
        const float m = std::fabs(px) + std::fabs(py);
        // Pulls the foot towards the centre when it lies too far out. On a 64 x 32 tile it ends up
        // at most about 15 pixels sideways and 7 up or down from the middle.
        if (m > 0.46f) px *= 0.46f / m, py *= 0.46f / m;
        shards.push_back(
            {(w / 2) * (px - py) + w / 2, (th / 2) * (px + py) + th / 2 + head,
             (static_cast<float>((h >> 16) & 15u) / 15.0f * 0.16f + 0.18f) * th,
             (static_cast<float>((h >> 20) & 15u) / 15.0f * 1.1f + 0.6f) * (0.2f * lv + 0.34f) * th,
             static_cast<float>((h >> 24) & 15u) / 15.0f - 0.5f});
    }
    // Shards are drawn from back to front, since later ones overwrite earlier pixels. The stable
    // sort keeps creation order for equal y, so the image does not depend on the library's sort.
    std::stable_sort(shards.begin(), shards.end(), [](const Shard& a, const Shard& b) { return a.y < b.y; });
    for (const Shard& s : shards) {
        const std::int32_t r0 = to_i32(std::floor(std::max(s.y - s.e, 0.0f))), r1 = to_i32(std::ceil(s.y));
        for (std::int32_t row = std::max(r0, 0); row <= std::min(r1, ich - 1); ++row) {
            if (static_cast<float>(row) > s.y) continue;
            const float f = clamp_f((s.y - static_cast<float>(row)) / s.e, 0, 1);
            // Half the width at relative height f: 0.62 of c at the foot, full at f = 0.32, then
            // narrowing to 0.05 of c at the tip.
            const float q =
                f < 0.32f ? s.c * (0.62f + 0.38f * f / 0.32f) : s.c * (1.0f - 0.95f * (f - 0.32f) / 0.68f);
            if (q < 0.5f) continue;
            const std::int32_t c0 = to_i32(std::floor(s.x - q)), c1 = to_i32(std::ceil(s.x + q));
            for (std::int32_t col = std::max(c0, 0); col <= std::min(c1, icw - 1); ++col) {
                const float dx = static_cast<float>(col) + 0.5f - s.x;
                if (std::fabs(dx) > q) continue;
                // Darkens the outermost pixel on each side as an outline. Rows with a half width
                // of 1 or less skip this, or they would be nothing but outline.
                const float a = (q <= 1.0f || q - std::fabs(dx) > 1.0f) ? 1.0f : 0.66f;
                // Three facets make the shard look solid: a lit left side, the brightest strip in
                // the middle and a dark right side.
                const float b = dx < -0.15f * q ? 1.06f : (dx > 0.15f * q ? 0.58f : 1.26f);
                const float sh = a * b * (0.36f * f + 0.8f);
                const float l = (std::fabs(dx) < 0.3f * q && f > 0.62f) ? 150.0f * (f - 0.62f) / 0.38f : 0.0f;
                put_rgb(at(col, row), {0.85f * l + sh * (rb + 10 * s.z), sh * (gb + 8 * s.z) + l,
                                       l + sh * (bb + 40 * s.z)});
            }
        }
    }
}

engine_core::Result<engine_render::SpriteSheet> terrain_sheet(const engine_render::IsoGrid& grid) {
    const auto [cw, ch] = cell_size(grid);
    // Multiplied in 64 bits, so a huge cell size cannot wrap round and slip under the limit.
    if (std::uint64_t{TERRAIN_ROWS} * ch > TERRAIN_MAX_PIXELS)
        return std::unexpected(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("Terrain-Blatt {} Zeilen x {} px = {} ueberschreitet 2048", TERRAIN_ROWS,
                                    ch, std::uint64_t{TERRAIN_ROWS} * ch)));
    if (std::uint64_t{TERRAIN_COLUMNS} * cw > TERRAIN_MAX_PIXELS)
        return std::unexpected(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("Terrain-Blatt {} Spalten x {} px = {} ueberschreitet 2048",
                                    TERRAIN_COLUMNS, cw, std::uint64_t{TERRAIN_COLUMNS} * cw)));
    auto sheet = ENGINE_TRY(engine_render::SpriteSheet::new_(cw, ch, TERRAIN_COLUMNS, TERRAIN_ROWS));
    std::vector<std::uint8_t> buffer(std::size_t{cw} * ch * 4);
    const Diamond dia{static_cast<std::int32_t>(grid.tile_width), static_cast<std::int32_t>(grid.tile_height),
                      static_cast<std::int32_t>(headroom(grid))};
    const auto icw = static_cast<std::int32_t>(cw), ich = static_cast<std::int32_t>(ch);
    const auto fill = [&](auto colour_of) {
        // The buffer is shared by every cell, so it is cleared first; otherwise pixels outside the
        // diamond would keep earlier content instead of staying transparent.
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        for (std::int32_t row = 0; row < ich; ++row) {
            const std::int32_t r = row - dia.head;
            for (std::int32_t col = 0; col < icw; ++col) {
                if (!dia.inside(col, r)) continue;
                const auto [a, b] = dia.ab(col, r);
                put_rgb(&buffer[(static_cast<std::size_t>(row) * cw + static_cast<std::size_t>(col)) * 4],
                        colour_of(col, row, a, b));
            }
        }
    };
    for (std::uint8_t k = 0; k < engine_assets::GROUND_KINDS; ++k) {
        const auto kind = static_cast<Ground>(k);
        for (std::uint32_t ty = 0; ty < 8; ++ty) {
            for (std::uint32_t tx = 0; tx < 8; ++tx) {
                fill([&](std::int32_t, std::int32_t, float a, float b) {
                    // Tile centres lie on whole coordinates, so adjoining tiles meet at the same
                    // texture position, and tile 7 runs on into tile 0.
                    return ground_rgb(kind, static_cast<float>(tx) + (a + b) / 2,
                                      static_cast<float>(ty) + (a - b) / 2);
                });
                ENGINE_TRY(sheet.paint_cell(64u * k + 8u * ty + tx, buffer));
            }
        }
    }
    for (std::uint8_t own = 0; own < engine_assets::GROUND_KINDS; ++own) {
        for (std::uint8_t n = 0; n < engine_assets::GROUND_KINDS; ++n) {
            if (n == own) continue;
            // Numbers the ordered pairs of different kinds without gaps: six per own kind, with n
            // moved down by one once past own. Earth (0) towards Water (4) is pair 3, cells
            // 460..463.
            const std::uint32_t t = 6u * own + n - (n > own ? 1u : 0u);
            for (std::uint32_t d = 0; d < 4; ++d) {
                fill([&](std::int32_t col, std::int32_t row, float a, float b) {
                    const float lx = (a + b) / 2, ly = (a - b) / 2;
                    // Runs from 0 at the edge opposite side d to 1 at the shared edge. The sides
                    // are numbered as in dominant_neighbour.
                    const float reach = d == 0   ? lx + 0.5f
                                        : d == 1 ? ly + 0.5f
                                        : d == 2 ? 0.5f - lx
                                                 : 0.5f - ly;
                    // Zero up to the tile's centre, so the own half stays pure. At reach 0.75 this
                    // is 0.5, the smoothstep is 0.5 too, and 8 of the 16 thresholds show the
                    // neighbour.
                    const float nn = clamp_f(2.0f * (reach - 0.5f), 0, 1);
                    const float limit = (static_cast<float>(DITHER[row % 4][col % 4]) + 0.5f) / 16.0f;
                    const auto shown = static_cast<Ground>((3.0f - 2.0f * nn) * nn * nn > limit ? n : own);
                    return ground_rgb(shown, lx, ly);
                });
                ENGINE_TRY(sheet.paint_cell(TRANSITION_CELL + 4 * t + d, buffer));
            }
        }
    }
    for (std::uint8_t level = 0; level < 4; ++level) {
        for (std::uint32_t variant = 0; variant < 3; ++variant) {
            paint_crystals(buffer, cw, ch, grid.tile_width, grid.tile_height, level, variant);
            ENGINE_TRY(sheet.paint_cell(CRYSTAL_CELL + 3u * level + variant, buffer));
        }
    }
    return sheet;
}

std::optional<std::pair<Ground, std::uint8_t>> dominant_neighbour(const engine_assets::Terrain& terrain,
                                                                  std::uint32_t x, std::uint32_t y,
                                                                  Ground kind) {
    const std::int64_t dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    std::optional<std::pair<Ground, std::uint8_t>> best;
    for (std::uint8_t side = 0; side < 4; ++side) {
        // Signed 64-bit coordinates let x = 0 step to -1 and be rejected below, where unsigned
        // arithmetic would wrap.
        const std::int64_t nx = std::int64_t{x} + dx[side], ny = std::int64_t{y} + dy[side];
        if (nx < 0 || ny < 0 || nx >= terrain.width() || ny >= terrain.height()) continue;
        const Ground g = terrain.ground()[static_cast<std::size_t>(ny * terrain.width() + nx)];
        // Only the lower-priority tile of a border draws the transition; the other keeps its plain
        // ground.
        if (ground_priority(g) <= ground_priority(kind)) continue;
        if (!best || ground_priority(g) > ground_priority(best->first)) best = {g, side};
    }
    return best;
}

std::uint32_t terrain_ground_cell(const engine_assets::Terrain& terrain, std::uint32_t x, std::uint32_t y,
                                  Ground kind) {
    const auto a = static_cast<std::uint32_t>(kind);
    if (const auto n = dominant_neighbour(terrain, x, y, kind)) {
        const auto nk = static_cast<std::uint32_t>(n->first);
        // nk never equals a, because a neighbour of the same kind has no higher priority, so the
        // pair number is always a painted one.
        return TRANSITION_CELL + 4 * (6 * a + nk - (nk > a ? 1 : 0)) + n->second;
    }
    return 64 * a + 8 * (y % 8) + (x % 8);
}

std::uint32_t kalmor_variant(std::uint32_t x, std::uint32_t y) {
    return fold(mix(mix(281420439u, x), y)) % 3;
}

std::uint32_t terrain_kalmor_cell(std::uint32_t x, std::uint32_t y, std::uint8_t level) {
    // Only levels 0..3 are painted. Level 2 with variant 1 gives 616 + 6 + 1 = 623.
    return CRYSTAL_CELL + 3u * level + kalmor_variant(x, y);
}

std::uint8_t terrain_sheet_index(bool baked_sheets) {
    return baked_sheets ? 9 : 1;
}

std::pair<std::uint32_t, std::uint8_t> GameTerrainCells::ground_cell(const engine_assets::Terrain& terrain,
                                                                     std::uint32_t x, std::uint32_t y,
                                                                     std::uint8_t ground) const {
    return {terrain_ground_cell(terrain, x, y, static_cast<Ground>(ground)), terrain_sheet_index(baked_)};
}

std::pair<std::uint32_t, std::uint8_t> GameTerrainCells::kalmor_cell(const engine_assets::Terrain& terrain,
                                                                     std::uint32_t x, std::uint32_t y,
                                                                     std::uint8_t level) const {
    // With baked sheets the level has no effect, and the tile gets the same cell as bare ground.
    if (baked_) {
        // A tile off the map (the view's margin) shows plain ground rather than reading past it.
        const bool inside = x < terrain.width() && y < terrain.height();
        const Ground g = inside ? terrain.ground()[std::size_t{y} * terrain.width() + x] : Ground{};
        return ground_cell(terrain, x, y, static_cast<std::uint8_t>(g));
    }
    return {terrain_kalmor_cell(x, y, level), terrain_sheet_index(false)};
}

}  // namespace kalmor3d::look
