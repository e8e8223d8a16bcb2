/*
 * Works out what player 0 can see and draws the result, as fog over the tiles and as a minimap
 * image. `update_sight` fills two grids with one byte per tile, row by row: `visible` is rebuilt
 * on each call, while `explored` only ever gains tiles. `fog_quads` and `minimap_pixels` read
 * these grids, so they show the sight as of the last update. Both check the grid sizes first and
 * leave the fog out if they do not match the map.
 */
#include "spiele/kalmor3d/look/fog.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::look {

namespace {

// Indexed by the ground's numeric value, so the rows must follow its order; larger values take the
// last row.
constexpr std::array<std::array<std::uint8_t, 3>, 7> MINIMAP_GROUND = {{
    {120, 92, 58},    // Earth
    {196, 176, 118},  // Sand
    {96, 88, 78},     // Rubble
    {104, 108, 116},  // Cliff
    {46, 92, 150},    // Water
    {46, 104, 58},    // Tree
    {150, 140, 120},  // Road
}};
constexpr std::array<std::uint8_t, 3> MINIMAP_KALMOR = {140, 214, 92};

// Only the rows and columns of the disc that lie on the map are walked, and distances are squared
// in 64 bits: the catalog allows any finite sight, and a centre may lie far off the map.
void reveal(float cx, float cy, float radius, std::uint32_t width, std::uint32_t height,
            std::span<std::uint8_t> visible, std::span<std::uint8_t> explored) {
    // Written as a negation so that NaN is turned away along with zero and negative radii.
    if (!(radius > 0)) return;
    const std::int64_t x0 = round_i(cx), y0 = round_i(cy);
    // Past the map's size a larger reach changes nothing: no map tile is further off in one axis.
    const double reach = std::min(std::ceil(double{radius}), 8589934592.0);
    // The cap above keeps this conversion within range even for an enormous sight.
    const auto r = static_cast<std::int64_t>(reach);
    // Taken from the radius itself, not from the rounded-up reach. A sight of 2.5 walks 3 tiles
    // each way but keeps only squares up to 6.25: an offset of (1, 2) gives 5 and is seen, (2, 2)
    // gives 8 and is not.
    const double r2 = double{radius * radius};
    // If the disc misses the map, a lower bound ends up above its upper one and the loops do not
    // run.
    const std::int64_t ylo = std::max<std::int64_t>(y0 - r, 0);
    const std::int64_t yhi = std::min<std::int64_t>(y0 + r, std::int64_t{height} - 1);
    const std::int64_t xlo = std::max<std::int64_t>(x0 - r, 0);
    const std::int64_t xhi = std::min<std::int64_t>(x0 + r, std::int64_t{width} - 1);
    for (std::int64_t y = ylo; y <= yhi; ++y) {
        const double dy = static_cast<double>(y - y0);
        for (std::int64_t x = xlo; x <= xhi; ++x) {
            const double dx = static_cast<double>(x - x0);
            if (dx * dx + dy * dy > r2) continue;
            // Both spans must hold width * height entries.
            const auto i = static_cast<std::size_t>(y * std::int64_t{width} + x);
            visible[i] = 1;
            explored[i] = 1;
        }
    }
}

// Empty grids do not fit either, so passing none is a way to draw without fog.
bool grids_fit(std::size_t tiles, std::span<const std::uint8_t> visible,
               std::span<const std::uint8_t> explored) {
    return tiles != 0 && visible.size() == tiles && explored.size() == tiles;
}

}  // namespace

