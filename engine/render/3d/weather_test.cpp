/*
 * Checks the rain in three stages: where the drops start, where they are after many steps, and how
 * they look when drawn. The first two need only the particle data and share one set of parameters,
 * which the image test adjusts for its own box. The image test runs on a GPU context and compares
 * the pixels read back with a stored PNG.
 */
#include "engine/render/3d/weather.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_gpu::RenderTarget;

RainParams shower() {
    RainParams p;
    p.color = {0.7f, 0.8f, 1.0f, 0.9f};
    p.count = 200;
    p.fall_speed = 6.0f;
    p.wind = {1.5f, 42.0f, -0.5f};
    p.half_extent = {3, 2, 1.5f};
    p.drop_size = 0.03f;
    return p;
}

TEST(Rain, DropsFillTheBoxFromTheSeedsStream) {
    const Float3 centre{10, 5, -2};
    const Rain rain = Rain(77, shower(), centre);
    ASSERT_EQ(rain.system.particles.size(), 200u);
    EXPECT_EQ(rain.system.rng, 77u);
    // Replays the seed's draws beside the constructor. Each call advances the stream, so drops and
    // axes must be visited in the order they were filled for the exact comparison to hold.
    std::uint64_t stream = 77;
    for (const Particle& p : rain.system.particles) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float h = shower().half_extent[axis];
            EXPECT_EQ(p.position[axis], (next_unit(stream) * (2 * h) - h) + centre[axis]);
            EXPECT_GE(p.position[axis], centre[axis] - h);
            EXPECT_LT(p.position[axis], centre[axis] + h);
        }
        EXPECT_EQ(p.velocity, (Float3{1.5f, -6.0f, -0.5f}));  // the wind's y plays no part
        EXPECT_TRUE(std::isinf(p.lifetime));
        EXPECT_EQ(p.start_color, shower().color);
        EXPECT_EQ(p.size, 0.03f);
    }
    EXPECT_TRUE(Rain(0, RainParams{.count = 0}, centre).instances({0, 0, 0}).empty());

    RainParams flat = shower();
    // A zero half extent scales the draw away: the y term is 0 - 0 + 5, so exact equality with the
    // centre is expected.
    flat.half_extent = {3, 0, 1.5f};
    for (const Particle& p : Rain(5, flat, centre).system.particles) EXPECT_EQ(p.position[1], 5.0f);
}

TEST(Rain, DropsThatLeaveTheBoxComeBackInOnTheOtherSide) {
    const Float3 centre{0, 3, 0};
    Rain rain = Rain(9, shower(), centre);
    const std::vector<Particle> start = rain.system.particles;
    // Long enough for every drop to fall through the 4-unit box several times.
    for (int i = 0; i < 120; ++i) rain.step(1.0f / 30.0f);
    // The loop covers 4 seconds. At 6 units a second a drop falls 24 units, six box heights, while
    // the wind carries it 6 units along x, one full box width, so wrapping is exercised on more
    // than one axis.
    ASSERT_EQ(rain.system.particles.size(), start.size());
    for (std::size_t i = 0; i < start.size(); ++i) {
        const Particle& p = rain.system.particles[i];
        for (std::size_t axis = 0; axis < 3; ++axis) {
            EXPECT_GE(p.position[axis], centre[axis] - shower().half_extent[axis]);
            EXPECT_LT(p.position[axis], centre[axis] + shower().half_extent[axis]);
        }
        // Start and end colours are equal, so ageing must not change the colour.
        EXPECT_EQ(p.color_now(), shower().color);
    }
    // One drop: 0.1 below the floor after a step, it re-enters 0.1 below the top.
    Rain one = Rain(1, RainParams{.count = 1, .fall_speed = 1.0f, .half_extent = {1, 1, 1}}, centre);
    // The box spans y 2 to 4. Falling 0.15 from 2.05 gives 1.9, which is -0.1 from the floor;
    // adding the span of 2 makes that 1.9 above it, hence 3.9.
    one.system.particles[0].position = {0.25f, 2.05f, 0.5f};
    one.step(0.15f);
    EXPECT_NEAR(one.system.particles[0].position[1], 3.9f, 1e-5f);
    // There is no wind here and x is inside the box, so the wrap skips it and the value stays
    // exact.
    EXPECT_EQ(one.system.particles[0].position[0], 0.25f);
}

class RainGpuTest : public engine_test_support::HeadlessTest {};

TEST_F(RainGpuTest, StreaksOfRainMatchTheirGoldenImage) {
    OrbitCamera camera;
    camera.target = {0, 1.5f, 0};
    camera.yaw = 0.2f;
    camera.pitch = 0.1f;
    camera.distance = 6;
    RainParams p = shower();
    p.count = 400;
    p.half_extent = {4, 3, 3};
    p.drop_size = 0.05f;
    Rain rain = Rain(31, p, {0, 1.5f, 0});
    rain.step(0.25f);
    RenderTarget t = RenderTarget(ctx(), 160, 120);
    platform_gpu::CommandEncoder encoder = ctx().device().create_command_encoder("clear");
    // The clear is submitted before the drops are drawn, so that they land on the background
    // instead of being wiped by it.
    t.begin_clear_pass(encoder, {0.12, 0.13, 0.16, 1.0});
    ctx().queue().submit(encoder.finish());
    const auto [right, up] = camera.billboard_basis();
    const ParticleRenderer renderer = ParticleRenderer(ctx());
    renderer.draw(ctx(), t, camera.view_projection(160.0f / 120.0f), right, up, true, 5.0f,
                  ParticleBlend::Alpha, rain.instances(camera.eye()));
    auto pixels = t.read_rgba8(ctx());
    // Stops here if the read-back failed, because the pixels are moved out of the result next.
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/rain_streaks.png",
                                                    engine_core::Rgba8Image(160, 120, std::move(*pixels)),
                                                    {0.01, 2}));
}

}  // namespace
}  // namespace engine_render
