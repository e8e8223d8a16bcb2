/*
 * Checks the particle simulation by its numbers and the drawing by reading back rendered pixels.
 * The CPU tests take a system through emission, stepping and export, and compare exactly where the
 * arithmetic is exact. The GPU tests share a fixture that builds the renderer and cleared targets,
 * and a camera looking along the z axis, so that world x and y line up with screen columns and
 * rows. One test compares a strip of frames with a stored image; the others measure covered
 * pixels, single pixels or submission numbers.
 */
#include "engine/render/3d/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_gpu::RenderTarget;
using engine_test_support::pixel_at;

constexpr float INF = std::numeric_limits<float>::infinity();

// The direction has length 2, so a missing normalisation would show in the velocities. Each
// minimum differs from its maximum, so the speed, lifetime and size draws all leave a trace in the
// result.
ParticleEmitter fountain() {
    ParticleEmitter e;
    e.start_color = {1.0f, 0.8f, 0.3f, 1.0f};
    e.end_color = {0.6f, 0.1f, 0.0f, 0.0f};
    e.speed_min = 1.0f;
    e.speed_max = 3.0f;
    e.lifetime_min = 1.0f;
    e.lifetime_max = 2.0f;
    e.size_min = 0.1f;
    e.size_max = 0.3f;
    e.origin = {0.5f, 0.0f, -1.0f};
    e.direction = {0, 2, 0};
    e.spread = 0.5f;
    e.acceleration = {0, -9.8f, 0};
    e.drag = 0.25f;
    return e;
}

TEST(Particles, EmissionFollowsTheSeededStream) {
    ParticleSystem s{{}, 7};
    s.emit(fountain(), 1);
    ASSERT_EQ(s.particles.size(), 1u);
    const Particle& p = s.particles[0];
    // The first six draws of seed 7, worked out apart from the code.
    EXPECT_NEAR(p.velocity[0], -0.3597984f, 1e-5f);
    // The three components together give a speed of about 2.166, which is 1 + 2 * u4 with a fourth
    // draw near 0.583.
    EXPECT_NEAR(p.velocity[1], 1.6877467f, 1e-5f);
    EXPECT_NEAR(p.velocity[2], 1.3088194f, 1e-5f);
    // With a range of 1 to 2 the fifth draw is about 0.4524. The size below is 0.1 + 0.2 * u6, so
    // the sixth is about 0.2494.
    EXPECT_NEAR(p.lifetime, 1.4524419f, 1e-6f);
    EXPECT_NEAR(p.size, 0.1498863f, 1e-6f);
    EXPECT_EQ(p.position, fountain().origin);
    EXPECT_EQ(p.acceleration, fountain().acceleration);
    EXPECT_EQ(p.drag, 0.25f);
    EXPECT_EQ(p.age, 0.0f);

    // Three particles take eighteen draws; the same seed and calls give the same particles.
    ParticleSystem a{{}, 99}, b{{}, 99};
    a.emit(fountain(), 3);
    // Splitting three particles into 2 + 1 must change nothing, because the state carries over and
    // emit takes no draws per call beyond those per particle.
    b.emit(fountain(), 2);
    b.emit(fountain(), 1);
    std::uint64_t expected = 99;
    for (int i = 0; i < 18; ++i) next_unit(expected);
    EXPECT_EQ(a.rng, expected);
    EXPECT_EQ(b.rng, expected);
    ASSERT_EQ(a.particles.size(), 3u);
    // All particles still sit at the emitter's origin, so their distances tie and both lists come
    // out in insertion order.
    EXPECT_EQ(a.instances({0, 0, 0}), b.instances({0, 0, 0}));
    a.emit(fountain(), 0);
    EXPECT_EQ(a.rng, expected);
    EXPECT_EQ(a.particles.size(), 3u);
}

// The zero direction falls back to (0,1,0) and the zero spread cancels the jitter, so x and z are
// exactly 0. The speed is at least 1, which makes y positive.
TEST(Particles, ANullDirectionWithoutSpreadEmitsStraightUp) {
    ParticleEmitter e = fountain();
    e.direction = {0, 0, 0};
    e.spread = 0;
    ParticleSystem s{{}, 1};
    s.emit(e, 4);
    for (const Particle& p : s.particles) {
        EXPECT_EQ(p.velocity[0], 0.0f);
        EXPECT_GT(p.velocity[1], 0.0f);
        EXPECT_EQ(p.velocity[2], 0.0f);
    }
}

