// The in-match HUD: markers over the map, the side panel with minimap, power bar, status lines,
// build list and selection block, the footer help and the end-of-match banner. Rebuilt from the
// world every frame; nothing is cached.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>

#include "spiele/kalmor3d/game/hud/hud_builder.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/hud/hud_draw.hpp"
#include "spiele/kalmor3d/game/input/picking.hpp"
#include "spiele/kalmor3d/game/match.hpp"
#include "spiele/kalmor3d/look/fog.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/rules/power.hpp"

namespace kalmor3d::game {

namespace {

using engine_app::World;
using engine_ecs::EntityId;
using engine_render::OverlayFont;
using engine_render::Rgba;
namespace item = engine_render::overlay;

// Turns HUD units into pixels from a base that is already in pixels. The scale is widened to 64
// bits first, because a negative offset times an unsigned 32-bit scale would wrap. With a width of
// 1280 and scale 1, -280 units give 1000.
std::int32_t px(std::int64_t base, std::int64_t units, std::uint32_t s) {
    return static_cast<std::int32_t>(base + units * std::int64_t{s});
}

// Rounds halves away from zero, so the dots of an ellipse lie evenly on both sides of its centre;
// a plain cast would pull them all inwards.
std::int32_t round_to_int(double v) {
    return static_cast<std::int32_t>(std::lround(v));
}

// Draws the outline as 48 squares of 2 by 2 pixels, one every 7.5 degrees. The offset of -1
// centres each square on its point. Nothing is clipped here, so callers test the centre against
// the panel themselves.
void push_ellipse(Overlays& out, std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry,
                  Rgba color) {
    for (int i = 0; i < 48; ++i) {
        const double a = static_cast<double>(i) / 48.0 * 2.0 * std::numbers::pi;
        out.push_back(item::Rect{x - 1 + round_to_int(rx * std::cos(a)),
                                 y - 1 + round_to_int(ry * std::sin(a)), 2, 2, color});
    }
}

// Whether some catalog entry names the kind as its producer.
bool trains_units(const catalog::Catalog& rows, parts::BuildingKind kind) {
    // Units and buildings both list their producers, so a building that produces nothing but other
    // buildings counts as well.
    for (const auto u : parts::ALL_UNIT_KINDS)
        if (std::ranges::find(rows.unit(u).producers, kind) != rows.unit(u).producers.end()) return true;
    for (const auto b : parts::ALL_BUILDING_KINDS)
        if (std::ranges::find(rows.building(b).producers, kind) != rows.building(b).producers.end())
            return true;
    return false;
}

// A name that is not in the report counts as 0, so an empty report can be shown like any other.
std::uint64_t tally(const engine_app::SideReport& side, std::string_view name) {
    for (const auto& [key, value] : side.tallies)
        if (key == name) return value;
    return 0;
}

}  // namespace

// A ui_scale of 0 picks the scale from the screen size, any other value is taken up to 3. Either
// way the height has the last word: 1920 x 1080 asks for 2 but gets 1, since 1080 / 1040 is 1, and
// 3840 x 2160 asks for 3 and gets 2.
std::uint32_t hud_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height) {
    std::uint32_t c = 1;
    if (ui_scale != 0) {
        c = std::min(ui_scale, 3u);
    } else {
        // A very wide screen counts no wider than 16:9 of its height: 3440 x 1440 is taken as
        // 2560. The product is formed in 64 bits so that it cannot wrap.
        const std::uint64_t fit = std::min<std::uint64_t>(width, std::uint64_t{height} * 16 / 9);
        c = fit >= 2400 ? 3 : fit >= 1600 ? 2 : 1;
    }
    // Each step of the scale needs 1040 pixels of height, because the panel column stacks its
    // blocks downwards. The inner maximum keeps the scale at 1 on low screens, where the division
    // gives 0.
    return std::min(c, std::max(height / 1040, 1u));
}

