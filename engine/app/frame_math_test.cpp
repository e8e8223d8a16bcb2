/*
 * Checks the per-frame view arithmetic on plain numbers, with no window or world behind it: moving
 * and zooming the view, sizing and placing the window, turning tiles into pixels and shaking the
 * picture. Input reaches the functions through an InputState filled by `apply` or as a list of
 * events. Results are compared with literal values or, for the shake, with one another. The tests
 * share no state, so they can run in any order.
 */
#include "engine/app/frame_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/2d/camera.hpp"

namespace engine_app {
namespace {

namespace ev = engine_input::event;
using engine_core::GridKind;
using engine_input::InputEvent;
using engine_input::InputState;
using engine_input::Key;
using engine_render::IsoGrid;
using engine_render::Viewport;

TEST(Panned, ArrowKeysMoveTwoTilesAndStayOnTheMap) {
    InputState left;
    left.apply(ev::KeyDown{Key::Kind::Left});
    // A step of 2 from 0.5 would reach -1.5, which the map's edge turns into 0. The parentheses
    // around the pair keep the preprocessor from splitting the macro's arguments at its comma.
    EXPECT_EQ(panned(0.5f, 0.5f, left, 10, 10), (std::pair{0.0f, 0.5f}));
    InputState both = left;
    both.apply(ev::KeyDown{Key::Kind::Right});
    // Left is still held in the copy, so the two keys cancel and the fractional position survives
    // unrounded.
    EXPECT_EQ(panned(4.25f, 3.0f, both, 10, 10), (std::pair{4.25f, 3.0f}));
    InputState down;
    down.apply(ev::KeyDown{Key::Kind::Down});
    // 8.5 + 2 = 10.5 is held at 9, the last of 10 rows. A map of size 0 has no last row, and the
    // next check expects 0 there instead of -1.
    EXPECT_EQ(panned(3.0f, 8.5f, down, 10, 10), (std::pair{3.0f, 9.0f}));
    EXPECT_EQ(panned(3.0f, 3.0f, down, 0, 0), (std::pair{0.0f, 0.0f}));
    // The last argument is a further offset in tiles that is added even when no key is held.
    EXPECT_EQ(panned(3.0f, 3.0f, InputState{}, 10, 10, {0.5f, -0.25f}), (std::pair{3.5f, 2.75f}));
}

TEST(FrameEdgeScroll, ScrollsAtTheBorderOnlyOnceThePointerIsKnownAndTheGameAsks) {
    // A 256 x 192 view has a 24-pixel margin; at x 250 the pointer is 18 pixels into it.
    struct Case {
        const char* what;
        std::int32_t x, y;
        bool moved;
        float strength;
        std::pair<float, float> want;
    };
    // In the corner both axes are at full depth. Dividing by the square root of 2 keeps the
    // diagonal as fast as a straight scroll, about -0.354 on each axis.
    const float corner = -0.5f / std::sqrt(2.0f);
    // The right border gives 18 / 24 x 0.5 = 0.375. The top-left corner and "no pointer yet"
    // differ only in `moved`, since a pointer at 0, 0 looks the same as one that was never
    // reported.
    const Case cases[] = {
        {"right border", 250, 96, true, 0.5f, {0.375f, 0.0f}},
        {"inside", 128, 96, true, 0.5f, {0.0f, 0.0f}},
        {"top-left corner", 0, 0, true, 0.5f, {corner, corner}},
        {"no pointer yet", 0, 0, false, 0.5f, {0.0f, 0.0f}},
        {"outside", 256, 96, true, 0.5f, {0.0f, 0.0f}},
        {"strength 0", 250, 96, true, 0.0f, {0.0f, 0.0f}},
        {"negative strength", 250, 96, true, -1.0f, {0.0f, 0.0f}},
        {"NaN strength", 250, 96, true, std::nanf(""), {0.0f, 0.0f}},
        {"infinite strength", 250, 96, true, INFINITY, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        InputState input;
        input.apply(ev::PointerMoved{c.x, c.y});
        const auto [dx, dy] = frame_edge_scroll(input, 256, 192, c.moved, c.strength);
        // A NaN that leaked through would fail here, because it is within no tolerance of 0.
        EXPECT_NEAR(dx, c.want.first, 1e-6f) << c.what;
        EXPECT_NEAR(dy, c.want.second, 1e-6f) << c.what;
    }
}

TEST(Zoomed, SumsWheelStepsWithinOneToEight) {
    struct Case {
        std::uint32_t zoom;
        std::vector<InputEvent> events;
        std::uint32_t want;
    };
    // The steps are summed: 3 + 2 - 1 = 4, while 1 - 5 stops at 1 and 7 + 5 at 8. Events other
    // than the wheel leave the zoom alone.
    const Case cases[] = {
        {3, {ev::Wheel{2}, ev::Wheel{-1}}, 4},
        {1, {ev::Wheel{-5}}, 1},
        {7, {ev::Wheel{5}}, 8},
        {3, {ev::KeyDown{Key::Kind::Up}, ev::PointerMoved{1, 1}}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(zoomed(c.zoom, c.events), c.want) << c.zoom;
}

TEST(FittedWindowSize, TakesTheLargestOfferedSizeThatFitsTheDisplay) {
    // Deliberately not in order of size: for the 1600 x 1000 display the answer is the last entry,
    // so neither the first nor the last fit by position can be relied on.
    const std::vector<WindowSize> offered = {{1280, 720}, {1920, 1080}, {1600, 900}};
    struct Case {
        DisplayArea area;
        std::vector<WindowSize> offered;
        WindowSize want;
    };
    // A size equal to the display counts as fitting. With nothing offered, the view's size comes
    // back even where it exceeds the display.
    const std::vector<Case> cases = {
        {{0, 0, 1280, 720}, offered, {1280, 720}},
        {{0, 0, 1600, 1000}, offered, {1600, 900}},
        {{0, 0, 2560, 1440}, offered, {1920, 1080}},
        {{0, 0, 1024, 768}, offered, {1280, 720}},  // none fits: the smallest
        {{0, 0, 1280, 720}, {}, {1920, 1080}},      // none offered: the view's size
        {{0, 0, 0, 0}, offered, {1920, 1080}},      // no display known
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitted_window_size({1920, 1080}, c.offered, c.area), c.want) << c.area.width;
}

TEST(KeptOnDisplay, MovesAWindowOnlyAsFarAsItStandsOff) {
    // The area spans x 100 to 1380 and y 50 to 770; its origin is not 0, so a result that ignored
    // the origin would show.
    const DisplayArea area{100, 50, 1280, 720};
    using P = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(kept_on_display(300, 200, 800, 400, area), (P{300, 200}));  // on it: stays
    // The right edge would be at 1600, so x becomes 1380 - 800 = 580; likewise y becomes 770 - 400
    // = 370.
    EXPECT_EQ(kept_on_display(800, 500, 800, 400, area), (P{580, 370}));  // off right and bottom
    EXPECT_EQ(kept_on_display(-50, 0, 800, 400, area), (P{100, 50}));     // off left and top
    // Aligning the right edge would put x at 1380 - 1600 = -220; the left and top limits win.
    EXPECT_EQ(kept_on_display(400, 300, 1600, 900, area), (P{100, 50}));  // larger: corner on it
}

TEST(LetterboxViewport, CentresTheAspectAndFallsBackToTheWholeWindow) {
    // 1080 x 4 / 3 = 1440 wide, leaving 480 pixels, half on each side.
    EXPECT_EQ(letterbox_viewport(1920, 1080, 4, 3), (Viewport{240, 0, 1440, 1080}));
    // 1000 x 9 / 16 = 562.5 is cut to 562, and the remaining 438 pixels give a top bar of 219.
    EXPECT_EQ(letterbox_viewport(1000, 1000, 16, 9), (Viewport{0, 219, 1000, 562}));
    EXPECT_EQ(letterbox_viewport(800, 600, 0, 9), (Viewport{0, 0, 800, 600}));
    // An empty window still yields a viewport of one pixel, never one of size 0.
    EXPECT_EQ(letterbox_viewport(0, 0, 4, 3), (Viewport{0, 0, 1, 1}));
    EXPECT_EQ(letterbox_viewport(1600, 900, 16, 9), (Viewport{0, 0, 1600, 900}));
}

TEST(CameraPixelPoint, FollowsTheGridKind) {
    // Isometric: x = (3 - 1) x 32 and y = (3 + 1) x 16.
    EXPECT_EQ(camera_pixel_point(IsoGrid::with_kind(GridKind::Iso, 64, 32), 3, 1), (std::pair{64, 64}));
    EXPECT_EQ(camera_pixel_point(IsoGrid::with_kind(GridKind::Ortho, 32, 32), 3, 1), (std::pair{96, 32}));
    // Hex rows are three quarters of a tile apart, so y = 3 x 27 = 81; the odd row adds half a
    // tile, so x = 64 + 16 = 80.
    EXPECT_EQ(camera_pixel_point(IsoGrid::with_kind(GridKind::Hex, 32, 36), 2, 3), (std::pair{80, 81}));
    // Rows and columns past the map's middle go negative in the isometric picture.
    EXPECT_EQ(camera_pixel_point(IsoGrid::with_kind(GridKind::Iso, 64, 32), 0, 2), (std::pair{-64, 32}));
}

TEST(PanOffset, ScalesTheSubTileOffsetByTileAndZoom) {
    // x = (0.5 - 0.25) x 32 x 2 = 16 and y = (0.5 + 0.25) x 16 x 2 = 24.
    EXPECT_EQ(pan_offset(IsoGrid::with_kind(GridKind::Iso, 64, 32), 0.5f, 0.25f, 2),
              (std::pair{16.0f, 24.0f}));
    EXPECT_EQ(pan_offset(IsoGrid::with_kind(GridKind::Ortho, 32, 16), 0.5f, -0.5f, 1),
              (std::pair{16.0f, -8.0f}));
    // floor(-0.5) is the odd row -1: half a tile to the right.
    EXPECT_EQ(pan_offset(IsoGrid::with_kind(GridKind::Hex, 32, 36), 0.0f, -0.5f, 1),
              (std::pair{16.0f, -13.5f}));
}

TEST(ShakeDisplacement, NothingWithoutStepsOrLengthAndStableWithinAStep) {
    EXPECT_EQ(shake_displacement({7, 3, 0, 10, 5.0f}), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(shake_displacement({7, 3, 10, 0, 5.0f}), (std::pair{0.0f, 0.0f}));
    CameraShakeState full{7, 3, 10, 10, 5.0f};
    auto [x, y] = shake_displacement(full);
    EXPECT_LE(std::abs(x), 5.0f);
    EXPECT_LE(std::abs(y), 5.0f);
    EXPECT_NE(x, y);
    // The same state gives the same displacement, so redrawing within one step does not jitter; a
    // new counter picks another.
    EXPECT_EQ(shake_displacement(full), (std::pair{x, y}));
    CameraShakeState next = full;
    next.counter = 4;
    EXPECT_NE(shake_displacement(next), (std::pair{x, y}));
    // Half of the shake left: amplitude x t(2 - t) = 5 x 0.75.
    CameraShakeState half = full;
    half.remaining = 5;
    // The counter is unchanged, so the direction is the same and only the fading differs.
    auto [hx, hy] = shake_displacement(half);
    EXPECT_FLOAT_EQ(hx, x * 0.75f);
    EXPECT_FLOAT_EQ(hy, y * 0.75f);
}

TEST(MovedByPixels, RoundsHalvesAwayAndMovesThePicture) {
    const engine_core::Mat4 m = engine_render::pixel_space_matrix(100, 100);
    // Both shifts round to 0 pixels, which must leave the matrix exactly equal.
    EXPECT_EQ(moved_by_pixels(m, 0.4f, -0.4f), m);
    const engine_core::Mat4 right = moved_by_pixels(m, 0.5f, 0.0f);
    // One pixel of a 100-pixel-wide target is 0.02 in clip space.
    EXPECT_NEAR(right[12] - m[12], 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(right[13], m[13]);
}

}  // namespace
}  // namespace engine_app
