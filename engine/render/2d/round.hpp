#pragma once
// Float to integer conversions of the view arithmetic: half away from zero, saturating, NaN as 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine_render {

inline std::int32_t saturate_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

inline std::int32_t round_to_i32(float v) {
    return saturate_to_i32(std::round(v));
}

inline std::uint32_t saturate_to_u32(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace engine_render