void update_sight(const engine_sim::World& world, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> visible, std::span<std::uint8_t> explored) {
    // `explored` is left alone on purpose: it is the memory of earlier calls.
    std::fill(visible.begin(), visible.end(), std::uint8_t{0});
    const auto& ecs = world.ecs;
    const catalog::Catalog& rows = catalog::of(world);
    for (const auto& [id, building] : ecs.collect1<parts::Building>()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        const auto* pos = ecs.get<parts::Position>(id);
        // Sight is gathered for player 0 alone; what others own reveals nothing.
        if (!owner || !pos || owner->player != 0) continue;
        const auto& bp = rows.building(building.kind);
        // A building looks out from the centre of its footprint, a unit from its own position.
        reveal(pos->x + (static_cast<float>(bp.width) - 1.0f) / 2.0f,
               pos->y + (static_cast<float>(bp.height) - 1.0f) / 2.0f, bp.sight, width, height, visible,
               explored);
    }
    for (const auto& [id, unit, pos] : ecs.collect2<parts::Unit, parts::Position>()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        if (!owner || owner->player != 0) continue;
        reveal(pos.x, pos.y, rows.unit(unit.kind).sight, width, height, visible, explored);
    }
}

void fog_quads(const engine_render::IsoView& view, std::uint8_t layer, std::uint32_t first,
               std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> visible,
               std::span<const std::uint8_t> explored, std::vector<engine_render::SpriteQuad>& out) {
    if (!grids_fit(std::size_t{width} * height, visible, explored)) return;
    const auto tw = static_cast<std::int32_t>(view.grid.tile_width);
    const auto th = static_cast<std::int32_t>(view.grid.tile_height);
    const auto iw = static_cast<std::int32_t>(view.size.first),
               ih = static_cast<std::int32_t>(view.size.second);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            // Tiles in sight get no quad, so the fog costs only what is hidden.
            if (visible[i] == 1) continue;
            const auto [px, py] = view.point_on_image(static_cast<float>(x), static_cast<float>(y));
            // The projected point is the tile's centre; the quad wants its top left corner.
            const std::int32_t left = px - tw / 2, top = py - th / 2;
            // Skips tiles wholly outside the image. With 16-pixel tiles a left edge of -17 is
            // dropped, while -16 is still kept.
            if (left + tw < 0 || top + th < 0 || left >= iw || top >= ih) continue;
            engine_render::SpriteQuad q;
            // The tile index serves as tie id, so it is unique among these quads.
            q.key = {py, px, layer, static_cast<std::uint32_t>(i)};
            q.x = left, q.y = top;
            q.width = static_cast<std::uint32_t>(tw), q.height = static_cast<std::uint32_t>(th);
            q.cell = first + WHITE_CELL;
            // Nearly opaque where nothing was ever seen, about half as dense over explored ground.
            q.tint = {6, 8, 12, static_cast<std::uint8_t>(explored[i] == 1 ? 120 : 236)};
            q.sheet = 0;
            // Appended to what the caller already has in `out`, which is not cleared.
            out.push_back(q);
        }
    }
}

// Copies the terrain's ground values into bytes and leaves the drawing to the overload below.
std::vector<std::uint8_t> minimap_pixels(const engine_assets::Terrain& terrain,
                                         const engine_sim::World& world,
                                         std::span<const std::uint8_t> visible,
                                         std::span<const std::uint8_t> explored) {
    std::vector<std::uint8_t> ground;
    ground.reserve(terrain.tile_count());
    for (const auto g : terrain.ground()) ground.push_back(static_cast<std::uint8_t>(g));
    return minimap_pixels(ground, terrain.width(), terrain.height(), world, visible, explored);
}

