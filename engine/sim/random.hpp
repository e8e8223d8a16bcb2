#pragma once
// The PCG32 stream of a simulation world (64-bit LCG state, XSH-RR output). The order of draws
// is part of a run's identity: replays and checksums depend on it.

#include <cstdint>

namespace engine_sim {

inline constexpr std::uint64_t PCG_MULTIPLIER = 0x5851f42d4c957f2dull;
// The reference generator's default stream.
inline constexpr std::uint64_t PCG_DEFAULT_INCREMENT = 0x14057b7ef767814full;

struct Pcg32 {
    std::uint64_t state = 0;
    std::uint64_t increment = PCG_DEFAULT_INCREMENT;

    // Seeded the reference way: state 0, advance, add the seed, advance.
    static constexpr Pcg32 seeded(std::uint64_t seed) {
        Pcg32 rng;
        rng.state = (seed + PCG_DEFAULT_INCREMENT) * PCG_MULTIPLIER + PCG_DEFAULT_INCREMENT;
        return rng;
    }

    // One output, computed from the state before the advance.
    constexpr std::uint32_t next_u32() {
        const std::uint64_t old = state;
        state = old * PCG_MULTIPLIER + increment;
        const auto x = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto r = static_cast<std::uint32_t>(old >> 59);
        return (x >> r) | (x << ((32 - r) & 31));
    }

    // Uniform in 0..n-1 by rejection, without modulo bias. A bound of 0 is treated as 1 (the
    // answer is 0, one output consumed) rather than dividing by zero.
    std::uint32_t below(std::uint32_t n);

    // From lo up to, in general not including, hi; exactly one output consumed.
    float range_f32(float lo, float hi);
};

}  // namespace engine_sim
