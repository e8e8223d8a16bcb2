/*
 * Measures real time for the simulation and the frame loop through a replaceable time source. The
 * step clock, frame limiter and frame meter each keep the instant of their last reading and use
 * seconds_between for the gap, which is never negative. Step lengths are checked on construction
 * and on change, because the loop in steps_due only ends when each subtraction makes progress.
 */
#include "engine/app/clock.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "engine/core/fault.hpp"

namespace engine_app {
namespace {

class SystemTime final : public TimeSource {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

void require_positive(float seconds) {
    // NaN fails this comparison too, so it reaches the fault along with 0 and negative lengths.
    if (seconds > 0.0f) return;
    const std::string shown = std::isnan(seconds) ? "NaN" : fmt::format("{}", seconds);
    engine_core::fault("seconds_per_step has to be a positive number of seconds, got " + shown);
}

// Whole seconds plus nanoseconds / 1e9; never below 0.
double seconds_between(Instant from, Instant to) {
    if (to <= from) return 0.0;
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // Splitting off whole seconds first keeps them exact as a double, however long the gap.
    return static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
}

}  // namespace

TimeSource& system_time() {
    // Built on first use and kept until the program ends, so clocks may hold a pointer to it.
    static SystemTime time;
    return time;
}

StepClock::StepClock(float seconds_per_step, TimeSource& time)
    : time_(&time), seconds_per_step_(seconds_per_step), last_(time.now()) {
    require_positive(seconds_per_step);
}

void StepClock::set_seconds_per_step(float seconds) {
    require_positive(seconds);
    // The accumulator stays, so a shorter step can make several steps due at the next call.
    seconds_per_step_ = seconds;
}

std::uint32_t StepClock::steps_due() {
    const Instant now = time_->now();
    const double gap = seconds_between(last_, now);
    last_ = now;
    if (gap == 0.0 || std::isinf(gap)) return 0;
    if (gap > MAX_STEP_GAP) {
        // A gap of 2 s owes 0.25 s and adds 1.75 s to the dropped time.
        dropped_ += gap - MAX_STEP_GAP;
        accumulator_ += MAX_STEP_GAP;
    } else {
        accumulator_ += gap;
    }
    std::uint32_t steps = 0;
    // The remainder carries over: with steps of 0.1 s, 0.25 s gives 2 steps and leaves about 0.05
    // s.
    while (accumulator_ >= seconds_per_step_) {
        accumulator_ -= seconds_per_step_;
        ++steps;
    }
    return steps;
}

FrameLimiter::FrameLimiter(std::uint32_t target_fps, TimeSource& time)
    : time_(&time), last_(time.now()), target_fps_(target_fps) {}

Instant FrameLimiter::throttle() {
    if (target_fps_ != 0) {
        const double remaining = 1.0 / target_fps_ - seconds_between(last_, time_->now());
        if (remaining > 0.0)
            time_->sleep_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(remaining)));
    }
    // Read again after the sleep, so any oversleep belongs to the finished frame.
    last_ = time_->now();
    return last_;
}

FpsMeter::FpsMeter(TimeSource& time) : time_(&time), start_(time.now()) {}

std::optional<FpsReading> FpsMeter::tick() {
    const std::uint32_t n = ++frames_;
    const Instant now = time_->now();
    const double elapsed = seconds_between(start_, now);
    if (!(elapsed >= 1.0)) return std::nullopt;
    frames_ = 0;
    start_ = now;
    if (std::isinf(elapsed) || n == 0) return FpsReading{};
    // 30 frames in 1.5 s read as 20 frames per second and 50 ms each.
    return FpsReading{n / elapsed, 1000.0 * elapsed / n};
}

float scaled_seconds_per_step(float seconds_per_step, std::uint32_t percent) {
    // A speed of 0 percent counts as 25, which also keeps the division below away from zero.
    const std::uint32_t clamped = percent < 25 ? 25 : percent > 400 ? 400 : percent;
    return (seconds_per_step * 100.0f) / static_cast<float>(clamped);
}

Instant poll_deadline(std::uint64_t milliseconds, TimeSource& time) {
    using std::chrono::nanoseconds;
    const Instant now = time.now();
    const std::uint64_t seconds = milliseconds / 1000;
    const std::uint64_t extra_ns = milliseconds % 1000 * 1'000'000;
    const std::int64_t since_epoch = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch()).count();
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - since_epoch);
    // The first test keeps the unsigned subtraction from wrapping, and dividing the room avoids
    // overflow from multiplying the seconds.
    if (room < extra_ns || seconds > (room - extra_ns) / 1'000'000'000)
        engine_core::fault("poll_deadline: " + std::to_string(milliseconds) +
                           " ms from now lies beyond what the monotonic clock can represent");
    return now + nanoseconds(static_cast<std::int64_t>(seconds * 1'000'000'000 + extra_ns));
}

}  // namespace engine_app
