#pragma once
// The clocks between real time and the simulation: `StepClock` turns elapsed time into whole
// simulation steps (one gap owes at most 0.25 s), `FrameLimiter` sleeps out the rest of a frame
// under a frame-rate cap, `FpsMeter` gives frames per second about once a second.
//
//     StepClock clock(1.0f / 60.0f);
//     for (;;) {
//         for (std::uint32_t n = clock.steps_due(); n > 0; --n) step();
//         draw();
//         limiter.throttle();
//     }
//
// Each clock reads a `TimeSource`, the system's monotonic clock unless a test passes its own;
// the source must outlive the clock. The clocks are plain values for one thread.

#include <chrono>
#include <cstdint>
#include <optional>

namespace engine_app {

using Instant = std::chrono::steady_clock::time_point;

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Instant now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The monotonic clock and the thread's own sleep.
TimeSource& system_time();

// A step length must be greater than 0 (NaN is not); anything else is a fault, which callers
// rule out by deriving lengths from a valid tick rate and a clamped speed.
class StepClock {
public:
    explicit StepClock(float seconds_per_step, TimeSource& time = system_time());

    // Replaces the step length and keeps what is owed.
    void set_seconds_per_step(float seconds);
    // The whole steps owed now; the first call measures from the clock's creation.
    std::uint32_t steps_due();

    // Always below one step length after steps_due.
    double accumulator() const { return accumulator_; }
    double seconds_per_step() const { return seconds_per_step_; }
    // Time never owed because a gap exceeded the cap; it only grows.
    double dropped() const { return dropped_; }

private:
    TimeSource* time_;
    double accumulator_ = 0.0;
    double seconds_per_step_;
    double dropped_ = 0.0;
    Instant last_;
};

// The longest gap one steps_due call owes to the simulation, in seconds.
inline constexpr double MAX_STEP_GAP = 0.25;

class FrameLimiter {
public:
    // A target of 0 frames per second means no limit.
    explicit FrameLimiter(std::uint32_t target_fps, TimeSource& time = system_time());

    // Sleeps out the rest of the frame that began when the previous throttle returned (or the
    // limiter was made), so the period includes the frame's own work; answers when it returned.
    Instant throttle();

    std::uint32_t target_fps() const { return target_fps_; }

private:
    TimeSource* time_;
    Instant last_;
    std::uint32_t target_fps_;
};

struct FpsReading {
    double fps = 0.0;
    double ms_per_frame = 0.0;

    bool operator==(const FpsReading&) const = default;
};

class FpsMeter {
public:
    explicit FpsMeter(TimeSource& time = system_time());

    // Called once per drawn frame; a reading at most once a second, then counting starts anew.
    std::optional<FpsReading> tick();

private:
    TimeSource* time_;
    Instant start_;
    std::uint32_t frames_ = 0;
};

// The step length at a game speed in percent, clamped to 25..400; 200 halves it.
float scaled_seconds_per_step(float seconds_per_step, std::uint32_t percent);

// The instant `milliseconds` from now; one the clock cannot represent is a fault.
Instant poll_deadline(std::uint64_t milliseconds, TimeSource& time = system_time());

}  // namespace engine_app
