/*
 * Checks the particle field from emission to sprites. Every fresh field starts on the same fixed
 * stream, so the tests can expect exact lives and count how many draws a burst consumed. Movement
 * is tested with hand-made particles whose values floats hold exactly, which permits equality
 * checks. The last tests cover fading, rounding to pixels and the split into bright and soft
 * passes.
 */
#include "spiele/common/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace common::particles {
namespace {

constexpr Rgba WHITE{255, 255, 255, 255};
constexpr Rgba CLEAR{0, 0, 0, 0};

// A spark burst as the combat effects emit it.
EmitSpec sparks(std::uint32_t count) {
    return {count, 1.5f, 4.0f, 8, 16, {255, 230, 150, 255}, {255, 90, 20, 0}, 2, 137, 0};
}

// Equal speeds and equal lives leave only the direction to draw, and at speed 0 the particle stays
// where it was emitted.
EmitSpec still(std::uint32_t life, std::uint8_t flag = 0) {
    return {1, 0.0f, 0.0f, life, life, WHITE, CLEAR, 4, 137, flag};
}

// The number of draws that take `from` to `to`, up to a bound.
int draws_between(engine_sim::Pcg32 from, const engine_sim::Pcg32& to) {
    for (int n = 0; n < 100; ++n) {
        if (from.state == to.state) return n;
        from.next_u32();
    }
    return -1;
}

TEST(ParticleField, AFreshFieldDrawsTheReferenceStreamInItsOrder) {
    // Worked by hand from the stream of seed 0: direction, speed, life.
    ParticleField field;
    field.emit(10.0f, 20.0f, sparks(1));
    ASSERT_EQ(field.particles.size(), 1u);
    const Particle& p = field.particles[0];
    // The negative vy makes atan2 return a negative angle; adding a full turn brings it back to
    // the range from 0 to two pi that emit draws from.
    EXPECT_NEAR(std::atan2(p.vy, p.vx) + 6.2831855f, 5.6975532f, 1e-5f);
    EXPECT_NEAR(std::hypot(p.vx, p.vy), 2.6962430f, 1e-5f);
    EXPECT_NEAR(p.vx, 2.2469487f, 1e-5f);
    EXPECT_NEAR(p.vy, -1.4902846f, 1e-5f);
    EXPECT_EQ(p.life, 14u);
    EXPECT_EQ(p.age, 0u);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 20.0f);
    EXPECT_EQ(p.cell, 137u);
    // One draw each for direction, speed and life, so no life draw was rejected.
    EXPECT_EQ(draws_between(FRESH_STREAM, field.rng), 3);
}