// The measures that the parts of one build share. It holds references and a pointer, so it must
// not outlive that build. The field order is part of the contract: build fills it by position and
// each part unpacks it by position, so a new field has to be added in all those places.
struct HudBuilder::Frame {
    const World& world;
    const HudColors& c;
    std::uint32_t W, H;
    std::uint32_t s;       // the HUD scale
    std::int32_t panel_x;  // the side panel's left edge
    std::int32_t mx;       // the panel column's left edge
    // The screen height as a signed number, for offsets upwards and for comparison with pointer
    // positions, where an unsigned operand would turn negative values into huge ones.
    std::int32_t h_signed;
    std::uint32_t gw, gh;  // the map in tiles
    const engine_core::Localization* texts;
};

// The order of the calls is the drawing order. Map markers come first, so that the panel covers
// whatever reaches over its left edge, and the banner comes last, on top of everything.
void HudBuilder::build(const World& world, const engine_render::Screen& screen,
                       std::vector<engine_render::Overlay>& out) const {
    const std::uint32_t W = screen.width, H = screen.height;
    const std::uint32_t s = hud_scale(preferences_.ui_scale, W, H);
    const std::int32_t panel_x = px(W, -280, s);
    const Frame f{world,
                  hud_colors(),
                  W,
                  H,
                  s,
                  panel_x,
                  px(panel_x, 12, s),
                  static_cast<std::int32_t>(H),
                  world.nav().width(),
                  world.nav().height(),
                  &texts_};
    markers_2d(f, out);
    selection_3d(f, out);
    drag_box(f, out);
    rally_arrows(f, out);
    placement_preview(f, out);
    // Whether the minimap was drawn decides where the column below starts, and the column in turn
    // hands its footer line to the help text.
    const bool has_map = side_panel(f, out);
    const std::int32_t footer = panel_column(f, has_map, out);
    help_footer(f, footer, out);
    ending_banner(f, out);
}

// Markers in the 2D view.
void HudBuilder::markers_2d(const Frame& f, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    const auto& ecs = world.ecs;
    // Without a stored 2D view there is nothing to convert tile positions with, so no marker is
    // drawn, not even the power warning.
    if (const auto& last_view = player_.last_view()) {
        const auto& view = *last_view;
        const std::int32_t tw = static_cast<std::int32_t>(view.grid.tile_width);
        const std::int32_t th = static_cast<std::int32_t>(view.grid.tile_height);
        for (const EntityId id : player_.selection()) {
            const auto* pos = ecs.get<parts::Position>(id);
            // The selection may name an entity that has no position; it is passed over.
            if (!pos) continue;
            const auto [x, y] = view.point_on_image(pos->x, pos->y);
            if (x >= panel_x) continue;
            // Half a tile wide and a quarter of the tile width high, with minimums that keep the
            // mark visible when zoomed far out. A tile width of 64 gives radii 32 and 16, one of 4
            // gives 3 and 2.
            push_ellipse(out, x, y, std::max(tw / 2, 3), std::max(tw / 4, 2), c.auswahl);
        }
        if (preferences_.show_groups) {
            for (const auto& [id, unit, pos] : ecs.collect2<parts::Unit, parts::Position>()) {
                (void)unit;
                const std::optional<std::size_t> group = player_.group_of(id);
                if (!group) continue;
                const auto [x, y] = view.point_on_image(pos.x, pos.y);
                if (x >= panel_x) continue;
                // The group number sits right of the unit's centre and half a tile plus 10 pixels
                // above it, clear of the unit itself.
                out.push_back(item::Text{OverlayFont::Bitmap, x + 2, y - th / 2 - 10, 1, c.gold,
                                         std::to_string(*group)});
            }
        }
        if (preferences_.show_energy) {
            const auto power = rules::power_breakdown(world, 0);
            // Flashes with the world tick and not with the clock: shown for ticks 0 to 14, hidden
            // for 15 to 29, and so on. It stands still whenever the tick does.
            if (power.percent < 100 && (world.tick / 15) % 2 == 0) {
                const std::string warning =
                    texts->t_args("kalmor3d.hud.low_energy", {{"prozent", std::to_string(power.percent)}})
                        .str();
                // The text is centred in the area left of the panel at 12 pixels per character.
                // With panel_x at 1000 and 20 characters it starts at (1000 - 240) / 2 = 380; a
                // long text in a narrow window starts at 8.
                const auto chars = static_cast<std::int32_t>(warning.size());
                out.push_back(item::Text{OverlayFont::Bitmap, std::max((panel_x - 12 * chars) / 2, 8), 24, 2,
                                         c.rot, warning});
            }
        }
    }
}

