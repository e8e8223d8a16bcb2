/*
 * Turns a screen pixel into a tile index, an entity or a 3D ground point. Picks given a GroundPick
 * branch on its form: the iso form compares the pixel with tile centres, unit points and sprite
 * boxes on the image, while the scene form follows the pixel's ray to the ground or projects world
 * points back to the screen. Scene picks first ask usable_heights for the height bytes and fall
 * back to flat ground without them. Whole map coordinates are tile centres; half_extent and
 * world_point shift them so the grid is centred on the origin. Building picks share one search per
 * view and differ in the owner filter.
 */
#include "spiele/kalmor3d/game/input/picking.hpp"

#include <algorithm>
#include <cmath>

#include "spiele/kalmor3d/look/sprites.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {

namespace {

using engine_ecs::EntityId;
using engine_render::Float3;

// World height of one unit of a height byte, so byte 50 stands at 4.0. The ray search and the
// projection of units and buildings both use it, which keeps picked ground and picked objects at
// the same level.
constexpr float HEIGHT_STEP = 0.08f;

// The bytes when they cover the grid, else none.
std::optional<std::span<const std::uint8_t>> usable_heights(const SceneGround& s) {
    // Widened before the product: a 32-bit product could wrap on a huge grid and let too short a
    // list pass the size check.
    const std::size_t tiles = std::size_t{s.width} * s.height;
    if (!s.heights || tiles == 0 || s.heights->size() < tiles) return std::nullopt;
    // Bytes past the grid are cut off, so the minimum and maximum taken in ground_point come from
    // real tiles alone.
    return s.heights->first(tiles);
}

// Distance from the grid's centre to the centre of a border tile: 20 tiles give 9.5, so column 0
// lies at world x -9.5 and column 19 at 9.5.
float half_extent(std::uint32_t n) {
    return n == 0 ? 0.0f : (static_cast<float>(n) - 1.0f) / 2.0f;
}

// The terrain's height at world (x, z), split along each cell's diagonal; none off the grid.
std::optional<float> terrain_height(std::span<const std::uint8_t> hb, std::uint32_t w, std::uint32_t h,
                                    float x, float z) {
    if (w == 0 || h == 0) return std::nullopt;
    const float gx = x + half_extent(w), gz = z + half_extent(h);
    // The negated form also refuses NaN, which must not reach the integer casts below.
    if (!(gx >= 0.0f) || gx > static_cast<float>(w - 1) || !(gz >= 0.0f) || gz > static_cast<float>(h - 1))
        return std::nullopt;
    // The cell's lower corner stops at w - 2, so a point on the last column falls in the last
    // cell: with w = 20, gx = 19 gives ix = 18 and fx = 1. A grid one tile wide stays at 0.
    const auto ix = static_cast<std::uint32_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(gx), std::max<std::int64_t>(std::int64_t{w} - 2, 0)));
    const auto iz = static_cast<std::uint32_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(gz), std::max<std::int64_t>(std::int64_t{h} - 2, 0)));
    const float fx = std::clamp(gx - static_cast<float>(ix), 0.0f, 1.0f);
    const float fz = std::clamp(gz - static_cast<float>(iz), 0.0f, 1.0f);
    const std::uint32_t ix1 = std::min(ix + 1, w - 1), iz1 = std::min(iz + 1, h - 1);
    const auto at = [&](std::uint32_t c, std::uint32_t r) {
        return static_cast<float>(hb[std::size_t{r} * w + c]);
    };
    const float h00 = at(ix, iz), h10 = at(ix1, iz), h01 = at(ix, iz1), h11 = at(ix1, iz1);
    // Each half of the cell is a flat triangle sharing the h00 to h11 diagonal. With h11 = 10 and
    // the other corners 0, the cell's middle gives 5, where the bilinear blend of surface_height
    // would give 2.5.
    const float g =
        fz >= fx ? h00 + (h01 - h00) * fz + (h11 - h01) * fx : h00 + (h10 - h00) * fx + (h11 - h10) * fz;
    return g * HEIGHT_STEP;
}

// Projects the point and a second one `span` further along world x, then measures the pixels
// between them. The floor of 6 keeps the hit area of a distant target from shrinking to nothing.
std::int64_t span_between(const engine_render::ScenePick& pick, Float3 at, float span) {
    const auto a = pick.project(at);
    const auto b = pick.project({at[0] + span, at[1], at[2]});
    if (!a || !b) return 12;
    const double dx = static_cast<double>(b->x) - a->x, dy = static_cast<double>(b->y) - a->y;
    return std::max<std::int64_t>(std::llround(std::sqrt(dx * dx + dy * dy)), 6);
}