TEST(Particles, StepIntegratesAgesAndRemovesExpiredParticlesInOrder) {
    Particle p;
    p.velocity = {2, 0, 0};
    p.acceleration = {0, -10, 0};
    p.drag = 0.5f;
    p.lifetime = 1.0f;
    ParticleSystem s;
    s.spawn(p);
    s.step(0.2f);
    // Velocity first ((2, -2, 0) damped by 0.9), then the position with the new velocity.
    EXPECT_NEAR(s.particles[0].velocity[0], 1.8f, 1e-6f);
    EXPECT_NEAR(s.particles[0].velocity[1], -1.8f, 1e-6f);
    // The new velocity gives 1.8 * 0.2 = 0.36; moving with the old one would give 0.4.
    EXPECT_NEAR(s.particles[0].position[0], 0.36f, 1e-6f);
    EXPECT_NEAR(s.particles[0].position[1], -0.36f, 1e-6f);
    EXPECT_FLOAT_EQ(s.particles[0].age, 0.2f);

    // Drag that eats the whole step: the particle stops and stays put whatever its acceleration.
    Particle stuck = p;
    // The damping is 1 - 10 * 0.1 = 0. It multiplies the sum of old velocity and acceleration, so
    // both vanish.
    stuck.drag = 10.0f;
    ParticleSystem t;
    t.spawn(stuck);
    t.step(0.1f);
    EXPECT_EQ(t.particles[0].velocity, (Float3{0, 0, 0}));
    EXPECT_EQ(t.particles[0].position, (Float3{0, 0, 0}));

    // Ages: one short of its lifetime, one exactly at it, one immortal, one already over; a
    // step of 0 moves nothing but still removes the ones whose time is up.
    ParticleSystem u;
    // The marker becomes the x position and identifies the survivors: 1 and 3 stay, 2 and 4 go.
    for (auto [age, lifetime, marker] :
         {std::tuple{0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 2.0f}, {100.0f, INF, 3.0f}, {3.0f, 2.0f, 4.0f}}) {
        Particle q;
        q.age = age;
        q.lifetime = lifetime;
        q.position = {marker, 0, 0};
        // A velocity other than zero makes the position checks meaningful: a step that moved
        // anything would change y.
        q.velocity = {0, 1, 0};
        u.spawn(q);
    }
    u.step(0.0f);
    ASSERT_EQ(u.particles.size(), 2u);
    EXPECT_EQ(u.particles[0].position, (Float3{1, 0, 0}));
    EXPECT_EQ(u.particles[1].position, (Float3{3, 0, 0}));
    EXPECT_EQ(u.particles[0].age, 0.5f);
    // 0.5 + 0.5 is exact in binary, so the age lands on the lifetime itself and exercises the
    // equal case again.
    u.step(0.5f);  // the first now reaches its lifetime and goes; the immortal one stays
    ASSERT_EQ(u.particles.size(), 1u);
    EXPECT_EQ(u.particles[0].position[0], 3.0f);
}

TEST(Particles, ColourRunsFromStartToEndOverTheLifetime) {
    Particle p;
    p.start_color = {1, 0, 0, 1};
    p.end_color = {0, 0, 1, 0};
    struct Case {
        float age, lifetime;
        Float4 expected;
    };
    // Age 0.5 of 2 gives t = 0.25, hence 0.75 red and 0.25 blue; 5 / 2 is clamped to 1, and 1000 /
    // INF is 0. The last two cases have no positive lifetime and go straight to the end colour.
    // These values are exact in binary, so equality can be demanded.
    for (const Case& c :
         {Case{0, 2, {1, 0, 0, 1}}, Case{0.5f, 2, {0.75f, 0, 0.25f, 0.75f}}, Case{5, 2, {0, 0, 1, 0}},
          Case{1000, INF, {1, 0, 0, 1}}, Case{0, 0, {0, 0, 1, 0}}, Case{0, -1, {0, 0, 1, 0}}}) {
        p.age = c.age;
        p.lifetime = c.lifetime;
        EXPECT_EQ(p.color_now(), c.expected) << c.age << " / " << c.lifetime;
    }
}