// Selection ellipses in the 3D view.
void HudBuilder::selection_3d(const Frame& f, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    const auto& ecs = world.ecs;
    if (const auto& last_camera_3d = player_.last_camera_3d()) {
        const auto* heights = &map_.heights();
        // Heights are used only when there is at least one for each tile, since surface_height
        // looks them up by position. Otherwise the flat projection is taken for all marks, and the
        // scene is built without heights too.
        const bool tiered = *heights && (*heights)->size() >= std::size_t{gw} * gh;
        const SceneGround scene{
            *last_camera_3d, tiered ? std::optional<std::span<const std::uint8_t>>(**heights) : std::nullopt,
            gw, gh};
        for (const EntityId id : player_.selection()) {
            const auto* pos = ecs.get<parts::Position>(id);
            if (!pos) continue;
            const auto at =
                tiered ? last_camera_3d->project(world_point(
                             gw, gh, pos->x, pos->y, surface_height(**heights, gw, gh, pos->x, pos->y)))
                       : last_camera_3d->project_tile(pos->x, pos->y);
            // A position that the camera cannot project gives no point and gets no mark.
            if (!at || at->x >= panel_x) continue;
            const std::int64_t p = scene_pixel_span(scene, pos->x, pos->y, 0.6f);
            // The horizontal radius is the pixel span of 0.6 at that place, so marks shrink with
            // distance; the vertical one is half of it. A span of 20 gives 20 and 10, a span of 5
            // gives 5 and 2, and a span below 4 gives the minimum of 3 and 2.
            const auto rx = static_cast<std::int32_t>(p >= 4 ? p : 3);
            const auto ry = static_cast<std::int32_t>(p / 2 >= 3 ? p / 2 : 2);
            push_ellipse(out, at->x, at->y, rx, ry, c.auswahl);
        }
    }
}

// The selection drag box.
void HudBuilder::drag_box(const Frame& f, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    if (const Drag& drag = player_.drag(); drag.active) {
        const auto [ppx, ppy] = player_.pointer();
        // The drag may run in any direction and leave the map area, so the corners are sorted and
        // cut to the screen and the panel edge.
        const std::int32_t x0 = std::max(std::min(drag.x, ppx), 0);
        std::int32_t x1 = std::min(std::max(drag.x, ppx), panel_x);
        const std::int32_t y0 = std::max(std::min(drag.y, ppy), 0);
        std::int32_t y1 = std::min(std::max(drag.y, ppy), h_signed);
        // Keeps both sides at least one pixel long, which the unsigned casts below rely on. A drag
        // from 1100 to 1200 with the panel at 1000 gives x0 = 1100 and x1 = 1000; without this the
        // width would wrap. The strip that is left lies under the panel.
        x1 = std::max(x1, x0 + 1);
        y1 = std::max(y1, y0 + 1);
        out.push_back(item::Rect{x0, y0, static_cast<std::uint32_t>(x1 - x0),
                                 static_cast<std::uint32_t>(y1 - y0), c.auswahl_fuellung});
        push_frame(out, x0, y0, x1, y1, c.auswahl, 3);
        push_frame(out, x0, y0, x1, y1, c.auswahl_rand_dunkel, 1);
    }
}