std::int64_t sq(std::int64_t v) {
    return v * v;
}

}  // namespace

// Takes map coordinates and clamps them to the border, where terrain_height takes world
// coordinates and answers none off the grid. A unit slightly past the border tiles therefore still
// gets a height.
float surface_height(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h, float x,
                     float y) {
    if (bytes.empty() || w == 0 || h == 0 || bytes.size() < std::size_t{w} * h) return 0.0f;
    const float cx = std::clamp(x, 0.0f, static_cast<float>(w - 1));
    const float cy = std::clamp(y, 0.0f, static_cast<float>(h - 1));
    const auto x0 = static_cast<std::uint32_t>(cx), y0 = static_cast<std::uint32_t>(cy);
    // On the last column or row the neighbour is the tile itself, so nothing is read past the
    // grid; the fraction is 0 there anyway.
    const std::uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = cx - static_cast<float>(x0), fy = cy - static_cast<float>(y0);
    const auto at = [&](std::uint32_t c, std::uint32_t r) {
        return static_cast<float>(bytes[std::size_t{r} * w + c]);
    };
    // Blends along x on both rows, then between the rows: corners 0 and 10 above 20 and 30, taken
    // at the middle, give 5 and 25, then 15, which is a height of 1.2.
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return (top + (bottom - top) * fy) * HEIGHT_STEP;
}

Float3 world_point(std::uint32_t w, std::uint32_t h, float x, float y, float e) {
    return {x - half_extent(w), e, y - half_extent(h)};
}

// Cuts the ray with a plane at the highest byte and one at the lowest, since terrain can only be
// met between them. It then walks that stretch from the top and refines the first step that ends
// at or below the ground.
std::optional<Float3> GroundPick::ground_point(Pixel p) const {
    const SceneGround* s = scene();
    if (!s) return std::nullopt;
    const auto hb = usable_heights(*s);
    if (!hb) return s->pick.ground_point(p.first, p.second);
    const auto [lo, hi] = std::minmax_element(hb->begin(), hb->end());
    // A copy, because ground_height is moved twice and the scene's own pick must keep its value.
    auto plane = s->pick;
    plane.ground_height = static_cast<float>(*hi) * HEIGHT_STEP;
    const auto a = plane.ground_point(p.first, p.second);
    plane.ground_height = static_cast<float>(*lo) * HEIGHT_STEP;
    const auto b = plane.ground_point(p.first, p.second);
    if (!a || !b) return std::nullopt;
    const auto along = [&](float t) -> Float3 {
        return {(*a)[0] + t * ((*b)[0] - (*a)[0]), (*a)[1] + t * ((*b)[1] - (*a)[1]),
                (*a)[2] + t * ((*b)[2] - (*a)[2])};
    };
    // The ray's height above the terrain; none where the ray is off the grid.
    const auto above = [&](float t) -> std::optional<float> {
        const Float3 q = along(t);
        const auto g = terrain_height(*hb, s->width, s->height, q[0], q[2]);
        if (!g) return std::nullopt;
        return q[1] - *g;
    };
    const float dx = (*b)[0] - (*a)[0], dz = (*b)[2] - (*a)[2];
    // Four samples per tile of horizontal travel: a stretch 5 tiles long gets 20 steps, up to a
    // limit of 4096. A vertical or empty stretch gives 0 and is raised to 1, which avoids dividing
    // by zero.
    const float steps = std::ceil(4.0f * std::sqrt(dx * dx + dz * dz));
    std::uint32_t n = !(steps > 0.0f) ? 0u : steps >= 4096.0f ? 4096u : static_cast<std::uint32_t>(steps);
    if (n == 0) n = 1;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const auto f = above(t);
        // A sample off the grid does not end the walk, because the ray may enter the map further
        // along.
        if (!f || *f > 0.0f) continue;
        if (i == 0) return *a;
        // The hit lies between the previous sample, which was above ground or off the grid, and
        // this one. Throughout the halving t1 stays on the grid at or below the ground, so the
        // returned point is always on the map.
        float t0 = static_cast<float>(i - 1) / static_cast<float>(n), t1 = t;
        for (int k = 0; k < 24; ++k) {
            const float m = (t0 + t1) / 2.0f;
            const auto fm = above(m);
            if (fm && *fm <= 0.0f)
                t1 = m;
            else
                t0 = m;
        }
        return along(t1);
    }
    return std::nullopt;
}

