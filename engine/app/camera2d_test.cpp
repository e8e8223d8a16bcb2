/*
 * Drives the camera through its public calls and judges it by the view and matrix it returns.
 * Tile, fraction and zoom are read from the view, the follow from the matrix.
 */
#include "engine/app/camera2d.hpp"

#include <gtest/gtest.h>

namespace engine_app {
namespace {

namespace ev = engine_input::event;
using engine_input::InputState;
using engine_input::Key;

Camera2d started() {
    Camera2d camera;
    camera.start(engine_render::IsoGrid::new_(64, 32), {640, 480}, {5, 5}, {10, 10}, 7);
    return camera;
}

TEST(Camera2d, PanKeepsTheCentreOnTheMapAndAFocusCellWins) {
    Camera2d camera = started();
    EXPECT_EQ(camera.view(640, 480).center_tile, (std::pair{5, 5}));
    camera.pan(InputState{}, {0.25f, 0.0f}, std::nullopt);
    EXPECT_EQ(camera.view(640, 480).center_tile, (std::pair{5, 5}));
    EXPECT_NE(camera.view(640, 480).offset, (std::pair{0.0f, 0.0f})) << "a quarter tile past the centre";
    // The earlier quarter tile is still held, so 5 + 0.25 + 0.5 = 5.75 rounds to column 6.
    camera.pan(InputState{}, {0.5f, 0.0f}, std::nullopt);
    EXPECT_EQ(camera.view(640, 480).center_tile, (std::pair{6, 5})) << "rounded to the nearer tile";

    InputState right;
    right.apply(ev::KeyDown{Key::Kind::Right});
    for (int i = 0; i < 10; ++i) camera.pan(right, {0.0f, 0.0f}, std::nullopt);
    EXPECT_EQ(camera.view(640, 480).center_tile.first, 9) << "the last column";

    // Column 30 lies off the ten-column map and is clamped to 9, while row 2 is kept.
    camera.pan(InputState{}, {0.0f, 0.0f}, Camera2d::Cell{30, 2});
    const auto view = camera.view(640, 480);
    EXPECT_EQ(view.center_tile, (std::pair{9, 2}));
    EXPECT_EQ(view.offset, (std::pair{0.0f, 0.0f}));
}

TEST(Camera2d, ZoomStaysWithinOneToEight) {
    Camera2d camera = started();
    for (const auto& [asked, kept] : {std::pair{0u, 1u}, {3u, 3u}, {8u, 8u}, {40u, 8u}}) {
        camera.set_zoom(asked);
        EXPECT_EQ(camera.view(640, 480).zoom, kept) << asked;
    }
}

TEST(Camera2d, AFollowEasesTheDrawnCameraAfterTheCentre) {
    Camera2d camera = started();
    const auto still = camera.matrix(640, 480);
    // The first follow places the eased point on the centre before stepping, so there is no gap to
    // close and the matrix stays put.
    camera.advance(CameraEffect{std::nullopt, 0.5f}, 1);
    EXPECT_EQ(camera.matrix(640, 480), still) << "the follow starts on the centre";
    camera.pan(InputState{}, {0.0f, 0.0f}, Camera2d::Cell{8, 5});
    camera.advance(CameraEffect{std::nullopt, 0.5f}, 1);
    const auto halfway = camera.matrix(640, 480);
    EXPECT_NE(halfway, still) << "the drawn camera lags behind the jump";
    // The empty effect leaves the follow running at 0.5, and forty halvings make the gap
    // negligible.
    camera.advance(CameraEffect{}, 40);
    EXPECT_NE(camera.matrix(640, 480), halfway);
    // The matrix is relative to the camera's own centre, so it matches the first one again
    // although that centre is now column 8.
    EXPECT_EQ(camera.matrix(640, 480), still) << "and arrives";
}

}  // namespace
}  // namespace engine_app
