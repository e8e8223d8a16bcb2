#pragma once
// The window's 2D camera: the tile at the middle of the view and the fraction of a tile past it,
// the zoom, the grid it looks through, the map it stays on and the view's size before a window
// exists; and its effects, a shake the game asks for and a point that eases after the centre
// while the game asks the camera to follow. Plain arithmetic: nothing allocates or fails.
//
//     camera.start(grid, view_size, centre, map_size, seed);   // for each new map
//     camera.pan(input, edge_scroll, focus);                   // once per frame
//     camera.advance(game.camera_effect(world), steps);
//     renderer.draw(..., camera.matrix(w, h), ...);

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "engine/app/frame_math.hpp"
#include "engine/app/game.hpp"
#include "engine/core/math.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/grid.hpp"

namespace engine_app {

class Camera2d {
public:
    using Cell = std::pair<std::uint32_t, std::uint32_t>;
    using Size = std::pair<std::uint32_t, std::uint32_t>;

    // The camera of a new map, centred on the tile at zoom 1, without a shake or a follow.
    void start(const engine_render::IsoGrid& grid, Size view_size, Cell centre, Size map_size,
               std::uint64_t seed);

    const engine_render::IsoGrid& grid() const { return grid_; }
    // The view's size before a window exists.
    Size view_size() const { return view_size_; }
    Size map_size() const { return map_size_; }

    // The view of a w x h picture through the camera, the fraction past the centre tile included.
    engine_render::IsoView view(std::uint32_t w, std::uint32_t h) const;
    // The pixel matrix of a w x h picture centred on the tile at a zoom, moved by the follow and
    // the shake.
    engine_core::Mat4 matrix(std::uint32_t w, std::uint32_t h, Cell centre, std::uint32_t zoom) const;
    // The same on the camera's own centre and zoom.
    engine_core::Mat4 matrix(std::uint32_t w, std::uint32_t h) const;

    // One frame's move by the arrow keys and the edge scroll (in tiles), kept on the map; then the
    // focus cell, when one is asked for, becomes the centre.
    void pan(const engine_input::InputState& input, std::pair<float, float> edge_scroll,
             std::optional<Cell> focus);
    // The wheel steps among the events, within 1..8.
    void zoom_by_wheel(std::span<const engine_input::InputEvent> events);
    // 0 counts as 1, more than 8 as 8.
    void set_zoom(std::uint32_t zoom);
    // The game's effect over `steps` simulation steps: a new shake starts, the follow point eases
    // after the centre (or stands on it while nothing follows), and the shake runs down.
    void advance(const CameraEffect& effect, std::uint32_t steps);

private:
    engine_render::IsoGrid grid_;
    Size view_size_{1, 1};
    Size map_size_{0, 0};
    Cell centre_{0, 0};
    std::pair<float, float> sub_{0.0f, 0.0f};
    std::uint32_t zoom_ = 1;
    CameraShakeState shake_;
    std::pair<float, float> eased_{0.0f, 0.0f};
    float follow_fraction_ = 1.0f;
    bool following_ = false;
};

}  // namespace engine_app