// The iso form measures every tile and so answers for any pixel on a map that is not empty; the
// scene form can miss. The index is column + row * w.
std::optional<std::uint32_t> tile_under(std::uint32_t w, std::uint32_t h, const GroundPick& pick, Pixel p) {
    if (const auto* view = pick.iso()) {
        const std::size_t tiles = std::size_t{w} * h;
        if (tiles == 0) return std::nullopt;
        // In doubles: a pointer far outside the window would overflow 64-bit squares, and every
        // distance on or near the screen stays exact.
        std::optional<std::uint32_t> best;
        double best_d = 0;
        for (std::size_t i = 0; i < tiles; ++i) {
            const auto c = view->tile_center_on_image(static_cast<std::int32_t>(i % w),
                                                      static_cast<std::int32_t>(i / w));
            const double dx = static_cast<double>(c.first) - p.first;
            // Doubling the height makes a diamond twice as wide as tall count as a square: on a 64
            // by 32 tile, 32 across and 16 down both give 1024.
            const double dy = 2.0 * (static_cast<double>(c.second) - p.second);
            const double d = dx * dx + dy * dy;
            if (!best || d < best_d) best = static_cast<std::uint32_t>(i), best_d = d;
        }
        return best;
    }
    // GroundPick holds one of two forms, so without an iso view the scene pointer is set.
    const SceneGround& s = *pick.scene();
    if (usable_heights(s)) {
        const auto g = pick.ground_point(p);
        if (!g) return std::nullopt;
        const float col = std::round(half_extent(s.width) + (*g)[0]);
        const float row = std::round(half_extent(s.height) + (*g)[2]);
        // Checked as floats before the casts, since converting a negative or NaN value to an
        // unsigned integer is undefined.
        if (!(col >= 0.0f) || !(row >= 0.0f) || col >= static_cast<float>(s.width) ||
            row >= static_cast<float>(s.height))
            return std::nullopt;
        const auto c = static_cast<std::uint32_t>(col), r = static_cast<std::uint32_t>(row);
        // The ray was tested against the scene's size, but the index is built from the caller's w
        // and h, which may be smaller.
        if (c >= w || r >= h) return std::nullopt;
        return c + r * w;
    }
    const auto t = s.pick.tile_at(p.first, p.second);
    if (!t || t->column >= w || t->row >= h) return std::nullopt;
    return t->column + t->row * w;
}

