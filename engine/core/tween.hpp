#pragma once
// Easing curves over a 0-to-1 progress value, and tweens that move a value along one of them
// step by step. Presentation only: nothing here enters the simulation checksum.

#include <cstdint>

namespace engine_core {

// Stored in one byte; the order is the stored value.
enum class Easing : std::uint8_t {
    Linear,
    EaseInQuadratic,
    EaseOutQuadratic,
    EaseInOutQuadratic,
    EaseInCubic,
    EaseOutCubic,
    EaseInOutCubic,
    EaseInSine,
    EaseOutSine,
    EaseInOutSine,
};

// Every curve clamps t to 0..1 first (a NaN stays NaN).
float linear(float t);
float ease_in_quadratic(float t);
float ease_out_quadratic(float t);
float ease_in_out_quadratic(float t);
float ease_in_cubic(float t);
float ease_out_cubic(float t);
float ease_in_out_cubic(float t);
float ease_in_sine(float t);
float ease_out_sine(float t);
float ease_in_out_sine(float t);

// The curve of `easing` at progress t.
float apply(Easing easing, float t);

// a + (b - a) * t with t clamped to 0..1.
float lerp(float a, float b, float t);

// A plain value advanced explicitly by its owner; elapsed never passes duration.
struct Tween {
    std::uint64_t duration = 0;
    std::uint64_t elapsed = 0;
    float from = 0.0f;
    float to = 0.0f;
    Easing easing = Easing::Linear;

    float tick() { return advance(1); }
    float advance(std::uint64_t steps);
    float value() const;
    // 1.0 for a zero-length tween.
    float progress() const;

    bool operator==(const Tween&) const = default;
};

}  // namespace engine_core