TEST(Particles, InstancesComeFarthestFirstAndTiesKeepInsertionOrder) {
    ParticleSystem s;
    // The squared distances from the origin are 1, 25, 1 and 9, so the expected order is second,
    // fourth, first, third.
    for (Float3 at : {Float3{1, 0, 0}, Float3{0, 0, 5}, Float3{-1, 0, 0}, Float3{0, 3, 0}}) {
        Particle p;
        p.position = at;
        // The velocity repeats the position's x, so a record that mixed two particles would be
        // noticed.
        p.velocity = {at[0], 7, 0};
        p.size = 0.5f;
        s.spawn(p);
    }
    const auto out = s.instances({0, 0, 0});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].center_size, (Float4{0, 0, 5, 0.5f}));
    EXPECT_EQ(out[1].center_size, (Float4{0, 3, 0, 0.5f}));
    EXPECT_EQ(out[2].center_size, (Float4{1, 0, 0, 0.5f}));  // same distance as the next: spawned first
    EXPECT_EQ(out[3].center_size, (Float4{-1, 0, 0, 0.5f}));
    EXPECT_EQ(out[3].velocity, (Float4{-1, 7, 0, 0}));
    EXPECT_TRUE(s.instances({0, 0, 0}).size() == 4 && ParticleSystem{}.instances({}).empty());
}

class ParticleGpuTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        // The base set-up runs first; the renderer is then built from the fixture's context with
        // the default sample count of 1.
        HeadlessTest::SetUp();
        renderer_ = ParticleRenderer(ctx());
    }

    // The clear colour has a red of about 0.05 * 255 = 13. That stays under the limits used below:
    // 60 for a covered pixel and 20 for a hidden one.
    RenderTarget cleared(std::uint32_t w, std::uint32_t h) {
        RenderTarget t = RenderTarget(ctx(), w, h);
        gpu::CommandEncoder encoder = ctx().device().create_command_encoder("clear");
        t.begin_clear_pass(encoder, {0.05, 0.06, 0.1, 1.0});
        ctx().queue().submit(encoder.finish());
        return t;
    }

    // EXPECT_TRUE records a failed read without ending the test, and the result is then an empty
    // vector.
    std::vector<std::uint8_t> read(const RenderTarget& t) {
        auto pixels = t.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    ParticleRenderer renderer_;
};

// The eye is at (0, 1, 5) and looks toward -z, so right is +x, up is +y and a velocity along z has
// no direction on screen.
OrbitCamera front_camera() {
    OrbitCamera c;
    c.target = {0, 1, 0};
    c.yaw = 0;
    c.pitch = 0;
    c.distance = 5;
    return c;
}

TEST_F(ParticleGpuTest, ABurstAtThreeAgesMatchesItsGoldenImage) {
    ParticleEmitter e = fountain();
    e.origin = {0, 0.2f, 0};
    e.speed_min = 1.5f;
    e.speed_max = 2.5f;
    e.spread = 0.8f;
    // With lifetimes between 1.2 and 1.6, every particle is alive at ages 0.15 and 0.6, while 1.3
    // falls inside the range.
    e.lifetime_min = 1.2f;
    e.lifetime_max = 1.6f;
    e.acceleration = {0, -2.0f, 0};
    ParticleSystem s{{}, 2024};
    s.emit(e, 60);
    const OrbitCamera camera = front_camera();
    const auto vp = camera.view_projection(1.0f);
    const auto [right, up] = camera.billboard_basis();
    std::vector<std::uint8_t> strip(std::size_t{192} * 64 * 4);
    float previous = 0.0f;
    int frame = 0;
    for (float age : {0.15f, 0.6f, 1.3f}) {
        // The steps are 0.15, 0.45 and 0.7. Integration depends on the step length, so changed
        // ages or extra steps would alter the picture and need a new reference image.
        s.step(age - previous);
        previous = age;
        RenderTarget t = cleared(64, 64);
        renderer_.draw(ctx(), t, vp, right, up, false, 1.0f, ParticleBlend::Additive,
                       s.instances(camera.eye()));
        const auto pixels = read(t);
        ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
        for (std::size_t y = 0; y < 64; ++y) {
            // Places the three frames side by side. Row 1 of frame 2 starts at pixel 192 + 128 =
            // 320 of the strip, which is byte 1280.
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * 64 * 4), 64 * 4,
                        strip.begin() + static_cast<std::ptrdiff_t>((y * 192 + frame * 64) * 4));
        }
        ++frame;
    }
    EXPECT_LT(s.particles.size(), 60u);  // the oldest have died by the last frame
    EXPECT_GT(s.particles.size(), 0u);
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/particles_burst_ages.png",
                                                    engine_core::Rgba8Image(192, 64, std::move(strip)),
                                                    {0.01, 2}));
}