// Rally arrows.
void HudBuilder::rally_arrows(const Frame& f, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    const auto& ecs = world.ecs;
    // A tile outside the map yields the origin (0, 0), and the test for a zero width must stay in
    // front of the modulo.
    const auto origin_of = [&](const parts::Building& b) -> std::pair<std::int32_t, std::int32_t> {
        if (gw == 0 || b.tile >= std::uint64_t{gw} * gh) return {0, 0};
        return {static_cast<std::int32_t>(b.tile % gw), static_cast<std::int32_t>(b.tile / gw)};
    };
    // Halves are rounded down: a building at column 10 has its centre tile at column 11 whether it
    // is 2 or 3 tiles wide.
    const auto footprint_centre = [&](const parts::Building& b) {
        const auto [ox, oy] = origin_of(b);
        const auto& bp = catalog::of(world).building(b.kind);
        return std::pair{ox + static_cast<std::int32_t>(bp.width / 2),
                         oy + static_cast<std::int32_t>(bp.height / 2)};
    };
    if (const auto& last_view = player_.last_view()) {
        const auto& view = *last_view;
        const auto& rally_source = player_.rally_source();
        const parts::Building* source =
            rally_source ? ecs.get<parts::Building>(rally_source->first) : nullptr;
        // While a rally point is being chosen, the arrow runs from that building to the pointer.
        // If the building no longer exists nothing is drawn, and the arrow of the selected
        // building does not step in for it.
        if (rally_source) {
            if (source) {
                const auto [cx, cy] = footprint_centre(*source);
                const auto [ax, ay] = view.tile_center_on_image(cx, cy);
                const auto pointer = player_.pointer();
                // The arrow's end is held at the panel edge when the pointer is over the panel.
                push_arrow(out, ax, ay, std::min(pointer.first, panel_x), pointer.second, c.rally_pfeil);
            }
        } else if (const std::optional<EntityId> focused = player_.selected_building()) {
            const auto* b = ecs.get<parts::Building>(*focused);
            const auto* owner = ecs.get<parts::Owner>(*focused);
            // Rally arrows are shown for player 0's own buildings, and of those just the ones that
            // can produce something.
            if (b && owner && owner->player == 0 && trains_units(catalog::of(world), b->kind)) {
                std::optional<std::uint32_t> target;
                const auto exit = rules::exit_tile_of(world, *b);
                const auto* rally = ecs.get<parts::Rally>(*focused);
                // Three cases: without a rally order the arrow shows the exit tile, a direction is
                // followed from the exit tile, and a point is taken as it is. A direction without
                // an exit leaves the target empty, so no arrow appears.
                if (!rally) {
                    target = exit;
                } else if (const auto* dir = std::get_if<parts::Richtung>(&rally->value)) {
                    if (exit)
                        target = rally_direction_target(dir->dx, dir->dy, *exit % gw, *exit / gw, gw, gh);
                } else {
                    target = std::get<parts::Punkt>(rally->value).tile;
                }
                // Besides dropping tiles off the map, this bound rules out a width of zero before
                // the modulo below.
                if (target && *target < std::uint64_t{gw} * gh) {
                    const auto [tx, ty] = view.tile_center_on_image(static_cast<std::int32_t>(*target % gw),
                                                                    static_cast<std::int32_t>(*target / gw));
                    if (tx < panel_x) {
                        const auto [cx, cy] = footprint_centre(*b);
                        const auto [ax, ay] = view.tile_center_on_image(cx, cy);
                        push_arrow(out, ax, ay, tx, ty, c.rally_pfeil);
                    }
                }
            }
        }
    }
}