std::optional<EntityId> unit_under(const engine_sim::World& world, const GroundPick& pick, Pixel p) {
    if (const auto* s = pick.scene()) return unit_under_scene(world, *s, p);
    const auto& view = *pick.iso();
    const std::int64_t r = view.grid.tile_width / 2;
    std::optional<EntityId> best;
    std::int64_t best_d = 0;
    for (const auto& [id, unit, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        const auto q = view.point_on_image(pos.x, pos.y);
        const std::int64_t dx = std::int64_t{q.first} - p.first, dy = std::int64_t{q.second} - p.second;
        // Beyond an early exit, this bounds both differences by r, so the squares below cannot
        // overflow for a pointer far outside the window.
        if (std::llabs(dx) > r || std::llabs(dy) > r) continue;
        const std::int64_t d = sq(dx) + sq(dy);
        if (d > r * r) continue;
        if (!best || d < best_d) best = id, best_d = d;
    }
    return best;
}

// The hit radius is worked out per unit, as half a world unit seen at its place, so units near the
// camera have larger targets. Among those hit, the nearest to the pointer in pixels wins, whatever
// its depth.
std::optional<EntityId> unit_under_scene(const engine_sim::World& world, const SceneGround& s, Pixel p) {
    const auto hb = usable_heights(s);
    std::optional<EntityId> best;
    std::int64_t best_d = 0;
    for (const auto& [id, unit, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        const auto q = hb ? s.pick.project(world_point(s.width, s.height, pos.x, pos.y,
                                                       surface_height(*hb, s.width, s.height, pos.x, pos.y)))
                          : s.pick.project_tile(pos.x, pos.y);
        if (!q) continue;
        const std::int64_t r = scene_pixel_span(s, pos.x, pos.y, 0.5f);
        const std::int64_t dx = std::int64_t{q->x} - p.first, dy = std::int64_t{q->y} - p.second;
        if (std::llabs(dx) > r || std::llabs(dy) > r) continue;
        const std::int64_t d = sq(dx) + sq(dy);
        if (d > r * r) continue;
        if (!best || d < best_d) best = id, best_d = d;
    }
    return best;
}

std::int64_t scene_pixel_span(const SceneGround& s, float x, float y, float span) {
    const auto hb = usable_heights(s);
    const float e = hb ? surface_height(*hb, s.width, s.height, x, y) : 0.0f;
    return span_between(s.pick, world_point(s.width, s.height, x, y, e), span);
}

std::optional<EntityId> building_under_iso(const engine_sim::World& world, const engine_render::IsoView& view,
                                           Pixel p, const OwnerFilter& keep) {
    std::optional<EntityId> best;
    std::int32_t best_foot = 0;
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        // A missing owner is passed on as (false, 0). Since 0 is also a real player, a filter has
        // to look at the flag before the number.
        const auto* owner = world.ecs.get<parts::Owner>(id);
        if (!keep(owner != nullptr, owner ? owner->player : 0)) continue;
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto box = look::building_sprite_box(catalog::of(world), view, building.kind,
                                                   owner ? owner->player : 0, pos->x, pos->y);
        // Edges are in 64 bits so that adding the size cannot wrap. The right and bottom edges are
        // outside: left 100 with width 50 covers 100 to 149.
        const std::int64_t left = box.left, top = box.top;
        if (p.first < left || p.first >= left + box.width || p.second < top || p.second >= top + box.height)
            continue;
        // The box reaching lowest on the image is the one in front; on equal feet the earlier
        // building stays.
        if (!best || box.foot > best_foot) best = id, best_foot = box.foot;
    }
    return best;
}

Float3 building_scene_centre(const catalog::Catalog& rows, const SceneGround& s, parts::BuildingKind kind,
                             float x, float y) {
    const auto hb = usable_heights(s);
    const auto& bp = rows.building(kind);
    float e = 0.0f;
    if (hb) {
        // Stays empty when no tile of the footprint is on the grid, which differs from a highest
        // byte of 0; e is then left at 0.
        std::optional<std::uint8_t> top;
        const auto c0 = static_cast<std::int64_t>(x), r0 = static_cast<std::int64_t>(y);
        for (std::int64_t r = r0; r < r0 + bp.height; ++r)
            for (std::int64_t c = c0; c < c0 + bp.width; ++c)
                if (c >= 0 && r >= 0 && c < s.width && r < s.height) {
                    const auto b = (*hb)[static_cast<std::size_t>(r * s.width + c)];
                    top = top ? std::max(*top, b) : b;
                }
        if (top) e = static_cast<float>(*top) * HEIGHT_STEP;
    }
    const auto bw = static_cast<float>(bp.width), bh = static_cast<float>(bp.height);
    // (x, y) is the footprint's first tile, so the centre is half of size minus one further: 3
    // tiles from x = 4 centre on 5, 2 tiles on 4.5.
    return world_point(s.width, s.height, x + (bw - 1.0f) / 2.0f, y + (bh - 1.0f) / 2.0f, e);
}

// The hit area is a square around the projected centre, reaching as far as half the footprint's
// longer side looks on screen. Where squares overlap, the centre lowest on the screen wins, not
// the one nearest the pointer.
std::optional<EntityId> building_under_scene(const engine_sim::World& world, const SceneGround& s, Pixel p,
                                             const OwnerFilter& keep) {
    std::optional<EntityId> best;
    std::int32_t best_y = 0;
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        const auto* owner = world.ecs.get<parts::Owner>(id);
        if (!keep(owner != nullptr, owner ? owner->player : 0)) continue;
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto& bp = catalog::of(world).building(building.kind);
        const Float3 centre = building_scene_centre(catalog::of(world), s, building.kind, pos->x, pos->y);
        const auto c = s.pick.project(centre);
        if (!c) continue;
        const auto bw = static_cast<float>(bp.width), bh = static_cast<float>(bp.height);
        const std::int64_t r = span_between(s.pick, centre, std::max(bw, bh) / 2.0f);
        if (std::llabs(std::int64_t{c->x} - p.first) > r || std::llabs(std::int64_t{c->y} - p.second) > r)
            continue;
        if (!best || c->y > best_y) best = id, best_y = c->y;
    }
    return best;
}

std::optional<EntityId> building_under(const engine_sim::World& world, const GroundPick& pick, Pixel p) {
    const OwnerFilter mine = [](bool owned, std::uint8_t player) { return owned && player == 0; };
    if (const auto* view = pick.iso()) return building_under_iso(world, *view, p, mine);
    return building_under_scene(world, *pick.scene(), p, mine);
}

std::optional<EntityId> enemy_building_under(const engine_sim::World& world, const GroundPick& pick, Pixel p,
                                             std::uint8_t player) {
    const OwnerFilter theirs = [player](bool owned, std::uint8_t owner) { return !owned || owner != player; };
    if (const auto* view = pick.iso()) return building_under_iso(world, *view, p, theirs);
    return building_under_scene(world, *pick.scene(), p, theirs);
}

}  // namespace kalmor3d::game