// Paints in layers, each over the last: ground, field, fog, buildings, units. The fog has to come
// before the markers, or it would darken or blacken them too.
std::vector<std::uint8_t> minimap_pixels(std::span<const std::uint8_t> ground, std::uint32_t w,
                                         std::uint32_t h, const engine_sim::World& world,
                                         std::span<const std::uint8_t> visible,
                                         std::span<const std::uint8_t> explored) {
    const std::size_t tiles = std::size_t{w} * h;
    // Four bytes per tile, all zero, so a tile that nothing paints stays fully transparent.
    std::vector<std::uint8_t> px(tiles * 4, 0);
    const auto paint = [&](std::size_t i, const std::array<std::uint8_t, 3>& c) {
        px[i * 4] = c[0], px[i * 4 + 1] = c[1], px[i * 4 + 2] = c[2], px[i * 4 + 3] = 255;
    };
    for (std::size_t i = 0; i < std::min(tiles, ground.size()); ++i)
        paint(i, MINIMAP_GROUND[std::min<std::size_t>(ground[i], MINIMAP_GROUND.size() - 1)]);
    const auto& ecs = world.ecs;
    // Takes the first entity that has a field and stops there.
    for (const auto id : ecs.live_entities()) {
        const auto* field = ecs.get<parts::Field>(id);
        if (!field) continue;
        for (std::size_t i = 0; i < std::min(tiles, field->amount.size()); ++i)
            if (field->amount[i] != 0) paint(i, MINIMAP_KALMOR);
        break;
    }
    const bool fog = grids_fit(tiles, visible, explored);
    // Unexplored tiles turn opaque black, hiding any field on them. Explored ones out of sight
    // keep about 0.4 of each colour, as 26216 / 65536: a red of 120 becomes 48. Alpha is not
    // touched.
    if (fog) {
        for (std::size_t i = 0; i < tiles; ++i) {
            if (explored[i] == 0) {
                paint(i, {0, 0, 0});
            } else if (visible[i] == 0) {
                for (std::size_t c = 0; c < 3; ++c)
                    px[i * 4 + c] = static_cast<std::uint8_t>((std::uint32_t{px[i * 4 + c]} * 26216u) >> 16);
            }
        }
    }
    // Negative values are ruled out before the casts to unsigned, which would turn them into huge
    // ones. Off the map there is no tile.
    const auto tile_of = [&](float x, float y) -> std::optional<std::size_t> {
        const std::int32_t tx = round_i(x), ty = round_i(y);
        if (tx < 0 || ty < 0 || static_cast<std::uint32_t>(tx) >= w || static_cast<std::uint32_t>(ty) >= h)
            return std::nullopt;
        return std::size_t{static_cast<std::uint32_t>(ty)} * w + static_cast<std::uint32_t>(tx);
    };
    // Player 0's own things show at all times, others only on a visible tile. `visible` is read
    // only when `fog` holds, and so only when its size is right.
    const auto shown = [&](std::uint8_t owner, std::optional<std::size_t> tile) {
        return !fog || owner == 0 || (tile && visible[*tile] == 1);
    };
    const auto colour_of = [](std::uint8_t owner) {
        // Owners beyond the eighth share colours: 9 gets the same as 1.
        const Rgb& c = PLAYER_COLOURS[owner % 8];
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                           static_cast<std::uint8_t>(c[2])};
    };
    for (const auto& [id, building] : ecs.collect1<parts::Building>()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        const auto* pos = ecs.get<parts::Position>(id);
        if (!owner || !pos) continue;
        // Judged by the tile at the building's position alone, although the marker covers two by
        // two tiles.
        if (!shown(owner->player, tile_of(pos->x, pos->y))) continue;
        const std::int64_t x0 = round_i(pos->x), y0 = round_i(pos->y);
        // Each tile of the marker is checked against the map, so one at the edge is cut off and
        // does not wrap into the next row.
        for (std::int64_t y = y0; y <= y0 + 1; ++y)
            for (std::int64_t x = x0; x <= x0 + 1; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    paint(static_cast<std::size_t>(y * w + x), colour_of(owner->player));
    }
    for (const auto& [id, unit, pos] : ecs.collect2<parts::Unit, parts::Position>()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        if (!owner) continue;
        const auto tile = tile_of(pos.x, pos.y);
        // A unit off the map is skipped even if it is player 0's, since there is no tile to paint.
        if (!tile || !shown(owner->player, tile)) continue;
        paint(*tile, colour_of(owner->player));
    }
    return px;
}

}  // namespace kalmor3d::look
