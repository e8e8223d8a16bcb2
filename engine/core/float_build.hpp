#pragma once
// A translation unit that sees the simulation's types is compiled with the engine's floating-point
// rules: each operation rounded on its own, in the order written, in single or double precision
// as written, with subnormals, signed zeros, infinities and NaNs as IEEE 754 has them. Where the
// compiler says it was told otherwise, the build stops here and names the flag, since such a unit
// computes other floats than the engine's and a match would part from its recordings and peers.
// Contraction alone (-ffp-contract=fast) is not announced by g++ 12 or clang 16; the exported
// libraries pass -ffp-contract=off, and -ffast-math, which brings it back, is caught below.

#if defined(__FAST_MATH__)
#error "-ffast-math or -Ofast (__FAST_MATH__) changes the simulation's floats: build without it"
#elif defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "-mfpmath=387 or other excess precision (__FLT_EVAL_METHOD__ not 0) changes the simulation's floats"
#elif defined(__ASSOCIATIVE_MATH__)
#error \
    "-funsafe-math-optimizations or -fassociative-math (__ASSOCIATIVE_MATH__) change the simulation's floats"
#elif defined(__RECIPROCAL_MATH__)
#error "-freciprocal-math (__RECIPROCAL_MATH__) changes the simulation's floats: build without it"
#elif defined(__NO_SIGNED_ZEROS__)
#error "-fno-signed-zeros (__NO_SIGNED_ZEROS__) changes the simulation's floats: build without it"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ != 0
#error "-ffinite-math-only (__FINITE_MATH_ONLY__) changes the simulation's floats: build without it"
#endif
