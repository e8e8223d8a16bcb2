#pragma once
// Four floats in one register for the mixing and effect loops. Every lane does exactly the
// scalar operation, in the same order, so a loop over lanes gives the bits of the loop over
// frames (the build never contracts to fused multiply-adds). Internal to engine_audio.

#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/audio/wave.hpp"

namespace engine_audio::lanes {

using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

inline F4 splat(float v) {
    return F4{v, v, v, v};
}

// Unaligned loads and stores; memcpy keeps them free of aliasing questions.
inline F4 load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, F4 v) {
    std::memcpy(p, &v, sizeof v);
}
// Two frames, left and right interleaved. Frame is trivially copyable; only its default
// member values make the compiler ask about memcpy.
inline F4 load(const Frame* p) {
    F4 v;
    std::memcpy(&v, static_cast<const void*>(p), sizeof v);
    return v;
}
inline void store(Frame* p, F4 v) {
    std::memcpy(static_cast<void*>(p), &v, sizeof v);
}

inline F4 select(I4 mask, F4 yes, F4 no) {
    return mask ? yes : no;
}

// Rows to columns of a 4 x 4 block; its own inverse.
inline void transpose(F4& a, F4& b, F4& c, F4& d) {
    const F4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const F4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const F4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

// std::clamp on each lane, NaN included. maxps and minps return their second operand unless
// the first compares greater (smaller), which is how std::clamp picks.
inline F4 clamp(F4 v, float low, float high) {
#if defined(__SSE__)
    return _mm_min_ps(splat(high), _mm_max_ps(splat(low), v));
#else
    return select(v < splat(low), splat(low), select(splat(high) < v, splat(high), v));
#endif
}

// limit_effect on each lane: NaN and infinities become 0.0, the rest is limited to [-4, 4].
inline F4 limit_effect(F4 v) {
    // v - v is 0.0 exactly for the finite values and NaN for the rest.
    const I4 finite = (v - v) == (v - v);
    // Casts between vector types keep the bits.
    return F4(finite & I4(clamp(v, -4.0f, 4.0f)));
}

}  // namespace engine_audio::lanes
