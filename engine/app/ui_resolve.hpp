#pragma once
// What one frame's pointer input did to the overlay drawn last: the hit region clicked and the
// HUD action behind it, the widget under the pointer, the focused text field, the dragged
// slider's value, the wheeled scroll panel's offset, and whether a left press landed on the UI
// (so the game does not take it as a click into the world as well).
//
//     WidgetState widgets;  // lives as long as the window
//     UiFrame ui = resolve_ui_frame(input.events, x, y, last_overlay, widgets);
//
// Every containment test takes a point as inside when x <= px < x + width and y <= py < y +
// height, in 32-bit signed sums; the item registered last lies on top and wins.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/ui_frame.hpp"

namespace engine_app {

using engine_render::UiFrame;

struct HitRegion {
    std::uint32_t id = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;

    bool operator==(const HitRegion&) const = default;
};

// Kept by the caller between frames; nothing focused or dragged at first.
struct WidgetState {
    std::optional<std::uint32_t> focused;
    std::optional<std::uint32_t> dragged;

    bool operator==(const WidgetState&) const = default;
};

// One region per HitRect and Button item, in list order (appended to `out`).
void collect_hit_regions(std::span<const engine_render::Overlay> items, std::vector<HitRegion>& out);

// Sets `action`, `clicked_button` and `captured` only.
UiFrame resolve_ui(std::span<const engine_input::InputEvent> events, std::int32_t x, std::int32_t y,
                   std::span<const HitRegion> hits, std::span<const HudAction> actions);

// Sets `focused`, `hovered`, `slider`, `scroll`, and `captured` when a press lands on a widget.
void resolve_widgets(std::span<const engine_input::InputEvent> events, std::int32_t x, std::int32_t y,
                     std::span<const engine_render::Overlay> items, WidgetState& state, UiFrame& frame);

// Both, for a bare overlay list (no actions).
UiFrame resolve_ui_frame(std::span<const engine_input::InputEvent> events, std::int32_t x, std::int32_t y,
                         std::span<const engine_render::Overlay> items, WidgetState& state);

// For headless play: a fresh widget state each call.
UiFrame resolve_ui_frame_for_input(std::span<const engine_input::InputEvent> events, std::int32_t x,
                                   std::int32_t y, std::span<const engine_render::Overlay> items);

// A single left press at (x, y) against the items' hit regions; no hover, focus or widgets.
UiFrame ui_frame_from_click(std::span<const engine_render::Overlay> items, std::int32_t x, std::int32_t y);

// The slider's value for a pointer at x: 0 at its left edge up to `steps` at its right edge.
std::uint32_t slider_value_at(std::int32_t slider_x, std::uint32_t slider_width, std::uint32_t steps,
                              std::int32_t x);

// Whether (x, y) lies in any scroll panel of the items (the wheel then scrolls, not zooms).
bool over_scroll_panel(std::span<const engine_render::Overlay> items, std::int32_t x, std::int32_t y);

}  // namespace engine_app
