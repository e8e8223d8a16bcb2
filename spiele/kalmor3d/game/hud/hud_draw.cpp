/*
 * Turns coordinates, hit points, percentages and kinds into overlay rectangles, colours and
 * strings for the HUD. The push functions append to the caller's list and leave what is already
 * there, so the order of calls is the order of the overlays. Positions are worked out in 64 bits
 * or in float and come back to 32 bits through nearest and add, which saturate instead of
 * wrapping. No function here keeps state; the bar colours come from hud_colors() and the names
 * from the Localization passed in.
 */
#include "spiele/kalmor3d/game/hud/hud_draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "spiele/kalmor3d/game/hud/hud_colors.hpp"

namespace kalmor3d::game {

namespace {

using engine_render::overlay::Rect;

// Halves away from zero, saturating at the 32-bit limits.
std::int32_t nearest(float v) {
    // NaN and out-of-range values are handled before the cast, because converting such a float to
    // an integer is undefined. As a float, 2147483647 becomes 2147483648, so >= catches the first
    // value that no longer fits.
    const float r = std::round(v);
    if (std::isnan(r)) return 0;
    if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The sum is made in 64 bits and clamped, so a position past the 32-bit range sticks to the limit.
// Adding 0, as dot does, simply narrows a wide value.
std::int32_t add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void dot(Overlays& out, std::int64_t x, std::int64_t y, std::uint32_t side, engine_render::Rgba color) {
    out.push_back(Rect{add(x, 0), add(y, 0), side, side, color});
}

// Indexed by the numeric value of UnitKind, so the order has to follow the enum; a new kind needs
// its key at the matching position.
constexpr std::array<std::string_view, 13> UNIT_KEYS = {
    "kalmor3d.unit.rifleman",   "kalmor3d.unit.tank",
    "kalmor3d.unit.harvester",  "kalmor3d.unit.rocket_soldier",
    "kalmor3d.unit.scout",      "kalmor3d.unit.heavy_tank",
    "kalmor3d.unit.mcv",        "kalmor3d.unit.gunship",
    "kalmor3d.unit.light_tank", "kalmor3d.unit.rocket_tank",
    "kalmor3d.unit.flak_tank",  "kalmor3d.unit.airplane",
    "kalmor3d.unit.artillery"};
// Follows the numeric order of BuildingKind in the same way, for building_label.
constexpr std::array<std::string_view, 9> BUILDING_KEYS = {
    "kalmor3d.building.base",       "kalmor3d.building.refinery",   "kalmor3d.building.barracks",
    "kalmor3d.building.powerplant", "kalmor3d.building.warfactory", "kalmor3d.building.radar",
    "kalmor3d.building.techcenter", "kalmor3d.building.gunturret",  "kalmor3d.building.rocketturret"};

}  // namespace

void push_frame(Overlays& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                engine_render::Rgba color, std::uint32_t thickness) {
    // Widened before subtracting: from INT32_MIN to INT32_MAX the width is 4294967295, which
    // overflows int32 but still fits the unsigned size.
    const std::int64_t w = std::int64_t{x1} - x0, h = std::int64_t{y1} - y0;
    if (w <= 0 || h <= 0) return;
    // Capped by both sides so that no bar reaches outside the frame: thickness 5 on a 10 x 4 frame
    // becomes 4. A thickness of 0 still appends four bars, with no extent.
    const auto t = static_cast<std::uint32_t>(std::min<std::int64_t>({thickness, w, h}));
    const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
    out.push_back(Rect{x0, y0, uw, t, color});
    // x1 and y1 are exclusive edges, so the bottom and right bars start t before them. All bars
    // run the full side, so each corner is covered by two of them.
    out.push_back(Rect{x0, add(y1, -std::int64_t{t}), uw, t, color});
    out.push_back(Rect{x0, y0, t, uh, color});
    out.push_back(Rect{add(x1, -std::int64_t{t}), y0, t, uh, color});
}

void push_arrow(Overlays& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                engine_render::Rgba color) {
    const float dx = static_cast<float>(x1) - static_cast<float>(x0);
    const float dy = static_cast<float>(y1) - static_cast<float>(y0);
    const float l = std::sqrt(dx * dx + dy * dy);
    // Returning here also keeps the division below away from a zero length when tail and tip
    // coincide.
    if (!(l >= 4.0f)) return;
    const float ux = dx / l, uy = dy / l;
    const float steps = std::floor(l / 6.0f);
    const std::int64_t n = steps >= 1e9f ? 1'000'000'000 : static_cast<std::int64_t>(steps);
    // Starts one step from the tail and stops short of step n, leaving room for the tip. Length 30
    // gives n = 5 and dots at 6, 12, 18 and 24.
    for (std::int64_t j = 1; j < n; ++j) {
        const float s = 6.0f * static_cast<float>(j);
        dot(out, std::int64_t{x0} - 1 + nearest(s * ux), std::int64_t{y0} - 1 + nearest(s * uy), 3, color);
    }
    // C and D act as cosine and sine of about 149 degrees. Turning the unit direction by that
    // angle both ways gives two barbs that run back from the tip.
    constexpr float C = -0.8568887f, D = 0.51550144f;
    const std::array<std::pair<float, float>, 2> barbs = {std::pair{C * ux - D * uy, D * ux + C * uy},
                                                          std::pair{C * ux + D * uy, -D * ux + C * uy}};
    for (const auto& [bx, by] : barbs)
        for (int v = 1; v <= 4; ++v) {
            // Barb dots sit 2.5, 5, 7.5 and 10 pixels from the tip.
            const float s = 2.5f * static_cast<float>(v);
            dot(out, std::int64_t{x1} - 1 + nearest(s * bx), std::int64_t{y1} - 1 + nearest(s * by), 3,
                color);
        }
    // Two pixels back centres the 5 x 5 square on the end point, as one pixel back does for the 3
    // x 3 dots.
    dot(out, std::int64_t{x1} - 2, std::int64_t{y1} - 2, 5, color);
}

void push_life_bar(Overlays& out, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                   std::int32_t hit_points, std::int32_t maximum) {
    const HudColors& c = hud_colors();
    out.push_back(Rect{x, y, width, height, c.leben_spur});
    // Without a positive maximum only the track is drawn, and neither division below can meet a
    // zero.
    if (maximum <= 0) return;
    // Negative hit points become 0 before the unsigned conversion, which would otherwise turn them
    // into a huge fill.
    const auto hp = static_cast<std::uint64_t>(std::max(hit_points, 0));
    const auto max = static_cast<std::uint64_t>(maximum);
    // Not capped at the track: 150 of 100 on a width of 100 fills 150.
    const std::uint64_t fill = std::uint64_t{width} * hp / max;
    // Whole permille, rounded down, so 2501 of 5000 counts as 500 and stays yellow. Exactly 250 is
    // yellow too.
    const std::uint64_t permille = hp * 1000 / max;
    const auto color = permille > 500 ? c.gruen : permille < 250 ? c.rot : c.gelb;
    if (fill > 0)
        out.push_back(
            Rect{x, y, static_cast<std::uint32_t>(std::min<std::uint64_t>(fill, UINT32_MAX)), height, color});
}

std::pair<std::uint32_t, engine_render::Rgba> energy_fill(std::int32_t percentage, std::uint32_t full) {
    const HudColors& c = hud_colors();
    // The colour follows the raw percentage and only the length uses the clamped one, so 250 gives
    // a full green bar and -20 an empty red one.
    const auto color = percentage > 99 ? c.gruen : percentage < 50 ? c.rot : c.gelb;
    const auto pct = static_cast<std::uint64_t>(std::clamp(percentage, 0, 100));
    return {static_cast<std::uint32_t>(std::uint64_t{full} * pct / 100), color};
}

std::string unit_label(parts::UnitKind kind, const engine_core::Localization& texts) {
    return texts.t(UNIT_KEYS[static_cast<std::size_t>(kind)]).str();
}

std::string building_label(parts::BuildingKind kind, const engine_core::Localization& texts) {
    return texts.t(BUILDING_KEYS[static_cast<std::size_t>(kind)]).str();
}

std::optional<std::string> ending_word(const engine_app::Outcome& outcome,
                                       const std::function<std::string(engine_core::PlayerId)>& winner,
                                       std::string_view draw) {
    // The callback runs only for a decided win; a draw or a running match never calls it.
    if (const auto* won = std::get_if<engine_app::outcome::Won>(&outcome)) return winner(won->player);
    if (std::holds_alternative<engine_app::outcome::Drawn>(outcome)) return std::string(draw);
    return std::nullopt;
}

std::optional<std::uint32_t> rally_direction_target(std::int8_t dx, std::int8_t dy, std::uint32_t exit_column,
                                                    std::uint32_t exit_row, std::uint32_t map_width,
                                                    std::uint32_t map_height) {
    // With exit (2, 3) and direction (1, 0) on a map 20 wide, the target is column 6, row 3, tile
    // 3 * 20 + 6 = 66.
    const std::int64_t col = std::int64_t{exit_column} + 4 * std::int64_t{dx};
    const std::int64_t row = std::int64_t{exit_row} + 4 * std::int64_t{dy};
    // Each axis is checked before the index is formed. Column -2 in row 3 would otherwise give
    // tile 58, a real tile in the row above.
    if (col < 0 || row < 0 || col >= map_width || row >= map_height) return std::nullopt;
    const std::int64_t tile = row * map_width + col;
    if (tile > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(tile);
}

}  // namespace kalmor3d::game
