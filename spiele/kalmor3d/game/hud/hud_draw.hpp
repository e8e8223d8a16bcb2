#pragma once
// The HUD's small drawing and naming helpers: frames, dotted arrows, health bars, the power-bar
// rule, the names of unit and building kinds, the end-of-match word and where a rally direction
// points.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/locale.hpp"
#include "engine/render/2d/overlay.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::game {

using Overlays = std::vector<engine_render::Overlay>;

// Top, bottom, left and right bars of thickness min(thickness, w, h); nothing when empty or inverted.
void push_frame(Overlays& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                engine_render::Rgba color, std::uint32_t thickness);
// 3 x 3 dots every 6 pixels from the tail, two barbs of four dots and a 5 x 5 tip; nothing below 4 pixels.
void push_arrow(Overlays& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                engine_render::Rgba color);
// The track, then a fill green above half, red below a quarter, else yellow.
void push_life_bar(Overlays& out, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                   std::int32_t hit_points, std::int32_t maximum);
// The power bar's fill length and colour for a supply percentage.
std::pair<std::uint32_t, engine_render::Rgba> energy_fill(std::int32_t percentage, std::uint32_t full);

std::string unit_label(parts::UnitKind kind, const engine_core::Localization& texts);
std::string building_label(parts::BuildingKind kind, const engine_core::Localization& texts);

// None while the match runs; the winner's text or the draw text once it is decided.
std::optional<std::string> ending_word(const engine_app::Outcome& outcome,
                                       const std::function<std::string(engine_core::PlayerId)>& winner,
                                       std::string_view draw);

// The tile four steps per unit of (dx, dy) beyond the exit; none off the map.
std::optional<std::uint32_t> rally_direction_target(std::int8_t dx, std::int8_t dy, std::uint32_t exit_column,
                                                    std::uint32_t exit_row, std::uint32_t map_width,
                                                    std::uint32_t map_height);

}  // namespace kalmor3d::game