// One opaque particle seen from the front: how many pixels of each column and row it covers.
std::pair<int, int> extent(const std::vector<std::uint8_t>& pixels, std::uint32_t w, std::uint32_t h) {
    int columns = 0, rows = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
        for (std::uint32_t y = 0; y < h; ++y) {
            // For an opaque white particle over red 13, passing 60 takes an alpha of about 0.194.
            // The squared falloff drops to that at roughly 0.56 of the radius, so the counts
            // measure the bright core, not the whole quad.
            if (pixel_at(pixels, w, x, y)[0] > 60) {
                ++columns;
                // One bright pixel is enough, so a column counts once however many it holds.
                break;
            }
        }
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (pixel_at(pixels, w, x, y)[0] > 60) {
                ++rows;
                break;
            }
        }
    }
    return {columns, rows};
}

TEST_F(ParticleGpuTest, StreaksStretchAlongTheScreenVelocityOnly) {
    const OrbitCamera camera = front_camera();
    const auto vp = camera.view_projection(1.0f);
    const auto [right, up] = camera.billboard_basis();
    const auto draw_one = [&](Float3 velocity, bool streak) {
        RenderTarget t = cleared(64, 64);
        // The half extent of 0.4 becomes 1.2 along the velocity when the scale of 3 applies. White
        // at full alpha suits the threshold in extent.
        const ParticleInstance one{{0, 1, 0, 0.4f}, {1, 1, 1, 1}, {velocity[0], velocity[1], velocity[2], 0}};
        renderer_.draw(ctx(), t, vp, right, up, streak, 3.0f, ParticleBlend::Alpha, std::span(&one, 1));
        return extent(read(t), 64, 64);
    };
    const auto plain = draw_one({0, -5, 0}, false);
    EXPECT_NEAR(plain.first, plain.second, 1);
    // Falling gives the screen direction (0, -1): the long axis is up times -3 and the thin axis
    // is plain right. Only the height grows.
    const auto falling = draw_one({0, -5, 0}, true);
    EXPECT_GT(falling.second, 2 * plain.second);  // three times as tall
    EXPECT_NEAR(falling.first, plain.first, 1);
    const auto sideways = draw_one({5, 0, 0}, true);
    // Asking for more than twice the width, not three times, leaves room for whole-pixel counting.
    EXPECT_GT(sideways.first, 2 * plain.first);
    EXPECT_NEAR(sideways.second, plain.second, 1);
    // Straight at the camera there is no screen direction: an unstretched quad.
    EXPECT_EQ(draw_one({0, 0, 5}, true), plain);
}

TEST_F(ParticleGpuTest, EmptyListsDrawNothing) {
    RenderTarget t = cleared(16, 16);
    const auto before = read(t);
    const OrbitCamera camera = front_camera();
    gpu::TextureDescriptor d;
    d.label = "scene depth";
    d.size = {16, 16, 1};
    d.format = gpu::TextureFormat::Depth32Float;
    d.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING;
    const gpu::TextureView depth = ctx().device().create_texture(d).create_view();
    // Two marker submissions enclose the draws. The second must get the very next number, so a
    // draw that submitted even an empty pass would fail. Other GPU work has to stay outside the
    // markers.
    const std::uint64_t submitted =
        ctx().queue().submit(ctx().device().create_command_encoder("mark").finish());
    renderer_.draw(ctx(), t, camera.view_projection(1), {1, 0, 0}, {0, 1, 0}, false, 1, ParticleBlend::Alpha,
                   {});
    renderer_.draw_soft(ctx(), t, depth, camera.view_projection(1), camera.eye(), {1, 0, 0}, {0, 1, 0}, 0.5f,
                        {});
    EXPECT_EQ(ctx().queue().submit(ctx().device().create_command_encoder("mark").finish()), submitted + 1);
    EXPECT_EQ(read(t), before);
}

