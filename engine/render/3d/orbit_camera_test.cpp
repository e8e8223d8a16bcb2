#include "engine/render/3d/orbit_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/3d/matrix3d.hpp"

namespace engine_render {
namespace {

float dot(Float3 a, Float3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

ScenePick pick_1280x720(OrbitCamera camera = {}) {
    return ScenePick{camera, 1280, 720, 96, 96, 0.0f};
}

TEST(OrbitCamera, EyeOrbitsTheTargetAndClampsThePitch) {
    OrbitCamera c;
    c.target = {1, 2, 3};
    c.distance = 2;
    c.yaw = 0;
    c.pitch = 0;
    EXPECT_NEAR(c.eye()[2], 5.0f, 1e-6f);  // yaw 0 puts the eye on the +z side
    c.yaw = 1.5707964f;
    EXPECT_NEAR(c.eye()[0], 3.0f, 1e-6f);
    for (float outside : {2.0f, -2.0f}) {
        OrbitCamera steep = c, clamped = c;
        steep.pitch = outside;
        clamped.pitch = std::copysign(MAX_ORBIT_PITCH, outside);
        EXPECT_EQ(steep.eye(), clamped.eye());
        EXPECT_EQ(steep.view_projection(1.5f), clamped.view_projection(1.5f));
        EXPECT_EQ(steep.pitch, outside);  // the stored field stays as it was
    }
}

TEST(OrbitCamera, ViewProjectionPutsTheTargetAtTheCentreBetweenNearAndFar) {
    OrbitCamera c;
    const engine_core::Mat4 vp = c.view_projection(16.0f / 9.0f);
    const Vec4 clip = transform(vp, {c.target[0], c.target[1], c.target[2], 1});
    EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[3], c.distance, 1e-5f);
    // A point `near` in front of the eye lies on depth 0, one `far` in front on depth 1.
    const Float3 e = c.eye();
    const Float3 f{(c.target[0] - e[0]) / c.distance, (c.target[1] - e[1]) / c.distance,
                   (c.target[2] - e[2]) / c.distance};
    for (auto [distance, depth] : {std::pair{c.near, 0.0f}, std::pair{c.far, 1.0f}}) {
        const Vec4 p =
            transform(vp, {e[0] + f[0] * distance, e[1] + f[1] * distance, e[2] + f[2] * distance, 1});
        EXPECT_NEAR(p[2] / p[3], depth, 1e-5f) << distance;
    }
    // Clip y is up: a point above the target lands above the centre.
    const Vec4 above = transform(vp, {c.target[0], c.target[1] + 1, c.target[2], 1});
    EXPECT_GT(above[1] / above[3], 0.0f);
}

TEST(OrbitCamera, BillboardBasisIsPerpendicularToTheViewAndFallsBackWhenItHasNone) {
    OrbitCamera c;
    auto [right, up] = c.billboard_basis();
    const Float3 e = c.eye();
    const Float3 f{c.target[0] - e[0], c.target[1] - e[1], c.target[2] - e[2]};
    EXPECT_NEAR(dot(right, f), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(up, f), 0.0f, 1e-5f);
    EXPECT_NEAR(right[1], 0.0f, 1e-6f);
    EXPECT_GT(up[1], 0.0f);
    EXPECT_NEAR(dot(right, right), 1.0f, 1e-5f);
    c.distance = 0;  // eye and target coincide
    EXPECT_EQ(c.billboard_basis(), (std::pair{Float3{1, 0, 0}, Float3{0, 1, 0}}));
}

TEST(ScenePick, TheDefaultCameraShowsItsTargetAtTheCentrePixel) {
    EXPECT_EQ(pick_1280x720().project({0.0f, 0.6f, 0.0f}), (Pixel{640, 360}));
}

TEST(ScenePick, PixelToGroundToTileAndBack) {
    struct Case {
        Float3 ground;  // the camera looks at this ground point, so the centre pixel shows it
        std::optional<Tile> tile;
    };
    const Case cases[] = {
        {{0.4f, 0.0f, -0.6f}, Tile{48, 47}},  {{-47.6f, 0.0f, 0.0f}, Tile{0, 48}},  // round(-0.1) is column 0
        {{-48.1f, 0.0f, 0.0f}, std::nullopt},  // round(-0.6) is -1: off the map
        {{0.0f, 0.0f, 48.6f}, std::nullopt},   // row 96 of 96
        {{47.9f, 0.0f, 47.9f}, Tile{95, 95}},
    };
    for (const Case& c : cases) {
        OrbitCamera camera;
        camera.target = c.ground;
        const ScenePick pick = pick_1280x720(camera);
        const std::optional<Float3> hit = pick.ground_point(640, 360);
        ASSERT_TRUE(hit) << c.ground[0];
        EXPECT_NEAR((*hit)[0], c.ground[0], 1e-3f);
        EXPECT_NEAR((*hit)[1], 0.0f, 1e-5f);
        EXPECT_NEAR((*hit)[2], c.ground[2], 1e-3f);
        EXPECT_EQ(pick.tile_at(640, 360), c.tile) << c.ground[0] << " " << c.ground[2];
    }
    // Away from the centre the round trip holds too, to within the pixel's footprint.
    const ScenePick pick = pick_1280x720();
    for (Pixel p : {Pixel{100, 600}, Pixel{1200, 500}, Pixel{640, 700}}) {
        const std::optional<Float3> hit = pick.ground_point(p.x, p.y);
        ASSERT_TRUE(hit);
        EXPECT_EQ(pick.project(*hit), p);
    }
    // A tile's projected centre picks that tile.
    const std::optional<Pixel> centre = pick.project_tile(50.0f, 46.0f);
    ASSERT_TRUE(centre);
    EXPECT_EQ(pick.tile_at(centre->x, centre->y), (Tile{50, 46}));
}

TEST(ScenePick, RaysThatMissTheGroundAndPointsBehindTheEyeHaveNoAnswer) {
    OrbitCamera low;
    low.pitch = 0.05f;
    const ScenePick pick = pick_1280x720(low);
    EXPECT_EQ(pick.ground_point(640, 0), std::nullopt);  // the top row looks above the horizon
    EXPECT_EQ(pick.tile_at(640, 0), std::nullopt);
    const Float3 e = low.eye();
    // Behind the eye: the point mirrored through the eye away from the target.
    EXPECT_EQ(pick.project({2 * e[0] - low.target[0], 2 * e[1] - low.target[1], 2 * e[2] - low.target[2]}),
              std::nullopt);
    const auto [right, up] = OrbitCamera{}.billboard_basis();
    const std::optional<Pixel> side =
        pick_1280x720().project({40 * right[0], 0.6f + 40 * right[1], 40 * right[2]});
    ASSERT_TRUE(side);
    EXPECT_GT(side->x, 1280);
    EXPECT_NEAR(side->y, 360, 1);
}

TEST(ScenePick, AViewOfHeightZeroCountsAsOneRowButProjectsToRowZero) {
    ScenePick pick{OrbitCamera{}, 1280, 0, 96, 96, 0.0f};
    const std::optional<Pixel> p = pick.project({0.0f, 0.6f, 0.0f});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->y, 0);
    // The unprojection takes the height as 1, exactly as for a view one row high.
    ScenePick one_row{OrbitCamera{}, 1280, 1, 96, 96, 0.0f};
    EXPECT_EQ(pick.ground_point(640, 0), one_row.ground_point(640, 0));
}

TEST(ScenePick, ProjectTileTakesFractionsBetweenTileCentres) {
    const ScenePick pick = pick_1280x720();
    // Tile 48 on a 96-wide map sits at x = 0.5; column 48.5 is halfway to tile 49 at x = 1.5.
    EXPECT_EQ(pick.project_tile(48.5f, 47.5f), pick.project({1.0f, 0.0f, 0.0f}));
    ScenePick empty_map{OrbitCamera{}, 1280, 720, 0, 0, 0.25f};
    EXPECT_EQ(empty_map.project_tile(0.0f, 0.0f), empty_map.project({0.0f, 0.25f, 0.0f}));
    EXPECT_EQ(empty_map.tile_at(640, 360), std::nullopt);
}

}  // namespace
}  // namespace engine_render
