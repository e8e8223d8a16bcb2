/*
 * Turns raw 32-bit generator outputs into bounded integers and floats, advancing the stream state
 * with each draw.
 */
#include "engine/sim/random.hpp"

namespace engine_sim {

std::uint32_t Pcg32::below(std::uint32_t n) {
    if (n == 0) n = 1;
    // For n = 3 the limit is 4294967295, so only that one value is redrawn.
    const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % n);
    while (true) {
        const std::uint32_t x = next_u32();
        if (x < limit) return x % n;
    }
}

float Pcg32::range_f32(float lo, float hi) {
    const std::uint32_t x = next_u32();
    // 24 bits fit a float exactly, keeping u below 1.
    const float u = static_cast<float>(x >> 8) * 0x1p-24f;
    const float span = hi - lo;
    float v = u * span;
    v = v + lo;
    return v < hi ? v : hi;
}

}  // namespace engine_sim