// The placement preview.
void HudBuilder::placement_preview(const Frame& f, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    const auto& ecs = world.ecs;
    const auto& nav = world.nav();
    // Signed 64-bit columns and rows let positions left of or above the map fail the test instead
    // of wrapping round to large numbers.
    const auto inside = [&](std::int64_t col, std::int64_t row) {
        return col >= 0 && row >= 0 && col < std::int64_t{gw} && row < std::int64_t{gh};
    };
    const auto origin_of = [&](const parts::Building& b) -> std::pair<std::int32_t, std::int32_t> {
        if (gw == 0 || b.tile >= std::uint64_t{gw} * gh) return {0, 0};
        return {static_cast<std::int32_t>(b.tile % gw), static_cast<std::int32_t>(b.tile / gw)};
    };
    const auto& last_view = player_.last_view();
    const std::uint8_t pending_place = player_.pending_place();
    // A number at or above BUILDING_KIND_COUNT means that no placement is pending, so the test has
    // to come before the cast to a kind.
    if (last_view && pending_place < parts::BUILDING_KIND_COUNT) {
        const auto& view = *last_view;
        const auto kind = static_cast<parts::BuildingKind>(pending_place);
        const auto& bp = catalog::of(world).building(kind);
        const std::int32_t th = static_cast<std::int32_t>(view.grid.tile_height);
        // One mark per tile. The ranges of neighbouring buildings overlap, and this way a tile
        // gets one dot however many of them reach it.
        std::vector<std::uint8_t> seen(std::size_t{gw} * gh, 0);
        for (const auto& [id, b] : ecs.collect1<parts::Building>()) {
            const auto* owner = ecs.get<parts::Owner>(id);
            if (!owner || owner->player != 0 || b.tile >= std::uint64_t{gw} * gh) continue;
            const auto [ox, oy] = origin_of(b);
            const auto& own = catalog::of(world).building(b.kind);
            // Covers six tiles on each side of the building. At column 10 with a width of 3 it
            // occupies 10 to 12, and the loop runs from 4 to 18. The lower end is cut at 0 here,
            // the upper end by inside().
            for (std::int64_t row = std::max(oy - 6, 0); row <= oy + std::int64_t{own.height} + 5; ++row)
                for (std::int64_t col = std::max(ox - 6, 0); col <= ox + std::int64_t{own.width} + 5; ++col) {
                    if (!inside(col, row)) continue;
                    const auto tile = static_cast<std::size_t>(row * gw + col);
                    if (seen[tile]) continue;
                    // Set before the cost is looked at, so that a tile that gets no dot is not
                    // examined again for the next building.
                    seen[tile] = 1;
                    const std::uint8_t cost = nav.costs()[tile];
                    if (cost != 1 && cost != 2) continue;
                    const auto [x, y] = view.tile_center_on_image(static_cast<std::int32_t>(col),
                                                                  static_cast<std::int32_t>(row));
                    if (x >= panel_x) continue;
                    out.push_back(item::Rect{x - 1, y - 1, 3, 3, c.bau_reichweite});
                }
        }
        const auto t = tile_under(gw, gh, GroundPick{view}, player_.pointer());
        if (t) {
            // The rules judge the placement as a whole, so all tiles of the footprint share one
            // colour.
            const Rgba color = rules::placement_preview(world, 0, kind, *t).valid ? c.bau_ok : c.bau_sperre;
            if (const auto tiles = rules::footprint_tiles(nav, *t, bp.width, bp.height)) {
                // The limits start reversed so that the first tile sets all four. They mean
                // nothing for an empty footprint, hence the test before the frame is drawn.
                std::int32_t l = INT32_MAX, r = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
                for (const auto tile : *tiles) {
                    const auto [x, y] = view.tile_center_on_image(static_cast<std::int32_t>(tile % gw),
                                                                  static_cast<std::int32_t>(tile / gw));
                    out.push_back(item::Rect{x - 2, y - 2, 5, 5, color});
                    l = std::min(l, x), r = std::max(r, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
                }
                if (!tiles->empty()) {
                    // The frame reaches half a tile height beyond the outer tile centres and is
                    // cut at the top, the left and the panel. The test below drops it when the cut
                    // leaves nothing.
                    const std::int32_t x0 = std::max(l - th / 2, 0), y0 = std::max(top - th / 2, 0);
                    const std::int32_t x1 = std::min(r + th / 2, panel_x), y1 = bottom + th / 2;
                    if (x1 > x0 && y1 > y0) push_frame(out, x0, y0, x1, y1, color, 2);
                }
            } else {
                // No footprint could be laid from this tile, so one larger mark in the blocked
                // colour stands at the pointer's tile.
                const auto [x, y] = view.tile_center_on_image(static_cast<std::int32_t>(*t % gw),
                                                              static_cast<std::int32_t>(*t / gw));
                if (x < panel_x) out.push_back(item::Rect{x - 3, y - 3, 7, 7, c.bau_sperre});
            }
            // The exit arrow does not depend on the verdict above: it is also shown for a blocked
            // spot, so the player sees where units would come out while still searching.
            if (trains_units(catalog::of(world), kind)) {
                const auto exit = rules::exit_tile(nav, *t, bp.width, bp.height, bp.exit);
                if (exit && *exit < std::uint64_t{gw} * gh) {
                    const auto [ex, ey] = view.tile_center_on_image(static_cast<std::int32_t>(*exit % gw),
                                                                    static_cast<std::int32_t>(*exit / gw));
                    const auto [cx, cy] =
                        view.tile_center_on_image(static_cast<std::int32_t>(*t % gw + bp.width / 2),
                                                  static_cast<std::int32_t>(*t / gw + bp.height / 2));
                    // Both ends must be left of the panel, otherwise the arrow is left out.
                    if (ex < panel_x && cx < panel_x) push_arrow(out, cx, cy, ex, ey, c.rally_pfeil);
                }
            }
        }
    }
}

// The side panel, with the minimap and the power bar when the map is known; returns whether it is.
bool HudBuilder::side_panel(const Frame& f, Overlays& out) const {
    // The background goes in first, as everything else in the panel is drawn over it. Without a
    // known ground the panel stays bare, and the returned false moves the column below up to the
    // top.
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    out.push_back(item::Rect{panel_x, 0, 280 * s, H, c.panel_dark});
    out.push_back(item::Rect{panel_x, 0, 2 * s, H, c.gold});
    const bool has_map = map_.ground().has_value();
    if (has_map) {
        const auto* ground = &map_.ground();
        const GroundMap& map = **ground;
        // The border square is 228 units wide and starts 2 units before the 224-unit image on each
        // axis, so a rim of 2 units shows all round.
        out.push_back(item::Rect{px(panel_x, 10, s), px(0, 10, s), 228 * s, 228 * s, c.rand});
        // The sight has to be brought up to this world before its visible and explored tiles are
        // read, or the minimap would show the fog of an earlier state.
        sight_.update(world);
        std::vector<std::uint8_t> bytes;
        {
            const auto* visible = &sight_.visible();
            const auto* explored = &sight_.explored();
            bytes = look::minimap_pixels(map.ground, map.width, map.height, world, *visible, *explored);
        }
        const std::uint32_t iw = map.width, ih = map.height;
        std::vector<Rgba> pixels(std::size_t{iw} * ih);
        // minimap_pixels returns four bytes per tile, in the order red, green, blue, alpha.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        if (const auto& last_view = player_.last_view(); last_view && iw > 0 && ih > 0) {
            const std::int32_t right = std::max(panel_x, 0);
            // The corners of the visible map area, without the part under the panel, are turned
            // into tile positions. They need not form an upright rectangle there, so the smallest
            // one around them is drawn.
            const std::array corners = {last_view->tile_fract_at(0, 0), last_view->tile_fract_at(right, 0),
                                        last_view->tile_fract_at(0, h_signed),
                                        last_view->tile_fract_at(right, h_signed)};
            float cmin = corners[0].first, cmax = cmin, rmin = corners[0].second, rmax = rmin;
            for (const auto& [col, row] : corners) {
                cmin = std::min(cmin, col), cmax = std::max(cmax, col);
                rmin = std::min(rmin, row), rmax = std::max(rmax, row);
            }
            // Limits a value to 0 to n - 1; n - 1 would wrap for an empty map, which the condition
            // above excludes. On a map 96 wide, an edge at -3.4 becomes 0 and one at 100.2 becomes
            // 95.
            const auto clamp = [](float v, std::uint32_t n) {
                return static_cast<std::uint32_t>(std::clamp<double>(v, 0.0, static_cast<double>(n - 1)));
            };
            const std::uint32_t x0 = clamp(std::floor(cmin), iw), x1 = clamp(std::ceil(cmax), iw);
            const std::uint32_t y0 = clamp(std::floor(rmin), ih), y1 = clamp(std::ceil(rmax), ih);
            const auto set = [&](std::uint32_t x, std::uint32_t y) {
                if (x < iw && y < ih) pixels[std::size_t{y} * iw + x] = c.viewport_rahmen;
            };
            for (std::uint32_t x = x0; x0 <= x1 && x <= x1; ++x) set(x, y0), set(x, y1);
            for (std::uint32_t y = y0; y0 <= y1 && y <= y1; ++y) set(x0, y), set(x1, y);
        }
        // The image has one pixel per tile and is stretched to a square whatever the map's shape.
        // The pixels are moved out, so the view frame has to be drawn into them before this.
        out.push_back(item::Image{mx, px(0, 12, s), 224 * s, 224 * s, iw, ih, std::move(pixels)});

        const std::int32_t q = rules::power_supply(world, 0);
        // The fill height comes back in screen pixels, as its limit is passed already scaled. That
        // is why it goes into px as the base below: at scale 2 a fill of 100 starts at 472 - 100 =
        // 372 and ends at the bar's lower edge.
        const auto [fill, color] = energy_fill(q, 224 * s);
        const std::int32_t bx = px(mx, 234, s);
        out.push_back(item::Rect{bx, px(0, 12, s), 16 * s, 224 * s, c.leben_spur});
        if (fill > 0)
            out.push_back(item::Rect{bx, px(-static_cast<std::int64_t>(fill), 236, s), 16 * s, fill, color});
        const auto [ppx, ppy] = player_.pointer();
        // The right and lower edges do not count, so the sensitive area is exactly the bar. The
        // box opens to the left of the panel, 176 units wide with a gap of 8.
        if (ppx >= bx && ppx < px(bx, 16, s) && ppy >= px(0, 12, s) && ppy < px(0, 236, s)) {
            const auto power = rules::power_breakdown(world, 0);
            const std::int32_t tx = px(panel_x, -184, s);
            out.push_back(item::Rect{tx, px(0, 12, s), 176 * s, 60 * s, c.panel_dark});
            out.push_back(item::Rect{tx, px(0, 12, s), 176 * s, 2 * s, c.gold});
            const std::int32_t lx = px(tx, 8, s);
            out.push_back(item::Text{
                OverlayFont::Bitmap, lx, px(0, 22, s), s, c.gruen,
                texts->t_args("kalmor3d.hud.power_produced", {{"erzeugt", std::to_string(power.supply)}})
                    .str()});
            out.push_back(item::Text{
                OverlayFont::Bitmap, lx, px(0, 38, s), s, c.rot,
                texts->t_args("kalmor3d.hud.power_used", {{"verbraucht", std::to_string(power.demand)}})
                    .str()});
            // Below 100 percent the figure changes between red and yellow in the same rhythm as
            // the warning over the map. With the energy display switched off it keeps the normal
            // text colour.
            const Rgba supply_color = power.percent < 100 && preferences_.show_energy
                                          ? ((world.tick / 15) % 2 == 0 ? c.rot : c.gelb)
                                          : c.schrift;
            out.push_back(item::Text{
                OverlayFont::Bitmap, lx, px(0, 54, s), s, supply_color,
                texts->t_args("kalmor3d.hud.power_supply", {{"prozent", std::to_string(power.percent)}})
                    .str()});
        }
    }
    return has_map;
}