TEST(ParticleField, EmitDrawsOnlyWhatTheSpecNeeds) {
    struct Case {
        const char* what;
        EmitSpec spec;
        int draws;
        float speed;
        std::uint32_t life;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto spec = [](std::uint32_t count, float lo, float hi, std::uint32_t life_lo, std::uint32_t life_hi) {
        return EmitSpec{count, lo, hi, life_lo, life_hi, WHITE, CLEAR, 2, 0, 0};
    };
    // No row has both a usable speed range and a life range, or even one of them, so each particle
    // costs just its direction draw and the draw count equals the particle count. The speed and
    // life columns show the fallbacks: an inverted range uses its minimum, and a minimum that is
    // not finite becomes 0.
    const Case cases[] = {
        {"count 0", spec(0, 1, 2, 1, 9), 0, 0, 0},
        {"tracer: speed 0 to 0, life 1 to 1", spec(3, 0, 0, 1, 1), 3, 0, 1},
        {"life 0 to 0 lives one tick", spec(1, 0, 0, 0, 0), 1, 0, 1},
        {"inverted life range", spec(1, 0, 0, 9, 4), 1, 0, 9},
        {"inverted speed range", spec(1, 3, 1, 5, 5), 1, 3, 5},
        {"infinite speed range", spec(1, 1, inf, 5, 5), 1, 1, 5},
        {"infinite minimum", spec(1, -inf, 2, 5, 5), 1, 0, 5},
        {"NaN maximum", spec(1, 0.5f, nan, 5, 5), 1, 0.5f, 5},
        {"NaN minimum", spec(1, nan, 2, 5, 5), 1, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleField field;
        field.emit(0, 0, c.spec);
        EXPECT_EQ(draws_between(FRESH_STREAM, field.rng), c.draws);
        ASSERT_EQ(field.particles.size(), c.spec.count);
        for (const auto& p : field.particles) {
            EXPECT_NEAR(std::hypot(p.vx, p.vy), c.speed, 1e-6f);
            EXPECT_EQ(p.life, c.life);
        }
    }
}

TEST(ParticleField, LivesStayInsideTheRangeAcrossManyDraws) {
    ParticleField field;
    // There are 17 possible lives, so 500 particles give both ends ample chance to appear, and the
    // fixed stream makes the outcome the same on every run.
    field.emit(0, 0, EmitSpec{500, 0.5f, 1.8f, 20, 36, WHITE, CLEAR, 4, 0, 2});
    bool low = false, high = false;
    for (const auto& p : field.particles) {
        EXPECT_GE(p.life, 20u);
        EXPECT_LE(p.life, 36u);
        low |= p.life == 20, high |= p.life == 36;
        const float v = std::hypot(p.vx, p.vy);
        // The slack allows for rounding when the speed is split into vx and vy and joined again.
        EXPECT_GE(v, 0.5f - 1e-5f);
        EXPECT_LE(v, 1.8f + 1e-5f);
    }
    EXPECT_TRUE(low && high) << "both ends of the life range are included";
    // The widest life range cannot overflow its arithmetic.
    field.emit(0, 0, EmitSpec{4, 0, 0, 0, std::numeric_limits<std::uint32_t>::max(), WHITE, CLEAR, 1, 0, 0});
    // The 4 new particles join the 500 of the first burst, as emit appends.
    EXPECT_EQ(field.particles.size(), 504u);
}

TEST(ParticleField, TickMovesWithGravityAddedFirstAndDropsTheExpired) {
    ParticleField field;
    // The lives 3, 1 and 2 make one particle expire in each of the two ticks below, first the
    // middle one, then the last.
    field.particles = {Particle{1, 2, 0.5f, -1.0f, 0, 3, WHITE, CLEAR, 2, 0, 0},
                       Particle{0, 0, 0, 0, 0, 1, WHITE, CLEAR, 2, 0, 1},
                       Particle{5, 5, 1, 1, 0, 2, WHITE, CLEAR, 2, 0, 0}};
    field.tick();
    ASSERT_EQ(field.particles.size(), 2u);  // the one with life 1 is gone after its first tick
    EXPECT_EQ(field.particles[0].x, 1.5f);
    EXPECT_EQ(field.particles[0].y, 1.0f);
    EXPECT_EQ(field.particles[0].age, 1u);
    EXPECT_EQ(field.particles[1].x, 6.0f);  // order kept

    field.gravity = 0.25f;
    field.tick();
    ASSERT_EQ(field.particles.size(), 1u);
    // Gravity turns vy from -1 into -0.75, and y then goes from 1 to 0.25. Moving with the old vy
    // would have given 0.
    EXPECT_EQ(field.particles[0].vy, -0.75f);
    EXPECT_EQ(field.particles[0].y, 0.25f);  // moved by the new vy
}

TEST(ParticleField, TickNIsThatManyTicks) {
    ParticleField a;
    a.gravity = 0.1f;
    a.emit(3, 4, sparks(16));
    a.emit(3, 4, EmitSpec{6, 0.2f, 1.0f, 2, 5, WHITE, CLEAR, 6, 0, 1});
    // The copy is taken after both bursts, so the two fields start with equal particles and
    // gravity.
    ParticleField b = a;
    // Lives of 2 to 5 in the second burst let particles expire partway through the three ticks, so
    // removal between ticks is compared as well.
    a.tick_n(3);
    for (int i = 0; i < 3; ++i) b.tick();
    EXPECT_EQ(a.particles, b.particles);
    const auto before = a.particles;
    a.tick_n(0);
    EXPECT_EQ(a.particles, before);
}

TEST(Particle, ColorFadesHalfwayAtHalfLifeRoundingHalvesAway) {
    // Age 5 of life 10 gives t = 0.5. The channels cover falling and rising values, and 100 to 61
    // lands on 80.5.
    Particle p{0, 0, 0, 0, 5, 10, {255, 0, 100, 255}, {0, 255, 61, 0}, 2, 0, 0};
    // 127.5 up to 128, 127.5 up to 128, 80.5 up to 81, 127.5 up to 128.
    EXPECT_EQ(p.color(), (Rgba{128, 128, 81, 128}));
    p.age = 0;
    EXPECT_EQ(p.color(), p.colour_start);
    p.age = 12;  // past its life it holds the end colour
    EXPECT_EQ(p.color(), p.colour_end);
    // A life of 0 has to be handled apart, as age divided by life has no usable value there.
    p.life = 0;
    EXPECT_EQ(p.color(), p.colour_end);
}

TEST(Particle, QuadIsASquareOnTheMainSheetRoundedAroundItsCentre) {
    const Particle p{10.5f, -3.5f, 0, 0, 0, 4, WHITE, CLEAR, 3, 137, 0};
    const auto q = p.quad(7, 42);
    // The key holds the centre, y first: -3.5 rounds to -4 and 10.5 to 11, both away from zero.
    EXPECT_EQ(q.key, (engine_render::SortKey{-4, 11, 7, 42}));
    // The corner comes from the unrounded centre; starting from the rounded 11 would give 9.5 and
    // so 10.
    EXPECT_EQ(q.x, 9);   // 10.5 - 1.5
    EXPECT_EQ(q.y, -5);  // -3.5 - 1.5
    EXPECT_EQ(q.width, 3u);
    EXPECT_EQ(q.height, 3u);
    EXPECT_EQ(q.cell, 137u);
    EXPECT_EQ(q.sheet, 0);
    EXPECT_EQ(q.tint, WHITE);
    // The id and the transform keep their defaults, because quad does not set them.
    EXPECT_FALSE(q.id.has_value());
    EXPECT_EQ(q.transform, engine_render::SpriteTransform{});

    Particle dot = p;
    // Size 0 is drawn as one pixel, so half a pixel is taken off the centre on each axis.
    dot.size = 0;
    const auto d = dot.quad(0, 0);
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.x, 10);  // 10.5 - 0.5
    EXPECT_EQ(d.y, -4);

    Particle lost = p;
    lost.x = std::numeric_limits<float>::quiet_NaN();
    lost.y = 1e20f;
    const auto l = lost.quad(0, 0);
    // NaN becomes 0 and 1e20 stops at the largest integer, so a stray particle still yields a
    // defined quad.
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(l.key.foot_y, std::numeric_limits<std::int32_t>::max());
}

TEST(ParticleField, QuadsSplitBrightAndSoftPassesNumberingFromFirst) {
    ParticleField field;
    for (std::uint8_t flag : {0, 1, 0, 2, 1}) {
        // The x position is the particle's index in the list, so foot_x below tells which particle
        // each quad came from.
        field.emit(static_cast<float>(field.particles.size()), 0, still(5, flag));
    }
    const auto bright = field.quads(2, 3, 0);
    // Numbering the soft quads from the bright count, here 2, makes the ids of both passes one run
    // from 0 to 4.
    const auto soft = field.quads(1, 3, static_cast<std::uint32_t>(bright.size()));
    ASSERT_EQ(bright.size(), 2u);
    ASSERT_EQ(soft.size(), 3u);
    EXPECT_EQ(bright[0].key.foot_x, 0);
    EXPECT_EQ(bright[1].key.foot_x, 2);
    EXPECT_EQ(soft[0].key.foot_x, 1);
    EXPECT_EQ(soft[1].key.foot_x, 3);
    EXPECT_EQ(soft[2].key.foot_x, 4);
    std::vector<std::uint32_t> ties;
    for (const auto& q : bright) ties.push_back(q.key.tie);
    for (const auto& q : soft) ties.push_back(q.key.tie);
    EXPECT_EQ(ties, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(field.quads(0, 3, 0).empty());
}

}  // namespace
}  // namespace common::particles
