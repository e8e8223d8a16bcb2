#include "engine/app/clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace engine_app {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Time that moves only when the test moves it; a sleep moves it by exactly the time slept.
class FakeTime final : public TimeSource {
public:
    Instant now() override { return at; }
    void sleep_for(nanoseconds d) override {
        slept.push_back(d);
        at += d;
    }
    void advance(nanoseconds d) { at += d; }

    Instant at = Instant(std::chrono::seconds(1000));
    std::vector<nanoseconds> slept;
};

constexpr float SIXTIETH = 1.0f / 60.0f;

TEST(StepClock, OwesWholeStepsOfTheWidenedLength) {
    FakeTime time;
    StepClock clock(SIXTIETH, time);
    // 1/60 in 32 bits is a little longer than 1/60, so 0.1 s holds only five steps.
    EXPECT_DOUBLE_EQ(clock.seconds_per_step(), 0.01666666753590107);
    time.advance(milliseconds(100));
    EXPECT_EQ(clock.steps_due(), 5u);
    EXPECT_NEAR(clock.accumulator(), 0.016666662, 1e-9);
    EXPECT_EQ(clock.dropped(), 0.0);
    // No time between two polls: nothing due and nothing changed.
    EXPECT_EQ(clock.steps_due(), 0u);
    EXPECT_NEAR(clock.accumulator(), 0.016666662, 1e-9);
    // The sixth step comes with the next bit of time.
    time.advance(milliseconds(1));
    EXPECT_EQ(clock.steps_due(), 1u);
}

TEST(StepClock, CapsWhatOneGapOwes) {
    struct Case {
        nanoseconds gap;
        std::uint32_t steps;
        double dropped;
    };
    const Case cases[] = {
        {milliseconds(2000), 14, 1.75},  // at most 15 steps a call at 60 per second
        {milliseconds(250), 14, 0.0},    // exactly the cap is owed whole
        {milliseconds(251), 14, 0.001},
    };
    for (const Case& c : cases) {
        FakeTime time;
        StepClock clock(SIXTIETH, time);
        time.advance(c.gap);
        EXPECT_EQ(clock.steps_due(), c.steps) << c.gap.count();
        EXPECT_NEAR(clock.accumulator(), 0.016666654, 1e-9) << c.gap.count();
        EXPECT_NEAR(clock.dropped(), c.dropped, 1e-12) << c.gap.count();
    }
    // Dropped time adds up over calls and is never owed later.
    FakeTime time;
    StepClock clock(SIXTIETH, time);
    for (int i = 0; i < 3; ++i) {
        time.advance(milliseconds(1000));
        clock.steps_due();
    }
    EXPECT_NEAR(clock.dropped(), 2.25, 1e-12);
    EXPECT_LT(clock.accumulator(), clock.seconds_per_step());
}

TEST(StepClock, ANewStepLengthKeepsWhatIsOwed) {
    FakeTime time;
    StepClock clock(0.1f, time);
    time.advance(milliseconds(150));
    EXPECT_EQ(clock.steps_due(), 1u);
    clock.set_seconds_per_step(0.025f);
    EXPECT_NEAR(clock.accumulator(), 0.05, 1e-7);
    time.advance(milliseconds(1));
    EXPECT_EQ(clock.steps_due(), 2u);
}

TEST(StepClockDeathTest, ANonPositiveStepLengthIsAFault) {
    EXPECT_DEATH(StepClock clock(0.0f), "seconds_per_step has to be a positive number of seconds, got 0");
    EXPECT_DEATH(StepClock clock(-0.5f), "got -0.5");
    EXPECT_DEATH(StepClock clock(std::numeric_limits<float>::quiet_NaN()), "got NaN");
    StepClock clock(SIXTIETH);
    EXPECT_DEATH(clock.set_seconds_per_step(0.0f), "got 0");
}

TEST(ScaledSecondsPerStep, ClampsTheSpeed) {
    struct Case {
        std::uint32_t percent;
        float seconds;
    };
    const Case cases[] = {
        {100, SIXTIETH},   {200, SIXTIETH / 2},  {25, 0.06666667f},     {0, 0.06666667f},
        {10, 0.06666667f}, {400, 0.0041666669f}, {1000, 0.0041666669f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(scaled_seconds_per_step(SIXTIETH, c.percent), c.seconds) << c.percent;
}

TEST(FrameLimiter, SleepsOutTheRestOfTheFrame) {
    FakeTime time;
    FrameLimiter capped(60, time);
    time.advance(milliseconds(5));
    const Instant returned = capped.throttle();
    ASSERT_EQ(time.slept.size(), 1u);
    EXPECT_NEAR(static_cast<double>(time.slept[0].count()), 11'666'666.7, 1.0);
    EXPECT_EQ(returned, time.at);
    // The next frame is measured from that return: a frame longer than the period never sleeps.
    time.advance(milliseconds(20));
    capped.throttle();
    EXPECT_EQ(time.slept.size(), 1u);

    FakeTime free_time;
    FrameLimiter uncapped(0, free_time);
    free_time.advance(milliseconds(1));
    EXPECT_EQ(uncapped.throttle(), free_time.at);
    EXPECT_EQ(uncapped.throttle(), free_time.at);
    EXPECT_TRUE(free_time.slept.empty());
}

TEST(FpsMeter, ReportsOnceASecond) {
    FakeTime time;
    FpsMeter meter(time);
    for (int i = 0; i < 30; ++i) {
        time.advance(milliseconds(30));
        EXPECT_EQ(meter.tick(), std::nullopt) << i;
    }
    time.advance(milliseconds(100));  // 1.0 s since the start, 31 frames
    auto reading = meter.tick();
    ASSERT_TRUE(reading);
    EXPECT_DOUBLE_EQ(reading->fps, 31.0);
    EXPECT_DOUBLE_EQ(reading->ms_per_frame, 1000.0 / 31.0);
    // Counting restarts from that tick.
    time.advance(milliseconds(500));
    EXPECT_EQ(meter.tick(), std::nullopt);
    time.advance(milliseconds(1500));
    reading = meter.tick();
    ASSERT_TRUE(reading);
    EXPECT_DOUBLE_EQ(reading->fps, 1.0);
    EXPECT_DOUBLE_EQ(reading->ms_per_frame, 1000.0);
}

TEST(PollDeadline, AddsMillisecondsToNow) {
    FakeTime time;
    EXPECT_EQ(poll_deadline(100, time), time.at + milliseconds(100));
    EXPECT_EQ(poll_deadline(1500, time), time.at + milliseconds(1500));
    EXPECT_EQ(poll_deadline(0, time), time.at);
    EXPECT_DEATH(poll_deadline(UINT64_MAX, time), "beyond what the monotonic clock can represent");
}

}  // namespace
}  // namespace engine_app