// The panel column under the minimap: status block, build list, selection block; returns the
// footer's top.
std::int32_t HudBuilder::panel_column(const Frame& f, bool has_map, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    const auto side_rows = side_reports(world);
    // The first report is taken as the player's own. If there is none, an empty report stands in,
    // and all three figures show 0.
    const engine_app::SideReport own = side_rows.empty() ? engine_app::SideReport{} : side_rows.front();
    const std::uint64_t credits = tally(own, "credits"), units = tally(own, "units"),
                        buildings = tally(own, "buildings");
    const std::int32_t top = has_map ? px(0, 252, s) : 0;
    const std::int32_t y0 = px(top, 12, s);
    out.push_back(
        item::Text{OverlayFont::Bitmap, mx, y0, 3 * s, c.gold,
                   texts->t_args("kalmor3d.hud.credits", {{"credits", std::to_string(credits)}}).str()});
    out.push_back(
        item::Text{OverlayFont::Ttf, mx, px(y0, 32, s), s, c.schrift_matt,
                   texts->t_args("kalmor3d.hud.unit_count", {{"units", std::to_string(units)}}).str()});
    out.push_back(item::Text{
        OverlayFont::Ttf, mx, px(y0, 52, s), s, c.schrift_matt,
        texts->t_args("kalmor3d.hud.building_count", {{"buildings", std::to_string(buildings)}}).str()});
    out.push_back(item::Rect{mx, px(y0, 72, s), 256 * s, s, c.rand});
    // The build list has the room between the status block and the selection block over the
    // footer; a list too long for that at full row height gets compact rows, so that every row
    // stays on the screen and off the help lines (a war factory's nine at 1280 x 720).
    const std::int32_t footer = px(h_signed, -70, s);
    // This count fixes the height reserved for the list, so it must agree with the rows that
    // push_build_list draws, or the selection block would overlap them or leave a gap.
    const std::size_t options = build_options(world).size();
    const std::int32_t list_top = px(y0, 84 + 8, s);
    // Sets aside the heading, a gap of 8 and 80 units for the selection block. At 1280 x 720 with
    // a minimap the scale is 1, the footer is at 650 and the list starts at 356, which leaves 206
    // pixels less the heading for the rows.
    const std::int64_t row_room =
        std::int64_t{footer} - list_top - std::int64_t{BUILD_HEADING_HEIGHT + 8 + 80} * s;
    const bool compact = static_cast<std::int64_t>(options) * BUILD_ROW_PITCH * s > row_room;
    // Counted in unscaled units, since px applies the scale afterwards. With no options the
    // heading goes too, and the selection block moves up to 8 units below the list's start.
    const std::int64_t list_height =
        options == 0
            ? 0
            : static_cast<std::int64_t>(options) * (compact ? BUILD_ROW_PITCH_COMPACT : BUILD_ROW_PITCH) +
                  BUILD_HEADING_HEIGHT;
    const std::int32_t block_top = px(list_top, list_height + 8, s);
    push_build_list(world, mx, list_top, s, out, compact);
    push_selection_block(world, mx, block_top, s, out);
    return footer;
}

