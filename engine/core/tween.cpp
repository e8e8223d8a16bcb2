/*
 * Computes the easing curves and moves a Tween along them. Each curve clamps its input and then
 * runs from 0 to 1, up to rounding for the sine ones. Tween::advance updates elapsed and returns
 * value, which turns elapsed into progress, bends it through apply and blends from and to with
 * lerp.
 */
#include "engine/core/tween.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/fault.hpp"

namespace engine_core {
namespace {

constexpr float PI = 3.1415927f;

// NaN fails both comparisons and passes through.
float clamp01(float t) {
    if (t < 0.0f) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

}  // namespace

float linear(float t) {
    return clamp01(t);
}

float ease_in_quadratic(float t) {
    t = clamp01(t);
    return t * t;
}

float ease_out_quadratic(float t) {
    t = clamp01(t);
    return (2.0f - t) * t;
}

float ease_in_out_quadratic(float t) {
    t = clamp01(t);
    // The halves meet at 0.5: there u is -1 and the second formula gives 1 - 0.5 = 0.5. At t =
    // 0.75, u is -0.5 and the result 0.875.
    if (t < 0.5f) return 2.0f * t * t;
    const float u = 2.0f * t - 2.0f;
    return 1.0f - 0.5f * (u * u);
}

float ease_in_cubic(float t) {
    t = clamp01(t);
    return t * t * t;
}

float ease_out_cubic(float t) {
    t = clamp01(t);
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

float ease_in_out_cubic(float t) {
    t = clamp01(t);
    if (t < 0.5f) return 4.0f * (t * t * t);
    // u runs from -1 to 0, so its cube is never positive and is added, not subtracted: t = 0.75
    // gives 1 + 0.5 * -0.125 = 0.9375.
    const float u = 2.0f * t - 2.0f;
    return 1.0f + 0.5f * (u * u * u);
}

float ease_in_sine(float t) {
    t = clamp01(t);
    return 1.0f - std::cos(t * PI * 0.5f);
}

float ease_out_sine(float t) {
    t = clamp01(t);
    return std::sin(t * PI * 0.5f);
}

float ease_in_out_sine(float t) {
    t = clamp01(t);
    return (1.0f - std::cos(t * PI)) * 0.5f;
}

float apply(Easing easing, float t) {
    switch (easing) {
        case Easing::Linear:
            return linear(t);
        case Easing::EaseInQuadratic:
            return ease_in_quadratic(t);
        case Easing::EaseOutQuadratic:
            return ease_out_quadratic(t);
        case Easing::EaseInOutQuadratic:
            return ease_in_out_quadratic(t);
        case Easing::EaseInCubic:
            return ease_in_cubic(t);
        case Easing::EaseOutCubic:
            return ease_out_cubic(t);
        case Easing::EaseInOutCubic:
            return ease_in_out_cubic(t);
        case Easing::EaseInSine:
            return ease_in_sine(t);
        case Easing::EaseOutSine:
            return ease_out_sine(t);
        case Easing::EaseInOutSine:
            return ease_in_out_sine(t);
    }
    // Reached only by a value cast to Easing from outside its named variants.
    fault("easing value outside its ten variants");
}

float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

float Tween::advance(std::uint64_t steps) {
    std::uint64_t next = 0;
    // A huge step count can overflow the sum. Holding it at the maximum lets the min below pick
    // duration, where a wrapped sum could throw the tween back.
    if (__builtin_add_overflow(elapsed, steps, &next)) next = std::numeric_limits<std::uint64_t>::max();
    elapsed = std::min(duration, next);
    return value();
}

float Tween::value() const {
    if (duration == 0) return to;
    return lerp(from, to, apply(easing, progress()));
}

float Tween::progress() const {
    // Avoids 0 / 0, which would give NaN.
    if (duration == 0) return 1.0f;
    // elapsed is a public field that an owner can set past duration, so it is capped here as well
    // as in advance.
    return static_cast<float>(std::min(elapsed, duration)) / static_cast<float>(duration);
}

}  // namespace engine_core
