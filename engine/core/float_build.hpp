#pragma once
// A translation unit that sees the simulation's types is compiled with the engine's floating-point
// rules: each operation rounded on its own, in the order written, in single or double precision
// as written, with subnormals, signed zeros, infinities and NaNs as IEEE 754 has them. Where the
// compiler says it was told otherwise, the build stops here and names the flag, since such a unit
// computes other floats than the engine's and a match would part from its recordings and peers.
// Contraction alone (-ffp-contract=fast) is not announced by g++ 12 or clang 16; the exported
// libraries pass -ffp-contract=off, and -ffast-math, which brings it back, is caught below.

#if defined(__FAST_MATH__)
#error "built with -ffast-math or -Ofast (__FAST_MATH__): the simulation's floats would not be the engine's; remove the flag from this file's compile options"
#elif defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "built with excess precision (__FLT_EVAL_METHOD__ is not 0, as under -mfpmath=387): the simulation's floats would not be the engine's; compile with SSE maths (the default on x86-64)"
#elif defined(__ASSOCIATIVE_MATH__)
#error "built with -fassociative-math or -funsafe-math-optimizations (__ASSOCIATIVE_MATH__): the simulation's floats would not be the engine's; remove the flag from this file's compile options"
#elif defined(__RECIPROCAL_MATH__)
#error "built with -freciprocal-math (__RECIPROCAL_MATH__): the simulation's floats would not be the engine's; remove the flag from this file's compile options"
#elif defined(__NO_SIGNED_ZEROS__)
#error "built with -fno-signed-zeros (__NO_SIGNED_ZEROS__): the simulation's floats would not be the engine's; remove the flag from this file's compile options"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ != 0
#error "built with -ffinite-math-only (__FINITE_MATH_ONLY__): the simulation's floats would not be the engine's; remove the flag from this file's compile options"
#endif