// A wall half-way through a large puff: with no fade distance the part behind the wall vanishes
// and the part in front shows at full strength; with a fade distance it thins toward the wall.
TEST_F(ParticleGpuTest, SoftParticlesHideBehindTheSceneAndFadeNearIt) {
    const OrbitCamera camera = front_camera();  // eye at z = 5
    const auto vp = camera.view_projection(1.0f);
    const auto [right, up] = camera.billboard_basis();
    // The scene depth: the left half of the view is a wall at z = 0, the right half is open.
    gpu::TextureDescriptor d;
    d.label = "scene depth";
    d.size = {32, 32, 1};
    d.format = gpu::TextureFormat::Depth32Float;
    d.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING;
    const gpu::TextureView depth = ctx().device().create_texture(d).create_view();
    {
        // Multiplies by hand with the matrix stored column by column: the element in a given row
        // of column k is vp[4 * k + row], and the point's w is 1.
        const auto clip = [&](Float3 p) {
            std::array<float, 4> r{};
            for (int row = 0; row < 4; ++row) {
                r[static_cast<std::size_t>(row)] =
                    vp[static_cast<std::size_t>(row)] * p[0] + vp[static_cast<std::size_t>(4 + row)] * p[1] +
                    vp[static_cast<std::size_t>(8 + row)] * p[2] + vp[static_cast<std::size_t>(12 + row)];
            }
            return r;
        };
        // At pitch 0 the view runs straight along z, so all points of the plane z = 0 share one
        // depth and a single value serves the whole wall.
        const auto wall = clip({0, 1, 0});
        const float wall_depth = wall[2] / wall[3];
        // Columns 0 to 15 have centres below 16.0 and get the wall; columns 16 to 31 get depth
        // 1.0, the far plane.
        auto pipeline = engine_test_support::fullscreen_pipeline(
            ctx(),
            {"wall",
             "layout(location = 0) out vec4 c; void fs() { c = vec4(0); gl_FragDepth = gl_FragCoord.x < "
             "16.0 ? " +
                 std::to_string(wall_depth) + " : 1.0; }",
             {},
             1,
             {},
             true});
        gpu::CommandEncoder encoder = ctx().device().create_command_encoder("wall");
        gpu::RenderPassDescriptor rp;
        rp.label = "wall";
        // The colours written here are never read; the target only supplies the pass's colour
        // attachment.
        RenderTarget scratch = RenderTarget(ctx(), 32, 32);
        gpu::RenderPassColorAttachment colour;
        colour.view = scratch.color_view();
        rp.color_attachments.push_back(colour);
        gpu::RenderPassDepthStencilAttachment da;
        da.view = depth;
        rp.depth_stencil_attachment = da;
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
        pass.set_pipeline(pipeline);
        pass.draw(3);
        pass.end();
        ctx().queue().submit(encoder.finish());
    }
    const auto puff_at = [&](float z, float soft) {
        RenderTarget t = cleared(32, 32);
        const ParticleInstance one{{0, 1, z, 3.0f}, {1, 1, 1, 1}, {0, 0, 0, 0}};
        renderer_.draw_soft(ctx(), t, depth, vp, camera.eye(), right, up, soft, std::span(&one, 1));
        const auto pixels = read(t);
        // The pixel centres 13.5 and 18.5 both lie 2.5 from the middle, so the falloff is equal
        // and only the scene depth tells the two apart.
        return std::pair{pixel_at(pixels, 32, 13, 16)[0], pixel_at(pixels, 32, 18, 16)[0]};
    };
    // At z = -0.5 the puff is half a unit behind the wall. The gap is negative there, the fade is
    // 0 and the background's 13 remains.
    const auto behind = puff_at(-0.5f, 0.0f);
    EXPECT_LE(behind.first, 20);    // hidden by the wall
    EXPECT_GT(behind.second, 150);  // open side
    // Half a unit in front of the wall, the gap divided by 0.0001 clamps to 1, so the wall side
    // must match the open side.
    const auto in_front = puff_at(0.5f, 0.0f);
    EXPECT_GT(in_front.first, 150);
    EXPECT_NEAR(in_front.first, in_front.second, 3);
    const auto fading = puff_at(0.5f, 2.0f);
    // The fade is about 0.5 / 2 = 0.25. From a red of 151, the 138 above the background shrink to
    // about 35, a drop near 103 and well beyond the 60 asked for.
    EXPECT_LT(fading.first, in_front.first - 60);  // a quarter of the way into the fade
    EXPECT_NEAR(fading.second, in_front.second, 3);
}

}  // namespace
}  // namespace engine_render