// The footer: the pending placement's hint and the help lines.
void HudBuilder::help_footer(const Frame& f, std::int32_t footer, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    // The hint takes the footer line itself, and the help lines start 14 units below it, so they
    // keep their places whether or not a placement is pending.
    if (const std::uint8_t pending = player_.pending_place(); pending < parts::BUILDING_KIND_COUNT) {
        const std::string name = building_label(static_cast<parts::BuildingKind>(pending), *texts);
        out.push_back(item::Text{OverlayFont::Bitmap, mx, footer, s, c.gold,
                                 texts->t_args("kalmor3d.hud.place_hint", {{"building", name}}).str()});
    }
    // Text keys with their distance from the footer in units. The last one, at 50, has to stay
    // within the 70 units that panel_column keeps free under the footer.
    constexpr std::array<std::pair<std::string_view, std::int32_t>, 4> HELP = {
        {{"kalmor3d.hud.help_select", 14},
         {"kalmor3d.hud.help_order", 26},
         {"kalmor3d.hud.help_build", 38},
         {"kalmor3d.hud.help_groups", 50}}};
    for (const auto& [key, dy] : HELP)
        out.push_back(
            item::Text{OverlayFont::Bitmap, mx, px(footer, dy, s), s, c.schrift_matt, texts->t(key).str()});
}

// End-of-match banner.
void HudBuilder::ending_banner(const Frame& f, Overlays& out) const {
    const auto& [world, c, W, H, s, panel_x, mx, h_signed, gw, gh, texts] = f;
    const auto winner = [&](engine_core::PlayerId p) {
        return texts->t_args("kalmor3d.hud.winner", {{"p", std::to_string(p)}}).str();
    };
    // While ending_word returns nothing, no banner is drawn. The winner's text is passed as a
    // function because the player number comes from the outcome.
    if (const auto word = ending_word(match_outcome(world), winner, texts->t("kalmor3d.hud.draw").view())) {
        const std::int32_t half = h_signed / 2;
        // The bar spans the full width, panel included. At a height of 720 and scale 1 it runs
        // from 350 to 382, with the text starting at 354.
        out.push_back(item::Bar{0, px(half, -10, s), W, 32 * s});
        out.push_back(item::Text{OverlayFont::Bitmap, px(0, 8, s), px(half, -6, s), 3 * s, c.schrift, *word});
    }
}

}  // namespace kalmor3d::game
