#pragma once
// The small arithmetic of the game window's frame: the camera moved by keys, edge scrolling and
// the wheel, the letterboxed viewport, the pixel point of a centre tile, the pan of a sub-tile
// offset, and the camera shake. Pure functions, kept apart from the window so they can be
// checked alone.

#include <cstdint>
#include <span>
#include <utility>

#include "engine/core/grid.hpp"
#include "engine/core/math.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_renderer.hpp"

namespace engine_app {

// The camera position in tiles moved by the held arrow keys (two tiles a frame, opposite keys
// cancel) and by an edge-scroll vector, kept on a map of width x height tiles.
std::pair<float, float> panned(float x, float y, const engine_input::InputState& input, std::uint32_t width,
                               std::uint32_t height, std::pair<float, float> edge_scroll = {0.0f, 0.0f});

// The edge-scroll speed of the game's strength: below 0 counts as 0, and so does a strength that
// is not a finite number (it would reach the camera as NaN).
float edge_scroll_speed(float strength);

// The edge-scroll part of a frame's camera move, in tiles: the pointer's edge-scroll vector in a
// view of width x height pixels at the game's strength. Before the window has reported a pointer,
// the pointer at (0, 0) is no pointer and nothing scrolls.
std::pair<float, float> frame_edge_scroll(const engine_input::InputState& input, std::uint32_t width,
                                          std::uint32_t height, bool pointer_moved, float strength);

// The zoom after the wheel steps among the events, kept within 1..8.
std::uint32_t zoomed(std::uint32_t zoom, std::span<const engine_input::InputEvent> events);

using WindowSize = std::pair<std::uint32_t, std::uint32_t>;

// The part of a display that windows may use (without task bars), in screen coordinates.
struct DisplayArea {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

// The size a window opens at when none is stored: the largest offered size (by area) that fits
// the display area, the smallest offered one when none fits, and `fallback` when nothing is
// offered or the area is unknown (a zero side).
WindowSize fitted_window_size(WindowSize fallback, std::span<const WindowSize> offered, DisplayArea area);

// Where a window whose outer rectangle (frame included) is at (x, y) with size w x h goes to lie
// on the display area: moved no further than needed, and with its top left corner on the area
// when it is larger than the area.
std::pair<std::int32_t, std::int32_t> kept_on_display(std::int32_t x, std::int32_t y, std::uint32_t w,
                                                      std::uint32_t h, DisplayArea area);

// The centred viewport that holds the aspect (aspect_width : aspect_height) in a w x h window;
// an aspect or window with a zero side gives the whole window (at least 1 x 1).
engine_render::Viewport letterbox_viewport(std::uint32_t w, std::uint32_t h, std::uint32_t aspect_width,
                                           std::uint32_t aspect_height);

// The unzoomed world pixel of the centre tile (column, row).
std::pair<std::int32_t, std::int32_t> camera_pixel_point(const engine_render::IsoGrid& grid,
                                                         std::uint32_t column, std::uint32_t row);

// The pixel pan of a sub-tile offset at a zoom.
std::pair<float, float> pan_offset(const engine_render::IsoGrid& grid, float ox, float oy,
                                   std::uint32_t zoom);

// What the shell keeps of a shake and of camera smoothing for drawing.
struct CameraShakeState {
    std::uint64_t seed = 0;
    std::uint64_t counter = 0;  // simulation steps since the match began
    std::uint64_t remaining = 0;
    std::uint64_t length = 0;
    float amplitude = 0.0f;
};

// The shake's pixel displacement; the same for every frame of one simulation step.
std::pair<float, float> shake_displacement(const CameraShakeState& shake);

// `m` moved by round(dx, dy) whole pixels; unchanged when both round to 0.
engine_core::Mat4 moved_by_pixels(const engine_core::Mat4& m, float dx, float dy);

}  // namespace engine_app
