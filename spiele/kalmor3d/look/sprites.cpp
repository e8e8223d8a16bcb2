/*
 * Turns buildings, units, explosions and resource tiles into screen quads with a sort key, a pixel
 * rectangle, a sheet cell and a tint. The sprite entry points funnel through sprites_impl into
 * sprites_with_baked, which appends to the caller's vector in three passes: buildings, units,
 * explosions. emit_kalmor adds the resource tiles separately. Positions go from tile space through
 * the view to pixels; after that the layout is integer arithmetic, so the order of divisions
 * decides the exact pixel. Headings come from comparing positions between calls, so the same
 * HeadingStore has to be passed from frame to frame.
 */
#include "spiele/kalmor3d/look/sprites.hpp"

#include <algorithm>
#include <cmath>

#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/look/terrain_sheet.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::look {

using engine_ecs::EntityId;
using engine_render::IsoView;
using engine_render::SpriteQuad;

namespace {

struct UnitLook {
    std::int32_t factor, shift, bar_offset, bar_num, bar_den;
};
// Indexed by the numeric UnitKind, so the rows must keep the enum's order and a new kind needs a
// row here.
constexpr std::array<UnitLook, 13> UNIT_LOOK = {{
    {15, 3, 190, 3, 5},  // Rifleman
    {3, 1, 162, 9, 10},  // Tank
    {3, 1, 141, 9, 10},  // Harvester
    {15, 3, 185, 3, 5},  // RocketSoldier
    {3, 1, 161, 9, 10},  // Scout
    {3, 1, 146, 9, 10},  // HeavyTank
    {3, 1, 133, 9, 10},  // Mcv
    {3, 1, 150, 9, 10},  // Gunship
    {3, 1, 158, 9, 10},  // LightTank
    {3, 1, 150, 9, 10},  // RocketTank
    {3, 1, 152, 9, 10},  // FlakTank
    {3, 1, 150, 9, 10},  // Airplane
    {3, 1, 152, 9, 10},  // Artillery
}};
// Indexed by the numeric BuildingKind, in 256ths of the height H from building_rect, measured from
// the top. With H = 96 the entry 72 lowers the bar's anchor by 27 pixels.
constexpr std::array<std::int32_t, 9> BUILDING_BAR_OFFSET = {40, 44, 72, 40, 70, 46, 44, 60, 66};

constexpr std::array<std::uint8_t, 4> WHITE{255, 255, 255, 255};
constexpr std::array<std::uint8_t, 4> SHADOW_TINT{0, 0, 0, 115};

// Signed copies of the tile sizes, because the layout subtracts them and may reach negative
// coordinates. ch is the tile height plus headroom and scales picture heights; th places the feet
// on the ground.
struct Metrics {
    std::int32_t tw, th, ch;
    explicit Metrics(const IsoView& view)
        : tw(static_cast<std::int32_t>(view.grid.tile_width)),
          th(static_cast<std::int32_t>(view.grid.tile_height)),
          ch(static_cast<std::int32_t>(view.grid.tile_height + headroom(view.grid))) {}
};

std::uint32_t u32(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// Takes signed sizes straight from the layout arithmetic and converts them here. The transform
// keeps its default, so a mirrored unit sets flip_x on the result afterwards.
SpriteQuad quad(std::int32_t depth, std::int32_t x, std::uint8_t layer, std::uint32_t tie, std::int32_t left,
                std::int32_t top, std::int32_t width, std::int32_t height, std::uint32_t cell,
                std::array<std::uint8_t, 4> tint, std::uint8_t sheet) {
    SpriteQuad q;
    q.key = {depth, x, layer, tie};
    q.x = left, q.y = top;
    q.width = u32(width), q.height = u32(height);
    q.cell = cell;
    q.tint = tint;
    q.sheet = sheet;
    return q;
}

// vis must hold a value whose byte count equals width * height; sprites_with_baked drops a grid
// that fails this before calling. The position rounds to a tile, and a tile outside the grid
// counts as unseen. The sign is tested first because u32 would wrap a negative coordinate.
bool seen(const std::optional<Visibility>& vis, float x, float y) {
    const std::int32_t tx = round_i(x), ty = round_i(y);
    if (tx < 0 || ty < 0 || u32(tx) >= vis->width || u32(ty) >= vis->height) return false;
    return vis->bytes[std::size_t{u32(ty)} * vis->width + u32(tx)] == 1;
}

// Eight headings of 45 degrees, counted from +x towards +y. atan2 yields -pi to pi, so the rounded
// quotient lies in -4 to 4 and negative values move up by 8: (0, -1) gives -2, hence 6. Both
// callers rule out the zero vector, which has no direction.
std::uint8_t heading_of(float dx, float dy) {
    const float a = std::atan2(dy, dx) / 0.7853982f;
    const std::int32_t h = round_i(a) % 8;
    return static_cast<std::uint8_t>(h < 0 ? h + 8 : h);
}

// Layout shared by picture, shadow and bar. px, py is the footprint centre on the image, n the
// footprint's width plus height in tiles, w the width of n tiles and W half of it. left, top, W
// and H describe the unscaled picture, which ends at foot.
struct BuildingRect {
    std::int32_t px, py, w, W, H, foot, left, top, n;
};

// A position names the footprint's first tile, so the centre lies (size - 1) / 2 further: 4.5 for
// two tiles from 4. With 64 x 32 tiles and ch = 48, a 2 x 2 building has n = 4, w = 256, W = 128,
// H = 96, foot = py + 32 and top = py - 64.
BuildingRect building_rect(const IsoView& view, const Metrics& m, const catalog::Blueprint& bp, float x,
                           float y) {
    const float cx = x + (static_cast<float>(bp.width) - 1.0f) / 2.0f;
    const float cy = y + (static_cast<float>(bp.height) - 1.0f) / 2.0f;
    const std::int32_t n = std::max(static_cast<std::int32_t>(bp.width + bp.height), 2);
    const auto [px, py] = view.point_on_image(cx, cy);
    const std::int32_t w = n * m.tw;
    const std::int32_t H = n * m.ch / 2;
    const std::int32_t foot = py + n * (m.th / 2) / 2;
    return {px, py, w, w / 2, H, foot, px - w / 4, foot - H, n};
}

// A baked picture gets a larger rectangle than the building itself: 1.5 times the width, spread
// evenly, and 1.125 times the height. For W = 128 and H = 96 that is 192 x 108, starting 32 pixels
// further left and 4 higher, with 8 pixels below foot. foot is the same in both cases, so sorting
// does not depend on the picture set.
SpriteBox box_of(const BuildingRect& r, const Metrics& m, const std::optional<BakedSlot>& slot) {
    if (slot)
        return {r.left - r.w / 8, r.top - r.n * m.ch / 48, u32(r.W * 384 / 256), u32(r.H * 432 / 384),
                r.foot};
    return {r.left, r.top, u32(r.W), u32(r.H), r.foot};
}

}  // namespace

void health_bar(std::int32_t x, std::int32_t y, std::uint32_t width, std::int32_t current, std::int32_t max,
                std::uint32_t cell_height, std::uint32_t first, std::uint8_t layer, std::uint32_t tie,
                Quads& out) {
    if (max <= 0) return;
    // Clamping keeps the fill inside the bar for negative or excessive health. c is 64 bits wide
    // because c * b and c * 1000 can exceed 32 bits.
    const std::int64_t c = std::clamp<std::int64_t>(current, 0, max);
    const std::int32_t b = std::max(static_cast<std::int32_t>(width), 6);
    // One pixel per 24 of cell height, held between 2 and 4, so bars stay visible on small tiles
    // and slim on large ones.
    const std::int32_t t = clamp_i(static_cast<std::int32_t>(cell_height / 24), 2, 4);
    const auto filled = static_cast<std::int32_t>(c * b / max);
    // Thousandths choose the colour independently of the pixel width: 50 of 100 gives 500 and
    // stays yellow, 51 gives 510 and turns green, 25 gives 250 and is the lowest yellow.
    const std::int64_t p = c * 1000 / max;
    // The background is one pixel larger than the fill on every side, which leaves a dark frame.
    out.push_back(quad(BAR_DEPTH, x, layer, tie, x - b / 2 - 1, y - t - 3, b + 2, t + 2, first + WHITE_CELL,
                       {18, 20, 26, 255}, 0));
    // Integer division can make this zero for a living entity: 1 of 100 on a 40 pixel bar fills
    // nothing, and just the background is drawn.
    if (filled > 0) {
        const std::array<std::uint8_t, 4> tint = p >= 501   ? std::array<std::uint8_t, 4>{63, 174, 79, 255}
                                                 : p >= 250 ? std::array<std::uint8_t, 4>{224, 196, 52, 255}
                                                            : std::array<std::uint8_t, 4>{207, 58, 44, 255};
        out.push_back(
            quad(BAR_DEPTH + 1, x, layer, tie, x - b / 2, y - t - 2, filled, t, first + WHITE_CELL, tint, 0));
    }
}

// Tries the sources in falling priority and returns the offset from (x, y) in tiles. It may return
// a zero offset, which the caller has to ignore.
std::optional<std::pair<float, float>> unit_aim_delta(const engine_sim::World& world, EntityId entity,
                                                      std::uint8_t owner, UnitKind kind, float x, float y,
                                                      std::span<const rules::Candidate> candidates) {
    const auto& ecs = world.ecs;
    if (const auto& weapon = catalog::of(world).unit(kind).weapon) {
        if (const auto* target = ecs.get<parts::AttackTarget>(entity)) {
            const auto* at = ecs.get<parts::Position>(target->entity);
            const auto* their = ecs.get<parts::Owner>(target->entity);
            // A target without an Owner is accepted; one belonging to the same player, or without
            // a Position, falls through to the search below.
            if (at && (!their || their->player != owner)) return std::pair{at->x - x, at->y - y};
        }
        if (const auto chosen = rules::choose_target({x, y}, owner, *weapon, entity, candidates, nullptr)) {
            for (const auto& c : candidates)
                if (c.entity == *chosen) return std::pair{c.at.x - x, c.at.y - y};
        }
    }
    // Comes after the weapon part, so a holding unit still turns towards a target but ignores its
    // goal.
    if (const auto* stance = ecs.get<parts::Stance>(entity); stance && stance->value == parts::Stance::Hold)
        return std::nullopt;
    if (const auto* order = ecs.get<parts::Order>(entity); order && order->goal) {
        const std::uint32_t w = world.nav().width(), h = world.nav().height();
        // The goal is a row-major tile index, column = goal % w and row = goal / w. The product is
        // formed in 64 bits, and the bound also protects the division: with w = 0 no goal is below
        // 0.
        if (*order->goal < std::uint64_t{w} * h)
            return std::pair{static_cast<float>(*order->goal % w) - x,
                             static_cast<float>(*order->goal / w) - y};
    }
    return std::nullopt;
}

SpriteBox building_sprite_box(const catalog::Catalog& rows, const IsoView& view, BuildingKind kind,
                              std::uint8_t owner, float x, float y) {
    const Metrics m(view);
    return box_of(building_rect(view, m, rows.building(kind), x, y), m, baked_slot(kind, owner, 0));
}

void sprites_with_baked(const engine_sim::World& world, const IsoView& view, std::uint8_t layer,
                        std::uint32_t first, std::optional<Visibility> vis, HeadingStore* headings,
                        bool shadows, bool baked, Quads& out) {
    const Metrics m(view);
    const auto& ecs = world.ecs;
    const catalog::Catalog& rows = catalog::of(world);
    // A grid that is empty or of the wrong length is dropped, which shows everything instead of
    // reading past its end.
    if (vis && (vis->bytes.empty() || vis->bytes.size() != std::size_t{vis->width} * vis->height))
        vis.reset();

    for (const auto& [id, building] : ecs.collect1<parts::Building>()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        const auto* pos = ecs.get<parts::Position>(id);
        if (!owner || !pos) continue;
        const auto& bp = rows.building(building.kind);
        const float cx = pos->x + (static_cast<float>(bp.width) - 1.0f) / 2.0f;
        const float cy = pos->y + (static_cast<float>(bp.height) - 1.0f) / 2.0f;
        // An enemy building is judged by its centre tile alone, so one with just a corner in view
        // stays hidden. Player 0's buildings skip the test.
        if (vis && owner->player != 0 && !seen(vis, cx, cy)) continue;
        const BuildingRect r = building_rect(view, m, bp, pos->x, pos->y);
        const auto slot = baked_slot_if(baked, building.kind, owner->player, 0);
        const SpriteBox box = box_of(r, m, slot);
        if (shadows) {
            // Half height and half width of the shadow, with k shifting it right. For n = 4 on 64
            // x 32 tiles: g = 19, s = 51, k = 8, so the quad is 102 x 38. Its depth is one less
            // than the picture's, and SHADOW_TIE keeps the two ties apart.
            const std::int32_t g = std::max(r.n * (m.th / 2) / 2 * 3 / 5, 2);
            const std::int32_t s = std::max(2 * (r.w / 2) / 5, 2);
            const std::int32_t k = std::max(s / 6, 1);
            out.push_back(quad(r.foot + m.th / 2, r.px, layer, id.index | SHADOW_TIE, r.px - s + k,
                               r.py - g + std::max(g / 4, 1), 2 * s, 2 * g, first + SOFT_SHADOW_CELL,
                               SHADOW_TINT, 0));
        }
        const std::uint32_t cell = slot ? slot->cell : own_cell(first, owner->player, building.kind, 0);
        out.push_back(quad(r.foot + m.th / 2 + 1, r.px, layer, id.index, box.left, box.top,
                           static_cast<std::int32_t>(box.width), static_cast<std::int32_t>(box.height), cell,
                           WHITE, slot ? static_cast<std::uint8_t>(slot->sheet) : 0));
        if (const auto* health = ecs.get<parts::Health>(id)) {
            const std::int32_t width = clamp_i(r.w / 4, 6, m.tw);
            health_bar(
                r.px,
                (r.foot - r.H) + r.H * BUILDING_BAR_OFFSET[static_cast<std::size_t>(building.kind)] / 256,
                u32(width), health->current, health->max, u32(m.ch), first, layer, id.index, out);
        }
    }

    std::vector<rules::Candidate> candidates;
    // Gathered once before the unit pass, as unit_aim_delta needs the full set for each unit.
    // Buildings are included, at their first tile rather than their centre.
    for (const auto& [id, owner, pos] : ecs.collect2<parts::Owner, parts::Position>())
        candidates.push_back({id, owner.player, {pos.x, pos.y}, false});

    for (const auto& [id, unit, pos] : ecs.collect2<parts::Unit, parts::Position>()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        if (!owner) continue;
        if (vis && owner->player != 0 && !seen(vis, pos.x, pos.y)) continue;
        const auto kind = unit.kind;
        HeadingEntry* entry = nullptr;
        // Kinds numbered above Mcv get no entry, so their facing comes from unit_aim_delta alone.
        // The pointer stays valid for this iteration because the resize happens before it is
        // taken.
        if (headings && static_cast<std::uint8_t>(kind) <= static_cast<std::uint8_t>(UnitKind::Mcv)) {
            if (headings->size() <= id.index) headings->resize(std::size_t{id.index} + 1);
            entry = &(*headings)[id.index];
            if (entry->state == HeadingEntry::State::Empty) {
                *entry = {pos.x, pos.y, HeadingEntry::State::Seen, 0};
            } else {
                const float dx = pos.x - entry->x, dy = pos.y - entry->y;
                // The stored position moves along only when the threshold is passed, so slow
                // creeping adds up: at 0.009 a frame the third frame reaches 0.027 and counts.
                // Nothing sets the state back from Moving, so a unit that stops keeps its last
                // heading and no longer turns to its aim.
                if (std::sqrt(dx * dx + dy * dy) > 0.02f)
                    *entry = {pos.x, pos.y, HeadingEntry::State::Moving, heading_of(dx, dy)};
            }
        }
        const bool moving = entry && entry->state == HeadingEntry::State::Moving;
        std::uint32_t f = 0;
        if (rotates(kind)) {
            if (moving) {
                f = entry->heading;
            } else if (const auto d =
                           unit_aim_delta(world, id, owner->player, kind, pos.x, pos.y, candidates);
                       d && (d->first != 0.0f || d->second != 0.0f)) {
                f = heading_of(d->first, d->second);
            }
        }
        const auto slot = baked_slot_if(baked, kind, owner->player, f);
        // The own sheet lacks separate pictures for headings 2, 5 and 6 and shows another facing
        // flipped; a baked slot brings its own flag.
        bool mirror = slot ? slot->mirrored : (f == 2 || f == 5 || f == 6);
        // Infantry that has moved flips once more for headings 6, 7 and 0, where (heading + 7) % 8
        // is 5, 6 and 7. Heading 5 gives exactly 4 and is left alone.
        if (moving && (kind == UnitKind::Rifleman || kind == UnitKind::RocketSoldier) &&
            (entry->heading + 7) % 8 > 4)
            mirror = !mirror;
        const auto [px, py] = view.point_on_image(pos.x, pos.y);
        const UnitLook& look = UNIT_LOOK[static_cast<std::size_t>(kind)];
        const std::int32_t j = std::max((look.factor * m.tw) >> look.shift, 1);
        const std::int32_t k = std::max((look.factor * m.ch) >> look.shift, 1);
        const std::int32_t foot = py + m.th / 2;
        if (shadows) {
            const bool infantry = kind == UnitKind::Rifleman || kind == UnitKind::RocketSoldier;
            // Half sizes again, narrower for infantry: 12 against 16 on a 64 pixel tile. The
            // height o depends on the tile alone and is 9 for th = 32.
            const std::int32_t a = std::max(infantry ? (3 * m.tw) >> 4 : m.tw >> 2, 2);
            const std::int32_t b = a < 12 ? 1 : a / 6;
            const std::int32_t o = std::max((m.th / 2) * 3 / 5, 2);
            out.push_back(quad(py + 2 * (m.th / 2), px, layer, id.index | SHADOW_TIE, px + b - a,
                               py + m.th / 2 + std::max(o / 4, 1) - o - o / 2, 2 * a, 2 * o,
                               first + SOFT_SHADOW_CELL, SHADOW_TINT, 0));
        }
        // The baked rectangle grows as in box_of: 96 x 72 becomes 144 x 81, starting 24 pixels
        // further left and 3 higher. Either way the depth is one above the unit's shadow.
        SpriteQuad q = slot ? quad(foot + m.th / 2 + 1, px, layer, id.index, px - j / 4 - j / 2,
                                   foot - k - k / 24, (3 * j) >> 1, k * 432 / 384, slot->cell, WHITE,
                                   static_cast<std::uint8_t>(slot->sheet))
                            : quad(foot + m.th / 2 + 1, px, layer, id.index, px - j / 2, foot - k, j, k,
                                   own_cell(first, owner->player, kind, f), WHITE, 0);
        q.transform.flip_x = mirror;
        out.push_back(q);
        if (const auto* health = ecs.get<parts::Health>(id)) {
            const std::int32_t width = std::max(look.bar_num * m.tw / look.bar_den, 6);
            health_bar(px, (foot - k) + k * look.bar_offset / 256, u32(width), health->current, health->max,
                       u32(m.ch), first, layer, id.index, out);
        }
    }

    // Explosions have no visibility test, so they show through fog. Their cell is used as it
    // comes, without adding first.
    for (const auto& [id, explosion] : ecs.collect1<common::explosion::Explosion>()) {
        const auto* pos = ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto cell = common::explosion::explosion_cell(explosion.started, world.tick);
        if (!cell) continue;
        const auto [px, py] = view.point_on_image(pos->x, pos->y);
        const std::int32_t t1 = std::max(m.tw, 1), c1 = std::max(m.ch, 1);
        out.push_back(quad(py + m.th / 2 + m.th / 2 + 1, px, layer, id.index, px - t1 / 2, py + m.th / 2 - c1,
                           t1, c1, *cell, WHITE, 0));
    }
}

void sprites_impl(const engine_sim::World& world, const IsoView& view, std::uint8_t layer,
                  std::uint32_t first, std::optional<Visibility> visibility, HeadingStore* headings,
                  bool shadows, Quads& out) {
    sprites_with_baked(world, view, layer, first, visibility, headings, shadows, baked_available(), out);
}

void sprites(const engine_sim::World& world, const IsoView& view, std::uint8_t layer, std::uint32_t first,
             Quads& out) {
    sprites_impl(world, view, layer, first, std::nullopt, nullptr, false, out);
}

void visible_sprites(const engine_sim::World& world, const IsoView& view, std::uint8_t layer,
                     std::uint32_t first, std::span<const std::uint8_t> visibility, std::uint32_t width,
                     std::uint32_t height, Quads& out) {
    sprites_impl(world, view, layer, first, Visibility{visibility, width, height}, nullptr, false, out);
}

void sprites_with_headings(const engine_sim::World& world, const IsoView& view, std::uint8_t layer,
                           std::uint32_t first, HeadingStore& headings, bool shadows, Quads& out) {
    sprites_impl(world, view, layer, first, std::nullopt, &headings, shadows, out);
}

void visible_sprites_with_headings(const engine_sim::World& world, const IsoView& view, std::uint8_t layer,
                                   std::uint32_t first, std::span<const std::uint8_t> visibility,
                                   std::uint32_t width, std::uint32_t height, HeadingStore& headings,
                                   bool shadows, Quads& out) {
    sprites_impl(world, view, layer, first, Visibility{visibility, width, height}, &headings, shadows, out);
}

void emit_kalmor_if(bool baked, const engine_sim::World& world, const IsoView& view, std::uint8_t layer,
                    Quads& out) {
    if (!baked) return;
    const Metrics m(view);
    for (const EntityId id : world.ecs.live_entities()) {
        const auto* field = world.ecs.get<parts::Field>(id);
        if (!field) continue;
        // Guards the modulo and division by width below.
        if (field->width == 0) return;
        for (std::size_t i = 0; i < field->amount.size(); ++i) {
            const std::uint8_t a = field->amount[i];
            // Twelve amounts share four levels, three each: 1 to 3 give level 0 and 10 to 12 give
            // level 3. Other values draw nothing.
            if (a < 1 || a > 12) continue;
            const auto x = static_cast<std::uint32_t>(i % field->width),
                       y = static_cast<std::uint32_t>(i / field->width);
            const auto slot = baked_slot_if(
                true, Kalmor{static_cast<std::uint8_t>((a - 1) / 3), kalmor_variant(x, y)}, 0, 0);
            const auto [px, py] = view.point_on_image(static_cast<float>(x), static_cast<float>(y));
            // The tile index serves as tie. The depth is one below that of a unit picture on the
            // same tile, and the rectangle is the enlarged baked one: 96 x 54 for a 64 pixel tile
            // with ch = 48.
            out.push_back(quad(py + 2 * (m.th / 2), px, layer, static_cast<std::uint32_t>(i),
                               px - (m.tw / 2 + m.tw / 4), py + m.th / 2 - (m.ch + m.ch / 24),
                               m.tw * 384 / 256, m.ch * 432 / 384, slot->cell, WHITE,
                               static_cast<std::uint8_t>(slot->sheet)));
        }
        // The first entity with a Field ends the search, so further fields would not be drawn.
        return;
    }
}

void emit_kalmor(const engine_sim::World& world, const IsoView& view, std::uint8_t layer, Quads& out) {
    emit_kalmor_if(baked_available(), world, view, layer, out);
}

}  // namespace kalmor3d::look
