/*
 * Checks the easing curves at their ends, outside their range and at chosen points, then steps
 * whole tweens, including zero-length and overflowing ones. Each curve is called both directly and
 * through apply, so a switch case that leads to the wrong curve shows up.
 */
#include "engine/core/tween.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine_core {
namespace {

// Listed by hand: a new variant is covered by the loop below only once it is added here.
constexpr Easing ALL[] = {
    Easing::Linear,      Easing::EaseInQuadratic, Easing::EaseOutQuadratic, Easing::EaseInOutQuadratic,
    Easing::EaseInCubic, Easing::EaseOutCubic,    Easing::EaseInOutCubic,   Easing::EaseInSine,
    Easing::EaseOutSine, Easing::EaseInOutSine};

TEST(Easing, CurvesClampAndMeetTheirEnds) {
    for (Easing e : ALL) {
        SCOPED_TRACE(static_cast<int>(e));
        // Compares with the curve's own end value instead of 0 or 1, so the clamp is tested
        // exactly even where that end is off by rounding.
        EXPECT_EQ(apply(e, -1.0f), apply(e, 0.0f));
        EXPECT_EQ(apply(e, 2.0f), apply(e, 1.0f));
        EXPECT_EQ(apply(e, -std::numeric_limits<float>::infinity()), apply(e, 0.0f));
        EXPECT_NEAR(apply(e, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(apply(e, 1.0f), 1.0f, 1e-6f);
        EXPECT_TRUE(std::isnan(apply(e, std::nanf(""))));
    }
    // Pins the number of the last variant, since inserting or removing one before it would shift
    // the stored values.
    EXPECT_EQ(static_cast<int>(Easing::EaseInOutSine), 9);
}

TEST(Easing, ValuesAtChosenPoints) {
    struct Case {
        float (*curve)(float);
        Easing easing;
        float t;
        float want;
    };
    // Apart from 0.3, which linear returns unchanged, these inputs and results are short sums of
    // powers of two and exact in float, so they are compared without a tolerance. For example,
    // ease_out_cubic at 0.5 is 1 - 0.125 = 0.875.
    const Case cases[] = {
        {ease_in_out_quadratic, Easing::EaseInOutQuadratic, 0.25f, 0.125f},
        {ease_in_out_quadratic, Easing::EaseInOutQuadratic, 0.5f, 0.5f},
        {ease_in_out_quadratic, Easing::EaseInOutQuadratic, 0.75f, 0.875f},
        {ease_in_out_cubic, Easing::EaseInOutCubic, 0.25f, 0.0625f},
        {ease_in_out_cubic, Easing::EaseInOutCubic, 0.75f, 0.9375f},
        {ease_in_quadratic, Easing::EaseInQuadratic, 0.5f, 0.25f},
        {ease_out_quadratic, Easing::EaseOutQuadratic, 0.5f, 0.75f},
        {ease_in_cubic, Easing::EaseInCubic, 0.5f, 0.125f},
        {ease_out_cubic, Easing::EaseOutCubic, 0.5f, 0.875f},
        {linear, Easing::Linear, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.curve(c.t), c.want) << static_cast<int>(c.easing) << " at " << c.t;
        EXPECT_EQ(apply(c.easing, c.t), c.want) << static_cast<int>(c.easing) << " at " << c.t;
    }
    // The sine curves at angles with known values: 1 - cos 45° = 1 - sqrt(1/2), sin 30° = 1/2,
    // (1 - cos 60°) / 2 = 1/4; within the rounding of single precision.
    const Case sines[] = {
        {ease_in_sine, Easing::EaseInSine, 0.5f, 0.29289322f},
        {ease_in_sine, Easing::EaseInSine, 1.0f / 3.0f, 0.13397460f},
        {ease_out_sine, Easing::EaseOutSine, 0.5f, 0.70710678f},
        {ease_out_sine, Easing::EaseOutSine, 1.0f / 3.0f, 0.5f},
        {ease_in_out_sine, Easing::EaseInOutSine, 0.5f, 0.5f},
        {ease_in_out_sine, Easing::EaseInOutSine, 1.0f / 3.0f, 0.25f},
        {ease_in_out_sine, Easing::EaseInOutSine, 0.75f, 0.85355339f},
    };
    for (const Case& c : sines) {
        EXPECT_NEAR(c.curve(c.t), c.want, 2e-7f) << static_cast<int>(c.easing) << " at " << c.t;
        EXPECT_NEAR(apply(c.easing, c.t), c.want, 2e-7f) << static_cast<int>(c.easing) << " at " << c.t;
    }
    // Without the clamp these two would extrapolate to 25 and 0.
    EXPECT_EQ(lerp(10.0f, 20.0f, 1.5f), 20.0f);
    EXPECT_EQ(lerp(10.0f, 20.0f, -1.0f), 10.0f);
    EXPECT_EQ(lerp(10.0f, 20.0f, 0.25f), 12.5f);
}

TEST(Tween, StepsToItsEndAndStaysThere) {
    Tween tw{4, 0, 0.0f, 8.0f, Easing::Linear};
    EXPECT_EQ(tw.progress(), 0.0f);
    // Each step covers a quarter of the way to 8. The fifth tick finds elapsed already at duration
    // and changes nothing.
    const float want[] = {2.0f, 4.0f, 6.0f, 8.0f, 8.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tw.tick(), want[i]) << i;
        if (i == 3) {
            EXPECT_EQ(tw.progress(), 1.0f);
        }
    }
    EXPECT_EQ(tw.elapsed, 4u);

    Tween zero{0, 0, 3.0f, -7.0f, Easing::EaseInCubic};
    EXPECT_EQ(zero.value(), -7.0f);
    EXPECT_EQ(zero.progress(), 1.0f);
    EXPECT_EQ(zero.tick(), -7.0f);
    // The cap at duration also holds at zero length, so a tick leaves elapsed at 0.
    EXPECT_EQ(zero.elapsed, 0u);

    Tween eased{10, 5, 100.0f, 200.0f, Easing::EaseInQuadratic};
    // Progress is 5 / 10 = 0.5, squared 0.25: a quarter of the way from 100 to 200.
    EXPECT_EQ(eased.value(), 125.0f);
    const auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(eased.advance(max), 200.0f);
    EXPECT_EQ(eased.elapsed, 10u);

    // Here duration is itself the largest value. A wrapped sum of max - 1 and max would be max -
    // 2, so elapsed would step back instead of reaching the end.
    Tween huge{max, max - 1, 0.0f, 1.0f, Easing::Linear};
    EXPECT_EQ(huge.advance(max), 1.0f);
    EXPECT_EQ(huge.elapsed, max);
}

}  // namespace
}  // namespace engine_core
